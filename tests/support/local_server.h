// The product's local server, in process on an ephemeral port, with the real route table over the
// test front-end tree, a private state folder and the proxy aimed at a given upstream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "host/routes.h"
#include "net/http_server.h"
#include "platform/socket.h"

namespace testing_support {

class LocalServer {
 public:
  // `cloudBaseUrl` is where the proxy forwards ("http://127.0.0.1:PORT").
  LocalServer(const std::string& cloudBaseUrl, const std::string& stateFile);
  ~LocalServer();
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  net::Router router_;
  std::unique_ptr<net::HttpServer> server_;
  platform::Listener listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace testing_support
