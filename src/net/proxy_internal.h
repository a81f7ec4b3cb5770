// Pieces the two halves of the cloud API proxy share: ordinary forwarding and the protocol switch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/exchange.h"
#include "net/http_client.h"
#include "net/reverse_proxy.h"

namespace net {

// "http: proxy error: <text>" in the debug log.
void logProxyError(const std::string& text);

// libcurl's error buffer when filled, else the text of the code.
[[nodiscard]] std::string curlErrorText(int code, const char* errbuf);

// Whether any of the comma lists holds the token (letter case ignored).
[[nodiscard]] bool headerListHas(const std::vector<std::string>& values, std::string_view token);

// The trailer names an answer announces, joined for its "Trailer" header ("" when it announces none).
[[nodiscard]] std::string announcedTrailers(const Headers& headers);

// Forwards an upgrade request and, after a 101, tunnels the connection.
void serveUpgrade(Exchange& ex, const ProxyTarget& target);

}  // namespace net
