// The Coupang Wing front: every call under /v2/ passes the CEA signature check, the planted faults
// and the per-vendor limit, then the order-sheet read.
#pragma once

#include <string>

#include "marketplaces/server/services.h"
#include "net/http_message.h"

namespace marketplaces {

// Calls per second per vendor before 429.
inline constexpr int kCoupangCallsPerSecond = 10;
inline constexpr int kCoupangMaxPerPage = 50;
inline constexpr int kCoupangMaxDays = 31;

[[nodiscard]] net::Response serveCoupang(Services& s, const net::Request& req, const std::string& body);

}  // namespace marketplaces
