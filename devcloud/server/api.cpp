/*
 * Shared helpers of the route handlers: query parameters, the acting user, JSON answers and error
 * bodies, typed fields of a JSON request body, and wire times. Fields getters never stop a
 * handler: on a missing, null or wrongly typed member they return the fallback, and a type
 * mismatch only records the first message in an error string that nested objects share, so a
 * handler reads every field and then checks that string once.
 */
#include "devcloud/server/api.h"

#include <cmath>

#include "util/strings.h"
#include "util/time_format.h"

namespace devcloud {

// Splits on & and =, turns + into spaces before percent-decoding so an encoded %2B stays a plus,
// and returns the first pair whose decoded key matches; e.g. q=x+y%2B gives x y+. A pair without =
// has an empty value, and a value that fails to decode yields the fallback.
std::string Call::query(std::string_view name, std::string_view fallback) const {
  std::string_view rest = req.rawQuery;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    auto eq = pair.find('=');
    std::string key(pair.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    for (auto* s : {&key, &value}) {
      for (char& c : *s) {
        if (c == '+') c = ' ';
      }
    }
    std::string decodedKey;
    if (!net::percentDecode(key, &decodedKey) || decodedKey != name) continue;
    std::string decoded;
    if (!net::percentDecode(value, &decoded)) return std::string(fallback);
    return decoded;
  }
  return std::string(fallback);
}

// A logged-in user takes precedence over any actor named in the body.
std::string Call::actor(std::string_view bodyActor) const {
  if (user) return user->userId;
  if (!bodyActor.empty()) return std::string(bodyActor);
  return "system";
}

net::Response jsonAnswer(const json::Ordered& doc, int status) {
  net::Response resp;
  resp.status = status;
  resp.headers.set("Content-Type", "application/json");
  resp.body = json::encode(doc) + "\n";
  return resp;
}

net::Response jsonAnswer(const json::Sorted& doc, int status) {
  net::Response resp;
  resp.status = status;
  resp.headers.set("Content-Type", "application/json");
  resp.body = json::encode(doc) + "\n";
  return resp;
}

net::Response errorAnswer(int status, std::string_view message) {
  json::Ordered doc;
  doc["error"] = std::string(message);
  return jsonAnswer(doc, status);
}

// Nullopt means the state is accepted; the comparison is case-sensitive.
std::optional<net::Response> unknownResultState(const std::string& state) {
  if (state == "SENT" || state == "FAILED" || state == "PENDING") return std::nullopt;
  return errorAnswer(400, "state는 SENT, FAILED, PENDING 중 하나여야 합니다: " + state);
}

// success is written first, so an extra key of the same name overwrites it.
net::Response okAnswer(json::Ordered extra) {
  json::Ordered doc;
  doc["success"] = true;
  for (auto& [key, value] : extra.items()) doc[key] = value;
  return jsonAnswer(doc);
}

std::optional<Fields> Fields::parse(std::string_view body, std::string* error) {
  // With exceptions off, invalid JSON comes back as a discarded value rather than throwing.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) {
    *error = "요청 본문이 JSON이 아닙니다.";
    return std::nullopt;
  }
  if (!doc.is_object()) {
    *error = "요청 본문은 JSON 객체여야 합니다.";
    return std::nullopt;
  }
  return Fields(std::move(doc));
}

// A null member counts as absent, so getters return their fallback.
const nlohmann::json* Fields::member(std::string_view key) {
  auto it = doc_.find(key);
  if (it == doc_.end() || it->is_null()) return nullptr;
  return &*it;
}

void Fields::fail(std::string_view key, std::string_view want) {
  // Only the first failure is kept.
  if (error_->empty()) *error_ = util::format("\"%.*s\" 값은 %.*s이어야 합니다.", static_cast<int>(key.size()), key.data(),
                                              static_cast<int>(want.size()), want.data());
}

bool Fields::has(std::string_view key) const {
  auto it = doc_.find(key);
  return it != doc_.end() && !it->is_null();
}

std::string Fields::text(std::string_view key, std::string_view fallback) {
  const auto* m = member(key);
  if (!m) return std::string(fallback);
  if (!m->is_string()) {
    fail(key, "문자열");
    return std::string(fallback);
  }
  return m->get<std::string>();
}

std::int64_t Fields::integer(std::string_view key, std::int64_t fallback) {
  const auto* m = member(key);
  if (!m) return fallback;
  if (m->is_number_integer()) return m->get<std::int64_t>();
  if (m->is_number_float()) {
    const double d = m->get<double>();
    // Whole floats such as 3.0 count as integers and 3.5 does not; the 9e15 bound stays within the
    // range where doubles hold integers exactly.
    if (std::trunc(d) == d && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
  }
  fail(key, "정수");
  return fallback;
}

double Fields::number(std::string_view key, double fallback) {
  const auto* m = member(key);
  if (!m) return fallback;
  if (!m->is_number()) {
    fail(key, "숫자");
    return fallback;
  }
  return m->get<double>();
}

bool Fields::boolean(std::string_view key, bool fallback) {
  const auto* m = member(key);
  if (!m) return fallback;
  if (!m->is_boolean()) {
    fail(key, "true 또는 false");
    return fallback;
  }
  return m->get<bool>();
}

std::vector<std::string> Fields::textList(std::string_view key) {
  std::vector<std::string> out;
  const auto* m = member(key);
  if (!m) return out;
  if (!m->is_array()) {
    fail(key, "문자열 목록");
    return out;
  }
  for (const auto& v : *m) {
    if (!v.is_string()) {
      fail(key, "문자열 목록");
      // One non-string element discards the whole list.
      return {};
    }
    out.push_back(v.get<std::string>());
  }
  return out;
}

std::vector<Fields> Fields::objects(std::string_view key) {
  std::vector<Fields> out;
  const auto* m = member(key);
  if (!m) return out;
  if (!m->is_array()) {
    fail(key, "객체 목록");
    return out;
  }
  for (const auto& v : *m) {
    if (!v.is_object()) {
      fail(key, "객체 목록");
      return {};
    }
    // Children share this error string, so their failures land in the same message.
    out.emplace_back(v, error_);
  }
  return out;
}

std::optional<Fields> bodyFields(const Call& call, net::Response* refusal) {
  std::string error;
  auto fields = Fields::parse(call.body, &error);
  // The caller returns refusal when nullopt comes back.
  if (!fields) *refusal = errorAnswer(400, error);
  return fields;
}

std::string wireTime(std::time_t t) { return util::formatWireTime(util::localTime(t)); }

std::string wireDate(std::time_t t) { return wireTime(t).substr(0, 10); }

}  // namespace devcloud
