/*
 * Answers the local marketplace-keys route by request method: GET and HEAD list the stored
 * accounts, POST parses the body into one account's keys and stores them, and DELETE removes the
 * account named in the query. Every key-store failure goes through storeFailure, which writes the
 * detail to the log and sends the seller a fixed 500 text. makeMallKeysHandler reads a capped body
 * only for POST, and handleMallKeys marks every answer no-store.
 */
#include "host/mall_keys_route.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "log/logger.h"
#include "net/local_answers.h"
#include "util/strings.h"

namespace host {

namespace {

constexpr std::string_view kLogTag = "[Mall Keys] ";

// An error answer through the standard writer, its JSON carrying the Korean message.
net::Response errorAnswer(int status, const std::string& message) {
  net::Response resp;
  net::writeError(resp, status, nlohmann::json{{"error", message}}.dump());
  return resp;
}

// What the seller sees when the keys file is there but cannot be used; the path and the system's
// reason go to the debug log.
net::Response storeFailure(const mall::KeyStoreError& error) {
  // An unreadable file gets advice to move it aside; every other kind of error is treated as a
  // failed write.
  if (error.kind == mall::KeyStoreError::Kind::Unreadable) {
    logging::logLine(std::string(kLogTag) + "마켓 API 키 파일을 읽을 수 없습니다: " + error.detail);
    return errorAnswer(500,
                       "이 PC에 저장된 마켓 API 키 파일을 읽을 수 없어 바꾸지 않았습니다. 디버그 로그에 적힌 "
                       "파일을 다른 곳으로 옮긴 뒤 키를 다시 입력하십시오.");
  }
  logging::logLine(std::string(kLogTag) + "마켓 API 키 저장 실패: " + error.detail);
  return errorAnswer(500, "마켓 API 키를 저장하지 못했습니다. 디스크 공간과 폴더 권한을 확인한 뒤 다시 시도하십시오.");
}

// The m_name of "?m_name=..." as a form encodes it ('+' for a blank); nullopt when absent or malformed.
std::optional<std::string> queryName(std::string_view query) {
  // Only the first pair starting with "m_name=" counts, and later ones are never seen:
  // "a=1&m_name=My+Shop" gives "My Shop", while "m_name=" gives nullopt.
  while (!query.empty()) {
    const auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // Without another '&' the rest becomes empty, so this pair is the last one checked.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (!pair.starts_with("m_name=")) continue;
    // 7 is the length of "m_name=".
    std::string raw(pair.substr(7));
    for (char& c : raw) {
      // '+' becomes a blank before percent-decoding, so an encoded "%2B" still decodes to a
      // literal '+'.
      if (c == '+') c = ' ';
    }
    std::string decoded;
    if (!net::percentDecode(raw, &decoded) || decoded.empty()) return std::nullopt;
    return decoded;
  }
  return std::nullopt;
}

net::Response listKeys(const mall::KeyStore& store) {
  auto listed = store.list();
  // The store answers with either an error or the list of accounts.
  if (auto* error = std::get_if<mall::KeyStoreError>(&listed)) return storeFailure(*error);
  net::Response resp;
  net::setJsonBody(resp, mall::keysListing(std::get<std::vector<mall::MallKeys>>(listed)).dump() + "\n");
  return resp;
}

net::Response saveKeys(mall::KeyStore& store, const std::optional<std::string>& body, bool tooLarge) {
  // Too-large is checked before the missing body, so an oversized save gets 413 rather than 400.
  if (tooLarge) return errorAnswer(413, "요청이 너무 큽니다: 마켓 API 키만 보내십시오.");
  if (!body) return errorAnswer(400, "요청 본문을 읽지 못했습니다.");
  auto parsed = mall::parseKeysBody(*body);
  // The parser's refusal text goes back to the page unchanged as the 400 message.
  if (auto* refusal = std::get_if<std::string>(&parsed)) return errorAnswer(400, *refusal);
  const auto& keys = std::get<mall::MallKeys>(parsed);
  // An empty result from put means the keys were stored; the log that follows names the account
  // and marketplace but never the keys.
  if (auto error = store.put(keys)) return storeFailure(*error);
  logging::logLine(std::string(kLogTag) + "마켓 API 키를 저장했습니다: " + keys.mName + " (" + keys.marketplace + ")");
  net::Response resp;
  net::setJsonBody(resp, nlohmann::json{{"success", true}}.dump() + "\n");
  return resp;
}

net::Response removeKeys(mall::KeyStore& store, std::string_view query) {
  const auto name = queryName(query);
  if (!name) return errorAnswer(400, "지울 계정 이름(m_name)이 없습니다.");
  auto removed = store.remove(*name);
  if (auto* error = std::get_if<mall::KeyStoreError>(&removed)) return storeFailure(*error);
  // A false result means no keys were stored under that name.
  if (!std::get<bool>(removed)) return errorAnswer(404, "이 PC에 그 계정의 마켓 API 키가 없습니다.");
  logging::logLine(std::string(kLogTag) + "마켓 API 키를 지웠습니다: " + *name);
  net::Response resp;
  net::setJsonBody(resp, nlohmann::json{{"success", true}}.dump() + "\n");
  return resp;
}

}  // namespace

net::Response handleMallKeys(mall::KeyStore& store, const net::Request& req, const std::optional<std::string>& body,
                             bool tooLarge) {
  net::Response resp;
  // HEAD is handled the same way as GET.
  if (req.method == "GET" || req.method == "HEAD") {
    resp = listKeys(store);
  } else if (req.method == "POST") {
    resp = saveKeys(store, body, tooLarge);
  } else if (req.method == "DELETE") {
    resp = removeKeys(store, req.rawQuery);
  } else {
    resp = errorAnswer(405, "허용되지 않는 요청 방식입니다.");
    resp.headers.set("Allow", "GET, POST, DELETE");
  }
  // Key texts, even the last four, stay out of every cache.
  resp.headers.set("Cache-Control", "no-store");
  return resp;
}

net::Handler makeMallKeysHandler(std::shared_ptr<mall::KeyStore> store) {
  return [store](net::Exchange& ex) {
    // Only POST reads a body; other methods pass nullopt and false, which their branches never
    // use.
    if (ex.request().method != "POST") return ex.respond(handleMallKeys(*store, ex.request(), std::nullopt, false));
    auto [body, tooLarge] = ex.readBodyUpTo(kMaxMallKeysBodyBytes);
    ex.respond(handleMallKeys(*store, ex.request(), body, tooLarge));
  };
}

}  // namespace host
