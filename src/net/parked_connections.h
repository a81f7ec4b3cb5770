// Which parked connections to close, and when: the bookkeeping of the server's poller, free of
// sockets so it can be tested alone. A connection is parked while it waits for a request head:
// "idle" before any byte of that head has come (new, or kept alive between requests), "started"
// once some have. Connections being served are not parked, and nothing here ever closes them.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <unordered_map>
#include <vector>

namespace net {

struct ConnectionLimits {
  // Connections open at once, served and parked together. A window opens a handful; the limit is
  // there so that a flood of them cannot use up the process's descriptors or memory.
  std::size_t maxConnections = 512;
  // From the first byte of a request head to its end. A browser sends a head in one piece.
  std::chrono::milliseconds headTimeout{10'000};
  // A parked connection with no byte of a head (new, or kept alive after an answer).
  std::chrono::milliseconds idleTimeout{120'000};
  // How long a serving thread waits for the next request on its connection before parking it, so
  // a busy keep-alive connection is not handed back and forth between threads at every request.
  std::chrono::milliseconds linger{50};
};

class ParkedConnections {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ParkedConnections(const ConnectionLimits& limits) : limits_(limits) {}

  // Parks a connection waiting for a head; `started` when bytes of it have already come.
  void park(int fd, bool started, Clock::time_point now);
  // The first bytes of a head came on an idle connection: from now on the head time-out counts.
  void headStarted(int fd, Clock::time_point now);
  // Forgets a connection (taken for serving, or closed).
  void remove(int fd);

  [[nodiscard]] bool contains(int fd) const { return where_.count(fd) != 0; }
  [[nodiscard]] std::size_t size() const { return where_.size(); }

  // The parked connections whose time is up, forgotten here; the caller closes them.
  std::vector<int> expire(Clock::time_point now);
  // Milliseconds until the next time-out, rounded up; -1 when nothing is parked.
  [[nodiscard]] int msUntilNextTimeOut(Clock::time_point now) const;

  // Before one more connection is let in while `serving` others are being served: the parked
  // connections to close so that it fits under the limit, oldest idle ones first, then the oldest
  // with a started head; forgotten here. Fewer (or none) when too few are parked.
  [[nodiscard]] std::vector<int> makeRoom(std::size_t serving);
  // Whether one more connection fits beside the parked ones and `serving` others.
  [[nodiscard]] bool roomForOneMore(std::size_t serving) const {
    return serving + where_.size() + 1 <= limits_.maxConnections;
  }

 private:
  struct Entry {
    int fd;
    Clock::time_point since;
  };
  using List = std::list<Entry>;
  struct Place {
    bool started;
    List::iterator it;
  };

  // Both lists are in the order of their deadlines: every entry of one list has the same time-out.
  List idle_;
  List started_;
  std::unordered_map<int, Place> where_;
  ConnectionLimits limits_;
};

}  // namespace net
