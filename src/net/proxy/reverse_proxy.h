// The cloud API proxy: forwards a request to the cloud server with the same method, path, query,
// headers and body, and passes the answer back unchanged (streamed where the answer is open-ended,
// tunnelled after a protocol switch). No answer at all becomes 502 with an empty body.
#pragma once

#include <string>

#include "net/exchange.h"
#include "net/http_message.h"

namespace net {

struct ProxyTarget {
  std::string scheme;      // "https" (or "http" for a development cloud)
  std::string host;        // host name, no port
  std::string port;        // "" for the scheme's default
  std::string hostHeader;  // the Host the cloud server gets: host, plus ":port" when one is named

  // Parses "scheme://host[:port]"; a path, query or fragment is ignored.
  static ProxyTarget parse(const std::string& baseUrl);
  [[nodiscard]] std::string origin() const;  // "scheme://host[:port]"
};

// Hop-by-hop headers are removed in both directions: these names plus every name "Connection" lists.
[[nodiscard]] bool isHopByHop(std::string_view name);
void removeHopByHop(Headers& headers);

// The headers the cloud server receives for a forwarded request (Host and X-Forwarded-For included,
// Content-Length left to the transport).
[[nodiscard]] Headers outgoingHeaders(const Request& req, const ProxyTarget& target, bool upgrade);

// Whether the request asks for a protocol switch ("Connection: Upgrade" plus an "Upgrade" header).
[[nodiscard]] bool isUpgradeRequest(const Request& req);

[[nodiscard]] Handler makeApiProxy(ProxyTarget target);

}  // namespace net
