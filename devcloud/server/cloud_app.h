// The development cloud as one object: its services and its route table, ready to be served by
// the product's HTTP server.
#pragma once

#include <memory>
#include <vector>

#include "devcloud/server/api.h"
#include "devcloud/server/services.h"
#include "net/request_gates.h"
#include "net/router.h"

namespace devcloud {

class CloudApp {
 public:
  CloudApp(Db& db, CloudConfig config);

  // Registers every route; the test-control routes only when the configuration enables them.
  void registerRoutes(net::Router& router);

  // The gates of the product's server without its Host check: the cloud is reached by any name
  // its callers are configured with.
  [[nodiscard]] static net::GateConfig gateConfig();

  Services& services() { return services_; }

 private:
  Services services_;
};

// The origins of the page's direct route, the only ones that get CORS headers.
[[nodiscard]] bool isPageOrigin(std::string_view origin);

}  // namespace devcloud
