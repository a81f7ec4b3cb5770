// The checks every request passes before routing, in this order:
//   1. framing:  Content-Length together with Transfer-Encoding is ambiguous      -> 400
//   2. host:     exactly one Host, naming this server by 127.0.0.1 or localhost    -> 421
//   3. origin:   a route that acts takes requests only from the callers it allows  -> 403
// Each gate is a small predicate that returns the refusal, or nothing when the request may go on.
//
// Callers: every web page the user opens can send requests to a loopback server, so a route that
// acts must know who is asking. Browsers say it in Origin (and Sec-Fetch-Site); programs that are
// not browsers (tools, tests) send neither and are let through, as they could call anyway.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_message.h"

namespace net {

struct GateRefusal {
  int status;
  std::string message;  // answered through the standard error writer
  std::string logLine;  // written once to the debug log
  bool closeConnection = false;
};

struct GateConfig {
  std::uint16_t port = 18583;
  // Whether the Host must name this server by 127.0.0.1 or localhost. The local server needs it
  // against DNS rebinding; a server reached under other names (the development cloud) turns it off.
  bool requireLocalHost = true;
  // The cloud web page's origin ("https://erp.example"), which may also use the bridge routes;
  // empty when there is none.
  std::string cloudOrigin;
  // Exact paths that act, by who may call them: the page's own origins only (every method, or only
  // POST), or the page's own origins and the cloud's (the bridge routes, every method).
  std::vector<std::string> ownOriginPaths;
  std::vector<std::string> ownOriginPostPaths;
  std::vector<std::string> bridgePaths;
};

// Who sent a request, as far as the browser's own headers tell.
enum class Caller {
  Unmarked,  // no Origin and no cross-site mark: a program, or the page's own same-origin read
  Own,       // the page's own origin, http://127.0.0.1:<port> or http://localhost:<port>
  Cloud,     // the cloud web page's origin
  Foreign,   // any other origin, "null", or marked cross-site by the browser without an Origin
};

[[nodiscard]] Caller classifyCaller(const Request& req, const GateConfig& config);

// The request's Origin when that caller may use the bridge routes (own or cloud); "" otherwise.
[[nodiscard]] std::string bridgeOriginOf(const Request& req, const GateConfig& config);

// A URL's host and port part made only of letters, digits, '.', '-', ':' and IPv6 brackets: nothing
// that could carry user info, a path, or end a header's or a policy's list. False when empty.
[[nodiscard]] bool isPlainAuthority(std::string_view authority);

// The origin of a base URL as browsers write it: lower-case scheme and host, the port only when it
// is not the scheme's default, no path. "" for anything but an http or https URL with a host.
[[nodiscard]] std::string originOfUrl(std::string_view url);

[[nodiscard]] std::optional<GateRefusal> checkFraming(const Request& req);
[[nodiscard]] std::optional<GateRefusal> checkHost(const Request& req, std::uint16_t port);
[[nodiscard]] std::optional<GateRefusal> checkCaller(const Request& req, const GateConfig& config);

// Runs the gates in order; the first refusal wins.
[[nodiscard]] std::optional<GateRefusal> checkRequest(const Request& req, const GateConfig& config);

}  // namespace net
