#include "net/request_gates.h"

#include <algorithm>

#include "util/strings.h"

namespace net {

std::optional<GateRefusal> checkFraming(const Request& req) {
  if (req.headers.has("Content-Length") && req.headers.has("Transfer-Encoding")) {
    return GateRefusal{400, "Bad Request: both Content-Length and Transfer-Encoding",
                       "[Local Server] 요청 거부(400): Content-Length와 Transfer-Encoding이 함께 온 요청", true};
  }
  return std::nullopt;
}

std::optional<GateRefusal> checkHost(const Request& req, std::uint16_t port) {
  const auto hosts = req.headers.values("Host");
  const std::string portText = std::to_string(port);
  if (hosts.size() == 1) {
    const auto& h = hosts.front();
    if (util::iequals(h, "127.0.0.1:" + portText) || util::iequals(h, "localhost:" + portText)) return std::nullopt;
  }
  std::string shown = hosts.empty() ? "(none)" : hosts.front();
  if (shown.size() > 80) shown = shown.substr(0, 80) + "...";
  return GateRefusal{421, "Misdirected Request: this server answers only 127.0.0.1:" + portText,
                     "[Local Server] 요청 거부(421): 허용되지 않은 Host " + shown, false};
}

static bool isLocalOrigin(const std::string& origin, std::uint16_t port) {
  const std::string portText = std::to_string(port);
  return util::iequals(origin, "http://127.0.0.1:" + portText) || util::iequals(origin, "http://localhost:" + portText);
}

std::optional<GateRefusal> checkSameOriginWrite(const Request& req, const GateConfig& config) {
  const auto& w = config.writePaths;
  const auto& p = config.postOnlyWritePaths;
  const bool writes = std::find(w.begin(), w.end(), req.path) != w.end() ||
                      (req.method == "POST" && std::find(p.begin(), p.end(), req.path) != p.end());
  if (!writes) return std::nullopt;
  const auto* origin = req.headers.find("Origin");
  const auto* site = req.headers.find("Sec-Fetch-Site");
  const bool foreignOrigin = origin && !isLocalOrigin(*origin, config.port);
  const bool foreignSite = site && *site != "same-origin";
  if (!foreignOrigin && !foreignSite) return std::nullopt;
  return GateRefusal{403, "Forbidden: cross-site request refused",
                     "[Local Server] 요청 거부(403): 다른 사이트에서 온 " + req.method + " " + req.path, false};
}

std::optional<GateRefusal> checkRequest(const Request& req, const GateConfig& config) {
  if (auto r = checkFraming(req)) return r;
  if (config.requireLocalHost) {
    if (auto r = checkHost(req, config.port)) return r;
  }
  return checkSameOriginWrite(req, config);
}

}  // namespace net
