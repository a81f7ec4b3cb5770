// Coupang's "CEA" request signature: HMAC-SHA256 over signed date, method, path and query.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace mall::live {

// "yyMMdd'T'HHmmss'Z'" in UTC (two-digit year): the signed-date of one request.
[[nodiscard]] std::string coupangSignedDate(std::time_t utc);

// Lower-case hex HMAC-SHA256 (key: the secret key) of signedDate + method + path + query, with no
// separator and no '?': `query` is the raw query string exactly as it goes on the wire, since the
// gateway recomputes over the bytes it receives.
[[nodiscard]] std::string coupangSignature(std::string_view secretKey, std::string_view signedDate,
                                           std::string_view method, std::string_view path, std::string_view query);

// The Authorization header value for one request.
[[nodiscard]] std::string coupangAuthorization(std::string_view accessKey, std::string_view signedDate,
                                               std::string_view signature);

}  // namespace mall::live
