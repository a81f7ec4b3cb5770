// The product's local server, in process on an ephemeral port, with the real route table over the
// test front-end tree, a private state folder and the proxy aimed at a given upstream.
#pragma once

#include <cstdint>
#include <string>

#include "host/routes.h"
#include "support/served_router.h"

namespace testing_support {

class LocalServer {
 public:
  // `cloudBaseUrl` is where the proxy forwards ("http://127.0.0.1:PORT").
  LocalServer(const std::string& cloudBaseUrl, const std::string& stateFile);
  [[nodiscard]] std::uint16_t port() const { return served_.port(); }
  [[nodiscard]] std::string host() const { return served_.host(); }

 private:
  net::Router router_;
  ServedRouter served_;
};

}  // namespace testing_support
