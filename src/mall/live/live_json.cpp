/*
 * Reads values out of parsed nlohmann JSON without throwing and without passing ids through
 * floating point. memberOf is the common lookup: it returns a reference to one static null for
 * anything absent, so every reader can test the type of its result instead of checking for
 * presence first. parseJson returns a discarded value rather than throwing, which callers must
 * test for.
 */
#include "mall/live/live_json.h"

namespace mall::live {

namespace {

// Empty text is not a number here, so "" and a lone "-" are both refused.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> exactId(const nlohmann::json& v) {
  // Unsigned is tested first: values above INT64_MAX are stored unsigned, and reading them as
  // int64 would wrap.
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return std::to_string(v.get<std::int64_t>());
  // Digit text is returned as given, leading zeros included.
  if (v.is_string() && allDigits(v.get_ref<const std::string&>())) return v.get<std::string>();
  return std::nullopt;  // a float, a negative, or something else: not an id this program can keep exact
}

std::optional<std::string> exactIdAt(const nlohmann::json& obj, std::string_view key) {
  return exactId(memberOf(obj, key));
}

std::optional<std::int64_t> wholeNumber(const nlohmann::json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_string()) {
    std::string_view s = v.get_ref<const std::string&>();
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    // At most 18 digits keeps stoll below INT64_MAX, so it cannot throw; "-42" becomes -42, a
    // 19-digit text is refused.
    if (!allDigits(s) || s.size() > 18) return std::nullopt;
    const std::int64_t n = std::stoll(std::string(s));
    return negative ? -n : n;
  }
  return std::nullopt;
}

std::optional<std::string> textAt(const nlohmann::json& obj, std::string_view key) {
  const auto& v = memberOf(obj, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::string codeText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  // A float or boolean code yields "" rather than a formatted number.
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  return "";
}

std::optional<std::string> textOrEmptyAt(const nlohmann::json& obj, std::string_view key) {
  const auto& v = memberOf(obj, key);
  // An absent member comes back from memberOf as the shared null, so absent and explicit null both
  // give "".
  if (v.is_null()) return std::string();
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

const nlohmann::json& memberOf(const nlohmann::json& obj, std::string_view key) {
  // A function-local static, so the returned reference stays valid after the call.
  static const nlohmann::json kNull;
  if (!obj.is_object()) return kNull;
  const auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

nlohmann::json parseJson(std::string_view text) {
  // With exceptions off a syntax error yields a value for which is_discarded() is true.
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Each byte is judged alone, so a multi-byte UTF-8 character is encoded byte by byte: the byte
    // 0xEA becomes "%EA".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == ':') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace mall::live
