// The checks every request passes before routing, in this order:
//   1. framing:  Content-Length together with Transfer-Encoding is ambiguous      -> 400
//   2. host:     exactly one Host, naming this server by 127.0.0.1 or localhost    -> 421
//   3. origin:   state-changing routes without CORS refuse other sites' requests  -> 403
// Each gate is a small predicate that returns the refusal, or nothing when the request may go on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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
  // Exact paths whose every request (or only POST, when listed in postOnlyPaths) changes state.
  std::vector<std::string> writePaths;
  std::vector<std::string> postOnlyWritePaths;
};

[[nodiscard]] std::optional<GateRefusal> checkFraming(const Request& req);
[[nodiscard]] std::optional<GateRefusal> checkHost(const Request& req, std::uint16_t port);
[[nodiscard]] std::optional<GateRefusal> checkSameOriginWrite(const Request& req, const GateConfig& config);

// Runs the gates in order; the first refusal wins.
[[nodiscard]] std::optional<GateRefusal> checkRequest(const Request& req, const GateConfig& config);

}  // namespace net
