// The listening half of the test servers that script their answers: an ephemeral loopback port, a
// thread per connection, and a stop that ends every connection, even one blocked in a read.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace testing_support {

class ConnectionHost {
 public:
  using Serve = std::function<void(platform::Socket&)>;

  ConnectionHost();  // binds 127.0.0.1 on a port of the system's choice; throws when it cannot
  ~ConnectionHost();
  ConnectionHost(const ConnectionHost&) = delete;
  ConnectionHost& operator=(const ConnectionHost&) = delete;

  // Accepts from now on, serving each connection with `serve` on a thread of its own.
  void start(Serve serve);
  // Shuts the listener and every open connection down and joins all threads; safe to call twice.
  void stop();

  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  void acceptLoop();

  platform::Listener listener_;
  std::uint16_t port_ = 0;
  Serve serve_;
  std::mutex mu_;
  bool stopping_ = false;
  std::vector<int> openFds_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};

}  // namespace testing_support
