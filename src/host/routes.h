// The local server's route table, registered in one place in its fixed order.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/build_config.h"
#include "embed/embedded_fs.h"
#include "host/erp_state_route.h"
#include "mall/keys/key_store.h"
#include "net/request_gates.h"
#include "net/router.h"

namespace host {

// The CORS function the bridge routes share (setLocalBridgeCORS), as subsystems receive it.
using CorsFn = bool (*)(net::Response&, const net::Request&);

struct RouteDeps {
  embed::EmbeddedFs ui;                   // the "ui" sub-tree
  net::Handler apiProxy;                  // forwards to the cloud server
  std::shared_ptr<ErpStateRoute> erpState;
  std::shared_ptr<mall::KeyStore> mallKeys;  // the marketplace keys route answers 501 without it
  std::function<std::string()> hostName;  // "" when unreadable
  std::function<std::time_t()> now;

  // Routes of other subsystems; a route left empty answers 501.
  net::Handler workerStatus, workerTrigger, workerSafePull, workerInterval, workerMode;
  // Registers "/api/local/packing/agy-status" and "/api/local/packing/agy-analyze", in that order.
  std::function<void(net::Router&, CorsFn setCORS)> registerAgyRoutes;
  net::Handler updaterApply;
  net::Handler updaterStatus;
  net::Handler supportBundle;  // the file for support; answers 501 when not given
};

void registerRoutes(net::Router& mux, RouteDeps deps);

// The request gates of the local server listening on `port`: the routes that act take requests
// only from the page's own origins; the bridge routes among them also from the cloud's web page.
[[nodiscard]] net::GateConfig localGateConfig(std::uint16_t port, std::string_view cloudBaseUrl = app::kCloudBaseUrl);

}  // namespace host
