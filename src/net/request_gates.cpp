/*
 * Runs every request through three gates and returns the first refusal: framing, then the Host
 * (only when requireLocalHost is set), then the caller check. classifyCaller looks at Origin first
 * and falls back to Sec-Fetch-Site. checkCaller and bridgeOriginOf both build on it. originOfUrl
 * brings a base URL to origin form and uses isPlainAuthority to turn away odd authorities.
 */
#include "net/request_gates.h"

#include <algorithm>

#include "util/strings.h"

namespace net {

namespace {

// Exact, case-sensitive match with no prefix rule, so "/api/x/" does not match "/api/x".
bool listed(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

bool isOwnOrigin(const std::string& origin, std::uint16_t port) {
  const std::string portText = std::to_string(port);
  return util::iequals(origin, "http://127.0.0.1:" + portText) || util::iequals(origin, "http://localhost:" + portText);
}

}  // namespace

bool isPlainAuthority(std::string_view authority) {
  if (authority.empty()) return false;
  // Any other byte, such as '@', '/', a blank or non-ASCII, makes the authority fail.
  for (char c : authority) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

std::string originOfUrl(std::string_view url) {
  const auto lower = util::toLower(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  std::string scheme;
  if (lower.starts_with("https://")) {
    scheme = "https";
  } else if (lower.starts_with("http://")) {
    scheme = "http";
  } else {
    return {};
  }
  auto rest = url.substr(scheme.size() + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (!isPlainAuthority(rest)) return {};  // user info, blanks and the like: not a base URL of this program
  std::string authority = util::toLower(rest);
  const std::string defaultPort = scheme == "https" ? ":443" : ":80";
  if (authority.ends_with(defaultPort)) authority.resize(authority.size() - defaultPort.size());
  return scheme + "://" + authority;
}

Caller classifyCaller(const Request& req, const GateConfig& config) {
  if (const auto* origin = req.headers.find("Origin")) {
    if (isOwnOrigin(*origin, config.port)) return Caller::Own;
    if (!config.cloudOrigin.empty() && util::iequals(*origin, config.cloudOrigin)) return Caller::Cloud;
    return Caller::Foreign;
  }
  // Without an Origin only the browser's fetch metadata can tell: a page of another site (or of
  // another port on this PC, which the browser calls same-site) sends no Origin on a plain GET.
  const auto* site = req.headers.find("Sec-Fetch-Site");
  // A missing header or "same-origin" gives Unmarked. Any other value, such as "same-site",
  // "cross-site" or "none", gives Foreign.
  return site && *site != "same-origin" ? Caller::Foreign : Caller::Unmarked;
}

std::string bridgeOriginOf(const Request& req, const GateConfig& config) {
  const auto caller = classifyCaller(req, config);
  // Unmarked callers carry no Origin, so they never get a bridge origin.
  if (caller != Caller::Own && caller != Caller::Cloud) return {};
  return req.headers.get("Origin");
}

std::optional<GateRefusal> checkFraming(const Request& req) {
  // Presence alone decides, whatever the values. This refusal also asks for the connection to
  // close.
  if (req.headers.has("Content-Length") && req.headers.has("Transfer-Encoding")) {
    return GateRefusal{400, "Bad Request: both Content-Length and Transfer-Encoding",
                       "[Local Server] 요청 거부(400): Content-Length와 Transfer-Encoding이 함께 온 요청", true};
  }
  return std::nullopt;
}

std::optional<GateRefusal> checkHost(const Request& req, std::uint16_t port) {
  const auto hosts = req.headers.values("Host");
  const std::string portText = std::to_string(port);
  // No Host, or two Host headers even if identical, falls through to the refusal. A Host without
  // the port, like "localhost", is refused too.
  if (hosts.size() == 1) {
    const auto& h = hosts.front();
    if (util::iequals(h, "127.0.0.1:" + portText) || util::iequals(h, "localhost:" + portText)) return std::nullopt;
  }
  std::string shown = hosts.empty() ? "(none)" : hosts.front();
  // Keeps the log line short: a 100-character Host is logged as its first 80 characters plus
  // "...".
  if (shown.size() > 80) shown = shown.substr(0, 80) + "...";
  return GateRefusal{421, "Misdirected Request: this server answers only 127.0.0.1:" + portText,
                     "[Local Server] 요청 거부(421): 허용되지 않은 Host " + shown, false};
}

std::optional<GateRefusal> checkCaller(const Request& req, const GateConfig& config) {
  // Paths in ownOriginPostPaths restrict only POST, so a GET to them passes unchecked.
  const bool ownOnly = listed(config.ownOriginPaths, req.path) ||
                       (req.method == "POST" && listed(config.ownOriginPostPaths, req.path));
  const bool bridge = listed(config.bridgePaths, req.path);
  if (!ownOnly && !bridge) return std::nullopt;
  const auto caller = classifyCaller(req, config);
  // Unmarked passes on every gated path. Cloud passes only on bridge paths, even when the path is
  // also listed as own-only.
  const bool allowed = caller == Caller::Unmarked || caller == Caller::Own || (bridge && caller == Caller::Cloud);
  if (allowed) return std::nullopt;
  return GateRefusal{403, "Forbidden: cross-site request refused",
                     "[Local Server] 요청 거부(403): 다른 사이트에서 온 " + req.method + " " + req.path, false};
}

std::optional<GateRefusal> checkRequest(const Request& req, const GateConfig& config) {
  if (auto r = checkFraming(req)) return r;
  if (config.requireLocalHost) {
    if (auto r = checkHost(req, config.port)) return r;
  }
  return checkCaller(req, config);
}

}  // namespace net
