/*
 * Binds the loopback listener at construction so the port is known early; serve builds the server
 * once and runs it on a thread, and stop ends it through the listener, joins, then drops the
 * server, so a later stop does nothing.
 */
#include "support/served_router.h"

#include <stdexcept>

#include "support/loopback_listener.h"

namespace testing_support {

ServedRouter::ServedRouter() : listener_(listenOnLoopback()), port_(listener_.port()) {}

ServedRouter::~ServedRouter() { stop(); }

void ServedRouter::serve(const net::Router& router, net::GateConfig gates, net::ConnectionLimits limits) {
  if (server_) throw std::logic_error("the router is already served");
  server_ = std::make_unique<net::HttpServer>(router, std::move(gates), limits);
  thread_ = std::thread([this] { (void)server_->serve(listener_); });
}

void ServedRouter::stop() {
  if (!server_) return;
  server_->stop(listener_);
  thread_.join();
  server_.reset();
}

net::GateConfig ServedRouter::plainGates() const {
  net::GateConfig gates;
  gates.port = port_;
  return gates;
}

}  // namespace testing_support
