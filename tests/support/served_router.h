// A route table served by the product's own HTTP server on a loopback port of the system's choice,
// on a thread of its own, for tests that call routes over real sockets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "net/http_server.h"
#include "platform/socket.h"

namespace testing_support {

class ServedRouter {
 public:
  // Binds 127.0.0.1 on a free port now (throws when it cannot): routes and gates that name the port
  // can be made before serving starts.
  ServedRouter();
  ~ServedRouter();  // stop()
  ServedRouter(const ServedRouter&) = delete;
  ServedRouter& operator=(const ServedRouter&) = delete;

  // Serves `router` from now on, once; the router must not change while served and must outlive
  // the serving, so declare it before this object.
  void serve(const net::Router& router, net::GateConfig gates, net::ConnectionLimits limits = {});
  // Ends serving and joins the thread, so that no connection outlives what the handlers use. Safe
  // to call twice, or without serve().
  void stop();

  // The server's gates with nothing but this port set.
  [[nodiscard]] net::GateConfig plainGates() const;
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] std::string baseUrl() const { return "http://" + host(); }

 private:
  platform::Listener listener_;
  std::uint16_t port_ = 0;
  std::unique_ptr<net::HttpServer> server_;
  std::thread thread_;
};

}  // namespace testing_support
