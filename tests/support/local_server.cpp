#include "support/local_server.h"

#include <ctime>
#include <stdexcept>

#include "embed/embedded_fs.h"
#include "net/proxy/reverse_proxy.h"

namespace testing_support {

LocalServer::LocalServer(const std::string& cloudBaseUrl, const std::string& stateFile) {
  std::string error;
  auto l = platform::listenTcp("127.0.0.1", 0, true, &error);
  if (!l) throw std::runtime_error(error);
  listener_ = std::move(*l);
  port_ = listener_.port();
  host::RouteDeps deps;
  deps.ui = *embed::uiTree().sub("ui");
  deps.apiProxy = net::makeApiProxy(net::ProxyTarget::parse(cloudBaseUrl));
  deps.erpState = std::make_shared<host::ErpStateRoute>(stateFile);
  deps.hostName = [] { return std::string("test-host"); };
  deps.now = [] { return std::time(nullptr); };
  host::registerRoutes(router_, std::move(deps));
  server_ = std::make_unique<net::HttpServer>(router_, host::localGateConfig(port_));
  thread_ = std::thread([this] { (void)server_->serve(listener_); });
}

LocalServer::~LocalServer() {
  server_->stop(listener_);
  thread_.join();
}

}  // namespace testing_support
