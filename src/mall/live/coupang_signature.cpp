/*
 * Builds the parts of a Coupang "CEA" Authorization header: a UTC signed date, a hex HMAC-SHA256
 * over the request's parts joined with no separator, and the header text that carries them. One
 * date string from coupangSignedDate must go to both coupangSignature and coupangAuthorization,
 * since the signature covers the date the header names.
 */
#include "mall/live/coupang_signature.h"

#include "mall/live/hmac_sha256.h"
#include "util/strings.h"

namespace mall::live {

std::string coupangSignedDate(std::time_t utc) {
  std::tm tm{};
#ifdef _WIN32
  ::gmtime_s(&tm, &utc);
#else
  ::gmtime_r(&utc, &tm);
#endif
  // tm_year counts from 1900 and tm_mon from zero, so the year is reduced to its last two digits
  // and the month is shifted up by one.
  return util::format("%02d%02d%02dT%02d%02d%02dZ", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                      tm.tm_min, tm.tm_sec);
}

std::string coupangSignature(std::string_view secretKey, std::string_view signedDate, std::string_view method,
                             std::string_view path, std::string_view query) {
  std::string message;
  // The exact total is reserved, so the four appends below never reallocate.
  message.reserve(signedDate.size() + method.size() + path.size() + query.size());
  message.append(signedDate).append(method).append(path).append(query);
  return hmacSha256Hex(secretKey, message);
}

std::string coupangAuthorization(std::string_view accessKey, std::string_view signedDate,
                                 std::string_view signature) {
  std::string header = "CEA algorithm=HmacSHA256, access-key=";
  header.append(accessKey).append(", signed-date=").append(signedDate).append(", signature=").append(signature);
  return header;
}

}  // namespace mall::live
