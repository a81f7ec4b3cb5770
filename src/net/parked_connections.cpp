/*
 * Keeps parked descriptors in an idle list and a started list, each in parking order, plus a map
 * from descriptor to list position, so that remove() and headStarted() need no search. Every entry
 * of a list shares one time-out, so the front of each list is the next in it to expire.
 */
#include "net/parked_connections.h"

#include <algorithm>
#include <optional>

namespace net {

void ParkedConnections::park(int fd, bool started, Clock::time_point now) {
  // Dropping any earlier entry first keeps a descriptor in one list only.
  remove(fd);
  List& list = started ? started_ : idle_;
  list.push_back(Entry{fd, now});
  where_[fd] = Place{started, std::prev(list.end())};
}

void ParkedConnections::headStarted(int fd, Clock::time_point now) {
  auto it = where_.find(fd);
  if (it == where_.end() || it->second.started) return;
  idle_.erase(it->second.it);
  started_.push_back(Entry{fd, now});
  it->second = Place{true, std::prev(started_.end())};
}

void ParkedConnections::remove(int fd) {
  auto it = where_.find(fd);
  if (it == where_.end()) return;
  (it->second.started ? started_ : idle_).erase(it->second.it);
  where_.erase(it);
}

std::vector<int> ParkedConnections::expire(Clock::time_point now) {
  std::vector<int> due;
  auto take = [&](List& list, std::chrono::milliseconds timeout) {
    // Stops at the first entry not yet due; the entries behind it were parked later.
    while (!list.empty() && now - list.front().since >= timeout) {
      due.push_back(list.front().fd);
      where_.erase(list.front().fd);
      list.pop_front();
    }
  };
  take(idle_, limits_.idleTimeout);
  take(started_, limits_.headTimeout);
  return due;
}

int ParkedConnections::msUntilNextTimeOut(Clock::time_point now) const {
  std::optional<Clock::time_point> next;
  if (!idle_.empty()) next = idle_.front().since + limits_.idleTimeout;
  if (!started_.empty()) {
    const auto due = started_.front().since + limits_.headTimeout;
    next = next ? std::min(*next, due) : due;
  }
  if (!next) return -1;
  if (*next <= now) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
  // Rounding up keeps the wait from ending just before a deadline (2.3 ms ahead gives 3), and the
  // cap keeps the result within an int.
  return static_cast<int>(std::min<long long>(ms, 1'000'000'000));
}

std::vector<int> ParkedConnections::makeRoom(std::size_t serving) {
  std::vector<int> out;
  for (List* list : {&idle_, &started_}) {
    // With a limit of 512, 10 served and 502 parked, 10+502+1 exceeds 512, so the oldest idle
    // connection is taken.
    while (!roomForOneMore(serving) && !list->empty()) {
      out.push_back(list->front().fd);
      where_.erase(list->front().fd);
      list->pop_front();
    }
  }
  return out;
}

}  // namespace net
