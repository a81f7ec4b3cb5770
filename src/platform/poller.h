// Readiness of many sockets at once, so that a server can keep connections that wait for input
// without a thread each. One thread owns the poller (add, remove, wait); any thread may wake it.
#pragma once

#include <memory>
#include <vector>

namespace platform {

class Poller {
 public:
  Poller();
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // False when the system gave no poller (out of descriptors or memory).
  [[nodiscard]] bool valid() const;

  // Watches a socket for input, including the peer's close or a reset.
  bool add(int fd);
  // Stops watching a socket; call it before the socket is handed elsewhere or closed.
  void remove(int fd);

  // Waits until a watched socket has input, wake() is called or `timeoutMs` passes (negative: no
  // limit). Puts the sockets with input into `ready` (cleared first). False when waiting failed.
  bool wait(int timeoutMs, std::vector<int>& ready);

  // Ends the current or the next wait(). Safe from any thread.
  void wake();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
