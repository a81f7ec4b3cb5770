// The Naver Commerce front: the token call (bcrypt-signed), then bearer-checked order reads under
// /external/v1/.
#pragma once

#include <string>

#include "marketplaces/server/services.h"
#include "net/http_message.h"

namespace marketplaces {

inline constexpr int kNaverCallsPerSecond = 5;  // per client_id; the real figure is not published
inline constexpr int kNaverMaxIds = 300;
inline constexpr std::int64_t kNaverTimestampSkewMs = 5 * 60 * 1000;

[[nodiscard]] net::Response serveNaver(Services& s, const net::Request& req, const std::string& body);

}  // namespace marketplaces
