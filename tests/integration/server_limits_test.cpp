// The local server's bounds on connections that wait for a request head: the head time-out, the
// idle time-out and the connection limit, with short settings so that each case takes well under a
// second. A request in progress (a slow cloud call through the proxy, a body that trickles in) is
// never cut by any of them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/http_server.h"
#include "net/proxy/reverse_proxy.h"
#include "support/fake_cloud.h"
#include "support/raw_http.h"
#include "support/served_router.h"

namespace {

using testing_support::CloudAnswer;
using testing_support::FakeCloud;
using testing_support::RawClient;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kHeadTimeout = 150ms;
constexpr auto kIdleTimeout = 300ms;
constexpr std::size_t kLimit = 6;

class ServerLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    router_.handle("/ok", [](net::Exchange& ex) { ex.respond(net::Response{200, {}, "fine"}); });
    router_.handle("/size", [](net::Exchange& ex) {
      auto body = ex.readBody();
      ex.respond(net::Response{200, {}, std::to_string(body ? body->size() : 0)});
    });
    router_.handle("/api/", net::makeApiProxy(net::ProxyTarget::parse(cloud_.baseUrl())));
    served_.serve(router_, served_.plainGates(), limits());
  }
  void TearDown() override {
    cloud_.release();
    served_.stop();
  }

  [[nodiscard]] virtual net::ConnectionLimits limits() const {
    net::ConnectionLimits l;
    l.maxConnections = kLimit;
    l.headTimeout = kHeadTimeout;
    l.idleTimeout = kIdleTimeout;
    l.linger = 20ms;
    return l;
  }

  std::string get(const std::string& target) const {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  }
  // A connection the server holds: connected, and (after a short wait) not closed by it.
  static bool stillOpen(RawClient& c) { return c.connected() && !c.closedByPeer(30); }
  // Waits until the server has taken in the connections so far (they are parked in arrival order).
  static void settle() { std::this_thread::sleep_for(50ms); }

  FakeCloud cloud_;
  net::Router router_;
  testing_support::ServedRouter served_;
  const std::uint16_t port_ = served_.port();
};

TEST_F(ServerLimits, aHeadThatNeverEndsIsClosedAfterTheHeadTimeOut) {
  RawClient c(port_);
  ASSERT_TRUE(c.send("GET /ok HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nX-Slow: 1"));
  const auto start = Clock::now();
  EXPECT_FALSE(c.closedByPeer(static_cast<int>(kHeadTimeout.count() / 2))) << "closed before its time";
  EXPECT_TRUE(c.closedByPeer(2000));
  EXPECT_GE(Clock::now() - start, kHeadTimeout - 10ms);
  EXPECT_TRUE(c.buffered().empty()) << "nothing is answered to a head cut off by its time-out";
}

TEST_F(ServerLimits, aHeadThatTricklesInFasterThanTheTimeOutStillHasToEndInTime) {
  RawClient c(port_);
  const std::string head = get("/ok");
  const auto start = Clock::now();
  bool closed = false;
  for (char ch : head) {  // one byte every 20 ms: the whole head would take far longer than allowed
    if (!c.send(std::string(1, ch)) || c.closedByPeer(20)) {
      closed = true;
      break;
    }
  }
  EXPECT_TRUE(closed || c.closedByPeer(2000));
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(ServerLimits, idleConnectionsCloseAfterTheIdleTimeOutNewOrKeptAlive) {
  RawClient fresh(port_);
  RawClient kept(port_);
  ASSERT_TRUE(kept.send(get("/ok")));
  auto a = kept.read();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->body, "fine");
  // Longer than the head time-out: no head was started, so only the idle time-out counts.
  EXPECT_FALSE(fresh.closedByPeer(static_cast<int>((kHeadTimeout + 50ms).count())));
  EXPECT_TRUE(fresh.closedByPeer(2000));
  EXPECT_TRUE(kept.closedByPeer(2000));
}

TEST_F(ServerLimits, aKeptAliveConnectionServesAgainAfterItWasParked) {
  RawClient c(port_);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.send(get("/ok")));
    auto a = c.read();
    ASSERT_TRUE(a) << i;
    EXPECT_EQ(a->body, "fine");
    std::this_thread::sleep_for(60ms);  // past the serving thread's linger, within the idle time-out
  }
  // Two requests in one write: both answered, in order.
  ASSERT_TRUE(c.send(get("/ok") + get("/size")));
  auto first = c.read();
  auto second = c.read();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body, "fine");
  EXPECT_EQ(second->body, "0");
}

TEST_F(ServerLimits, requestsInProgressAreNeverCutByTheTimeOuts) {
  // A cloud call that takes longer than both time-outs together.
  cloud_.scriptOrders({CloudAnswer::json(200, "{\"slow\":true}").after(kHeadTimeout + kIdleTimeout + 100ms)});
  RawClient proxied(port_);
  ASSERT_TRUE(proxied.send("POST /api/v1/orders HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"));
  // A body that trickles in over longer than the head time-out.
  RawClient upload(port_);
  ASSERT_TRUE(upload.send("POST /size HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nContent-Length: 8\r\n\r\n"));
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(kHeadTimeout / 4);
    ASSERT_TRUE(upload.send("x")) << i;
  }
  auto uploaded = upload.read();
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->body, "8");
  auto answer = proxied.read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "{\"slow\":true}");
}

// The limit without the time-outs getting in the way.
class ServerLimitFull : public ServerLimits {
 protected:
  [[nodiscard]] net::ConnectionLimits limits() const override {
    net::ConnectionLimits l = ServerLimits::limits();
    l.headTimeout = 10s;
    l.idleTimeout = 10s;
    return l;
  }
};

TEST_F(ServerLimitFull, withTheLimitFullANewRequestIsAnsweredAndTheOldestWaitingOneGoes) {
  struct Case {
    const char* name;
    bool startHeads;  // the waiting ones have sent part of a head, or nothing
  };
  for (const Case& c : {Case{"idle", false}, Case{"heads started", true}}) {
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (std::size_t i = 0; i < kLimit; ++i) {
      waiting.push_back(std::make_unique<RawClient>(port_));
      if (c.startHeads) {
        ASSERT_TRUE(waiting.back()->send("GET /ok HTTP/1.1\r\n"));
      }
      settle();
    }
    for (auto& w : waiting) EXPECT_TRUE(stillOpen(*w)) << c.name << ": within the limit";
    auto answer = testing_support::request(port_, "GET", "/ok");
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->body, "fine") << c.name;
    EXPECT_TRUE(waiting.front()->closedByPeer(1000)) << c.name << ": the oldest made room";
    for (std::size_t i = 1; i < waiting.size(); ++i) EXPECT_TRUE(stillOpen(*waiting[i])) << c.name << " " << i;
  }
}

TEST_F(ServerLimitFull, idleOnesMakeRoomBeforeStartedHeads) {
  RawClient started(port_);
  ASSERT_TRUE(started.send("GET /ok HTTP/1.1\r\n"));
  settle();
  std::vector<std::unique_ptr<RawClient>> idle;
  for (std::size_t i = 1; i < kLimit; ++i) idle.push_back(std::make_unique<RawClient>(port_));
  settle();
  auto answer = testing_support::request(port_, "GET", "/ok");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(stillOpen(started)) << "older, but its head has started";
  EXPECT_TRUE(idle.front()->closedByPeer(1000));
}

TEST_F(ServerLimitFull, whenEveryConnectionIsBeingServedANewOneIsRefusedAndNoneIsCut) {
  cloud_.scriptOrders({CloudAnswer::json(200, "{\"held\":true}").held()});
  std::vector<std::unique_ptr<RawClient>> busy;
  for (std::size_t i = 0; i < kLimit; ++i) {
    busy.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(busy.back()->send("GET /api/v1/orders HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n"));
  }
  ASSERT_TRUE(cloud_.waitForRequests("/api/v1/orders", kLimit));
  RawClient refused(port_);
  EXPECT_TRUE(refused.closedByPeer(1000));
  cloud_.release();
  for (std::size_t i = 0; i < busy.size(); ++i) {
    auto a = busy[i]->read();
    ASSERT_TRUE(a) << i;
    EXPECT_EQ(a->body, "{\"held\":true}") << i;
  }
  // Once they are answered and parked again (after the serving threads' short linger, during which
  // they still count as served) there is room again.
  settle();
  auto answer = testing_support::request(port_, "GET", "/ok");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "fine");
}

}  // namespace
