/*
 * Registers the real routes over the embedded tree's ui folder, a proxy to cloudBaseUrl, state
 * kept in stateFile, a fixed host name and the real clock, then serves them with the local gates
 * for its own port.
 */
#include "support/local_server.h"

#include <ctime>

#include "embed/embedded_fs.h"
#include "net/proxy/reverse_proxy.h"

namespace testing_support {

LocalServer::LocalServer(const std::string& cloudBaseUrl, const std::string& stateFile) {
  host::RouteDeps deps;
  deps.ui = *embed::uiTree().sub("ui");
  deps.apiProxy = net::makeApiProxy(net::ProxyTarget::parse(cloudBaseUrl));
  deps.erpState = std::make_shared<host::ErpStateRoute>(stateFile);
  deps.hostName = [] { return std::string("test-host"); };
  deps.now = [] { return std::time(nullptr); };
  host::registerRoutes(router_, std::move(deps));
  served_.serve(router_, host::localGateConfig(served_.port()));
}

}  // namespace testing_support
