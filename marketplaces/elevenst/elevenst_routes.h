// The 11st front: the `openapikey` header names the seller; answers are EUC-KR XML with HTTP 200
// even for refusals (a negative result_code says so).
#pragma once

#include <string>
#include <vector>

#include "marketplaces/server/services.h"
#include "net/http_message.h"

namespace marketplaces {

inline constexpr int kElevenStMaxDays = 7;
// 11st publishes no limit; this keeps a runaway caller visible without troubling a well-spaced one.
inline constexpr int kElevenStCallsPerSecond = 20;

// The order rows' XML (UTF-8, before the EUC-KR step); children with the `ns2:` prefix or without.
[[nodiscard]] std::string elevenStOrdersXml(const std::vector<OrderLine>& lines, bool prefixedChildren);
[[nodiscard]] std::string elevenStResultXml(int code, std::string_view text);

[[nodiscard]] net::Response serveElevenSt(Services& s, const net::Request& req, const std::string& body);

}  // namespace marketplaces
