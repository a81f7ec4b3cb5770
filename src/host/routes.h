// The local server's route table, registered in one place in its fixed order.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "embed/embedded_fs.h"
#include "host/erp_state_route.h"
#include "net/request_gates.h"
#include "net/router.h"

namespace host {

struct RouteDeps {
  embed::EmbeddedFs ui;                   // the "ui" sub-tree
  net::Handler apiProxy;                  // forwards to the cloud server
  std::shared_ptr<ErpStateRoute> erpState;
  std::function<std::string()> hostName;  // "" when unreadable
  std::function<std::time_t()> now;
};

void registerRoutes(net::Router& mux, RouteDeps deps);

// The request gates of the local server listening on `port`: the state-changing routes that send
// no CORS headers only take requests from the page's own origin.
[[nodiscard]] net::GateConfig localGateConfig(std::uint16_t port);

}  // namespace host
