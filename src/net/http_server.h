// The local HTTP/1.1 server: one thread per connection, keep-alive, no time-outs. Every request
// passes the request gates, then the router. A fault in a handler ends only its own connection.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

#include "net/request_gates.h"
#include "net/router.h"
#include "platform/socket.h"

namespace net {

class HttpServer {
 public:
  HttpServer(const Router& router, GateConfig gates) : router_(router), gates_(std::move(gates)) {}

  // Accepts connections until accepting fails; returns the error text.
  std::string serve(platform::Listener& listener);

  // Ends serving: stops accepting, cuts open connections and waits for their threads. The product
  // never stops its server; tests do, so that no connection outlives the objects it uses.
  void stop(platform::Listener& listener);

 private:
  // Serves one connection until it closes (runs on the connection's own thread).
  void serveConnection(platform::Socket socket);

  const Router& router_;
  GateConfig gates_;
  std::mutex mu_;
  std::condition_variable idle_;
  std::multiset<int> open_;  // descriptors of connections being served
  bool stopping_ = false;
};

}  // namespace net
