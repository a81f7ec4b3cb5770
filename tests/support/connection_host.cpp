#include "support/connection_host.h"

#include <string>

#include "support/loopback_listener.h"

namespace testing_support {

ConnectionHost::ConnectionHost() : listener_(listenOnLoopback()), port_(listener_.port()) {}

ConnectionHost::~ConnectionHost() { stop(); }

void ConnectionHost::start(Serve serve) {
  serve_ = std::move(serve);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

void ConnectionHost::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    listener_.shutdown();
    for (int fd : openFds_) platform::shutdownSocket(fd);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  // Only the accept thread adds to the list, and it has ended.
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void ConnectionHost::acceptLoop() {
  for (;;) {
    std::string error;
    platform::Socket s = listener_.accept(&error);
    if (!s.valid()) return;
    std::lock_guard lock(mu_);
    if (stopping_) return;
    openFds_.push_back(s.fd());
    threads_.emplace_back([this, sock = std::move(s)]() mutable {
      serve_(sock);
      std::lock_guard done(mu_);
      std::erase(openFds_, sock.fd());  // before the descriptor closes, so it cannot be shut down once reused
    });
  }
}

}  // namespace testing_support
