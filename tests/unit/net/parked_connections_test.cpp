/*
 * Drives the table of idle keep-alive connections and of connections whose request head has begun,
 * using explicit time points instead of waiting. park records a file descriptor with its deadline,
 * headStarted shortens an idle one to the head deadline, and remove takes one out for serving.
 * expire returns and drops those that are due, while msUntilNextTimeOut reports the wait until the
 * earliest deadline. makeRoom closes parked connections until one more fits beside those being
 * served.
 */
#include "net/parked_connections.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = net::ParkedConnections::Clock;

// The head time-out (100 ms) is kept shorter than the idle one (1000 ms) so the traces below can
// tell the two deadlines apart.
net::ConnectionLimits limits(std::size_t most) {
  net::ConnectionLimits l;
  l.maxConnections = most;
  l.headTimeout = 100ms;
  l.idleTimeout = 1000ms;
  return l;
}

}  // namespace

TEST(ParkedConnections, idleAndStartedHeadsEachHaveTheirTimeOut) {
  net::ParkedConnections parked(limits(100));
  const auto t0 = Clock::now();
  parked.park(10, false, t0);        // idle: due at 1000 ms
  parked.park(11, true, t0 + 50ms);  // head started: due at 150 ms
  parked.park(12, false, t0 + 60ms);
  // Connection 12 was idle and due at 1060 ms. Its head starting at 500 ms moves the deadline to
  // 500 + 100 = 600 ms.
  parked.headStarted(12, t0 + 500ms);  // its head starts late: due at 600 ms
  parked.headStarted(11, t0 + 80ms);   // already started: its time-out is not pushed back

  // The earliest deadline is 11's at 50 + 100 = 150 ms.
  EXPECT_EQ(parked.msUntilNextTimeOut(t0), 150);
  EXPECT_TRUE(parked.expire(t0 + 149ms).empty());
  // A deadline is reached at its exact time: nothing expires at 149 ms, but 11 does at 150 ms.
  EXPECT_EQ(parked.expire(t0 + 150ms), std::vector<int>{11});
  // With 11 gone the next deadline is 12's at 600 ms, so the wait from 150 ms is 450 ms.
  EXPECT_EQ(parked.msUntilNextTimeOut(t0 + 150ms), 450);
  EXPECT_EQ(parked.expire(t0 + 999ms), std::vector<int>{12});
  EXPECT_EQ(parked.expire(t0 + 1000ms), std::vector<int>{10});
  EXPECT_EQ(parked.size(), 0u);
  // -1 means no connection is parked, so there is no deadline to wait for.
  EXPECT_EQ(parked.msUntilNextTimeOut(t0), -1);
}

TEST(ParkedConnections, parkingAgainRestartsTheClockAndRemovedOnesNeverExpire) {
  net::ParkedConnections parked(limits(100));
  const auto t0 = Clock::now();
  parked.park(5, true, t0);
  parked.remove(5);  // taken for serving
  parked.park(6, false, t0);
  // Parking again at 900 ms restarts the idle deadline at 1900 ms, replacing the one at 1000 ms.
  parked.park(6, false, t0 + 900ms);  // served and parked again after its answer
  EXPECT_TRUE(parked.expire(t0 + 1500ms).empty());
  EXPECT_FALSE(parked.contains(5));
  EXPECT_EQ(parked.expire(t0 + 1900ms), std::vector<int>{6});
}

TEST(ParkedConnections, makesRoomWithTheOldestIdleFirstThenTheOldestStartedHead) {
  struct Case {
    const char* name;
    std::size_t serving;
    std::vector<int> closed;
    bool room;
  };
  // Parked, oldest first: idle 1, started 2, idle 3, started 4 (limit 5).
  const std::vector<Case> cases = {
      {"room left", 0, {}, true},
      {"full: the oldest idle one goes", 1, {1}, true},
      {"over by three: idle ones first, then a started head", 3, {1, 3, 2}, true},
      {"all served but one slot: every parked one goes", 4, {1, 3, 2, 4}, true},
      {"served ones alone fill it: nothing parked is left, and no room", 5, {1, 3, 2, 4}, false},
  };
  for (const auto& c : cases) {
    net::ParkedConnections parked(limits(5));
    const auto t0 = Clock::now();
    parked.park(1, false, t0);
    parked.park(2, true, t0 + 1ms);
    parked.park(3, false, t0 + 2ms);
    parked.park(4, true, t0 + 3ms);
    // With a limit of 5 and 4 parked, makeRoom closes until parked + serving is below 5. For
    // example, serving 3 gives 7, so three must go: idle 1 and 3, then the oldest started head, 2.
    // Serving 5 closes all four and still leaves no room.
    EXPECT_EQ(parked.makeRoom(c.serving), c.closed) << c.name;
    EXPECT_EQ(parked.roomForOneMore(c.serving), c.room) << c.name;
    for (int fd : c.closed) EXPECT_FALSE(parked.contains(fd)) << c.name;
  }
}
