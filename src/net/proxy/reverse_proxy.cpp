/*
 * Parses the cloud server's base URL into a target, rewrites request headers for the cloud server
 * (hop-by-hop headers dropped, Host set, X-Forwarded-For extended) and holds the helpers the
 * libcurl forwarder and the tunnel share: reading a whole body or answering 502, joining announced
 * trailers, and shaping an answer's head for the page. Both outgoingHeaders and clientHead go
 * through removeHopByHop.
 */
#include "net/proxy/reverse_proxy.h"

#include "net/proxy/proxy_internal.h"

#include <algorithm>
#include <utility>

#include "log/logger.h"
#include "util/strings.h"

namespace net {

// ---- target and header rules -------------------------------------------------------------------

ProxyTarget ProxyTarget::parse(const std::string& baseUrl) {
  ProxyTarget t;
  std::string_view rest = baseUrl;
  // Without "://" the scheme defaults to https; a given scheme is lowercased.
  auto colon = rest.find("://");
  if (colon != std::string_view::npos) {
    t.scheme = util::toLower(rest.substr(0, colon));
    rest.remove_prefix(colon + 3);
  } else {
    t.scheme = "https";
  }
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  auto at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  auto portColon = authority.rfind(':');
  // A ']' after the last colon means that colon is inside a bracketed IPv6 address: "[::1]" stays
  // whole as host, while "[::1]:9000" splits into "[::1]" and "9000".
  if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
    t.host = std::string(authority.substr(0, portColon));
    t.port = std::string(authority.substr(portColon + 1));
  } else {
    t.host = std::string(authority);
  }
  t.hostHeader = t.port.empty() ? t.host : t.host + ":" + t.port;
  return t;
}

std::string ProxyTarget::origin() const { return scheme + "://" + hostHeader; }

static constexpr std::string_view kHopByHop[] = {
    "Connection", "Proxy-Connection",  "Keep-Alive", "Proxy-Authenticate", "Proxy-Authorization", "Te",
    "Trailer",    "Transfer-Encoding", "Upgrade",
};

bool isHopByHop(std::string_view name) {
  return std::any_of(std::begin(kHopByHop), std::end(kHopByHop),
                     [&](std::string_view h) { return util::iequals(h, name); });
}

void removeHopByHop(Headers& headers) {
  // Names listed in Connection are removed before the fixed names, because removing Connection
  // first would lose its list.
  for (const auto& value : headers.values("Connection")) {
    for (const auto& named : util::splitList(value)) headers.remove(named);
  }
  for (auto h : kHopByHop) headers.remove(h);
}

bool headerListHas(const std::vector<std::string>& values, std::string_view token) {
  for (const auto& v : values) {
    for (const auto& t : util::splitList(v)) {
      if (util::iequals(t, token)) return true;
    }
  }
  return false;
}

bool isUpgradeRequest(const Request& req) {
  return headerListHas(req.headers.values("Connection"), "upgrade") && req.headers.has("Upgrade");
}

static std::string clientIp(const std::string& remoteAddr) {
  auto colon = remoteAddr.rfind(':');
  return colon == std::string::npos ? remoteAddr : remoteAddr.substr(0, colon);
}

Headers outgoingHeaders(const Request& req, const ProxyTarget& target, bool upgrade) {
  Headers in = req.headers;
  // Te and Upgrade are read before removeHopByHop strips them; of Te only "trailers" goes out
  // again.
  const bool wantsTrailers = headerListHas(in.values("Te"), "trailers");
  const std::string upgradeTo = in.get("Upgrade");
  removeHopByHop(in);
  Headers out;
  for (const auto& h : in) {
    if (util::iequals(h.name, "Host") || util::iequals(h.name, "Content-Length") ||
        util::iequals(h.name, "X-Forwarded-For")) {
      continue;
    }
    out.add(canonicalHeaderName(h.name), h.value);
  }
  out.set("Host", target.hostHeader);
  if (wantsTrailers) out.add("Te", "trailers");
  if (upgrade) {
    out.add("Connection", "Upgrade");
    out.add("Upgrade", upgradeTo);
  }
  std::string forwarded;
  for (const auto& prior : req.headers.values("X-Forwarded-For")) {
    if (!forwarded.empty()) forwarded += ", ";
    forwarded += prior;
  }
  if (!forwarded.empty()) forwarded += ", ";
  forwarded += clientIp(req.remoteAddr);
  out.add("X-Forwarded-For", forwarded);
  return out;
}

// ---- shared by the forwarders -------------------------------------------------------------------

void logProxyError(const std::string& text) { logging::logLine("http: proxy error: " + text); }

std::optional<std::string> readBodyOrAnswer502(Exchange& ex) {
  auto body = ex.readBody();
  // The empty optional is returned after the 502, so a caller only has to return.
  if (!body) {
    logProxyError("reading the request body failed");
    ex.respond(Response{502, {}, {}});
  }
  return body;
}

// The trailer names an answer announces, joined for its "Trailer" header ("" when it announces none).
std::string announcedTrailers(const Headers& headers) {
  std::string joined;
  for (const auto& v : headers.values("Trailer")) {
    for (const auto& n : util::splitList(v)) joined += (joined.empty() ? "" : ", ") + canonicalHeaderName(n);
  }
  return joined;
}

ClientHead clientHead(Headers answer) {
  ClientHead head;
  head.headers = std::move(answer);
  // Read before removeHopByHop strips the Trailer header.
  const std::string announced = announcedTrailers(head.headers);
  if (auto cl = head.headers.find("Content-Length")) {
    try {
      head.length = std::stoll(*cl);
    } catch (...) {
      // An unparsable Content-Length counts as undeclared: chunked and flushed piece by piece.
      head.length = -1;
    }
  }
  removeHopByHop(head.headers);
  head.headers.remove("Content-Length");
  const std::string type = util::toLower(head.headers.get("Content-Type"));
  // Decided before the trailer rule below, so a declared-length body with announced trailers goes
  // out chunked but is not flushed each piece.
  head.flushEach = head.length < 0 || util::startsWith(type, "text/event-stream");
  // Announced trailers can only follow a chunked body.
  if (!announced.empty()) {
    head.headers.add("Trailer", announced);
    head.length = -1;
  }
  return head;
}

}  // namespace net
