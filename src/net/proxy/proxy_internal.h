// Pieces the two halves of the cloud API proxy share: ordinary forwarding and the protocol switch.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/client/http_client.h"
#include "net/exchange.h"
#include "net/proxy/reverse_proxy.h"

namespace net {

// "http: proxy error: <text>" in the debug log.
void logProxyError(const std::string& text);

// The text of that line when the page went away before the cloud's answer was passed on.
inline constexpr const char* kPageCancelledRequest = "the page cancelled the request";

// The request body, or nothing after answering 502 and logging why (the page went away mid-upload).
[[nodiscard]] std::optional<std::string> readBodyOrAnswer502(Exchange& ex);

// libcurl's error buffer when filled, else the text of the code.
[[nodiscard]] std::string curlErrorText(int code, const char* errbuf);

// Whether any of the comma lists holds the token (letter case ignored).
[[nodiscard]] bool headerListHas(const std::vector<std::string>& values, std::string_view token);

// The trailer names an answer announces, joined for its "Trailer" header ("" when it announces none).
[[nodiscard]] std::string announcedTrailers(const Headers& headers);

// What the client gets of an answer's head: hop-by-hop headers and Content-Length removed, announced
// trailers kept; the length to declare (-1: chunked) and whether each body piece is flushed at once
// (an event stream, or a body of undeclared length).
struct ClientHead {
  Headers headers;
  long long length = -1;
  bool flushEach = false;
};
[[nodiscard]] ClientHead clientHead(Headers answer);

#ifdef _WIN32
// The WinHTTP client the proxy forwards with: like the system client, but it sends no User-Agent of
// its own (the page's passes through).
std::shared_ptr<HttpClient> makeProxyHttpClient();
#else
// Forwards an upgrade request and, after a 101, tunnels the connection.
void serveUpgrade(Exchange& ex, const ProxyTarget& target);
#endif

}  // namespace net
