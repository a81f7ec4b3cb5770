// The worker's two cloud calls over real sockets: headers, bodies, time-outs, retries, cancellation.
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/build_config.h"
#include "support/fake_cloud.h"
#include "unit/worker/worker_test_support.h"
#include "worker/intake_client.h"

using namespace std::chrono_literals;
using testing_support::CloudAnswer;
using testing_support::FakeCloud;

namespace {

class IntakeCalls : public ::testing::Test {
 protected:
  // Unless a test passes its own timings, the client gets the quiet test timings. The factory
  // lambda hands it a system HTTP client, and the log sink appends each reported line to lines_
  // under mu_, so the test thread can read the lines while a call runs.
  worker::IntakeClient client(worker::WorkerTimings t = worker_testing::quietTimings()) {
    return worker::IntakeClient(cloud_.baseUrl(), t, [] { return net::makeSystemHttpClient(); },
                                [this](std::string_view line) {
                                  std::lock_guard lock(mu_);
                                  lines_.emplace_back(line);
                                });
  }
  // Returns a copy taken under the lock, so assertions never read the vector while the log sink is
  // appending to it.
  std::vector<std::string> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  static std::vector<worker::CloudOrder> orders() {
    worker::CloudOrder o;
    o.orderId = o.mallOrderId = "20261216-NV-10000";
    o.mallName = "A&B <store>";
    o.quantity = 1;
    o.unitPrice = o.totalAmount = 19900;
    return {o};
  }

  FakeCloud cloud_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace

// For each mode, a single successful post must carry the mode both in the header and in the body.
// It must also carry the JSON content type and the versioned User-Agent, list keys in sorted
// order, and send no credential headers. A first-attempt success logs nothing.
TEST_F(IntakeCalls, modeHeaderAlwaysEqualsTheBodyMode) {
  for (const char* mode : {"TEST", "PROD"}) {
    EXPECT_EQ(client().postOrdersToCentralWithContext(util::Context::background(), orders(), mode), std::nullopt);
    const auto post = cloud_.received("/api/v1/orders").back();
    EXPECT_EQ(post.headers.get("X-Orbex-Mode"), mode);
    EXPECT_EQ(json::Sorted::parse(post.body)["mode"], mode);
    EXPECT_EQ(post.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(post.headers.get("User-Agent"), "Brimvault-WorkStation/" + std::string(app::kProgramVersion));
    EXPECT_EQ(post.body,
              std::string("{\"mode\":\"") + mode +
                  "\",\"orders\":[{\"buyer_name\":\"\",\"mall_name\":\"A\\u0026B \\u003cstore\\u003e\","
                  "\"mall_order_id\":\"20261216-NV-10000\",\"option_name\":\"\",\"order_id\":\"20261216-NV-10000\","
                  "\"order_time\":\"\",\"product_code\":\"\",\"product_name\":\"\",\"quantity\":1,\"receiver_addr\":\"\","
                  "\"receiver_name\":\"\",\"receiver_phone\":\"\",\"total_amount\":19900,\"unit_price\":19900}]}");
    // None of these headers may appear on the post.
    for (const char* h : {"Authorization", "Cookie", "X-Api-Key"}) EXPECT_FALSE(post.headers.has(h)) << h;
  }
  EXPECT_TRUE(lines().empty());
}

// The first answer comes 3 s late, far past the 200 ms attempt time-out, so the first attempt
// times out and logs the "1/2" retry line. The second answer then succeeds, so the cloud sees two
// posts and the call returns no error.
TEST_F(IntakeCalls, attemptTimedOutThenAnswered) {
  auto t = worker_testing::quietTimings();
  t.orderPostTimeout = 200ms;
  cloud_.scriptOrders({CloudAnswer::json(200, "{}").after(3s), CloudAnswer::json(200, "{}")});
  EXPECT_EQ(client(t).postOrdersToCentralWithContext(util::Context::background(), orders(), "TEST"), std::nullopt);
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(
      logged[0].starts_with("  ↳ [재시도 1/2] 중앙 서버 통신 일시 지연: POST " + cloud_.baseUrl() + "/api/v1/orders: "))
      << logged[0];
  EXPECT_TRUE(logged[0].ends_with(net::kCallTimedOut)) << logged[0];
  EXPECT_EQ(cloud_.received("/api/v1/orders").size(), 2u);
}

// Both attempts fail below HTTP. The returned error starts with the method and URL of the call,
// and each failed attempt logs its own retry line, first 1/2 and then 2/2.
TEST_F(IntakeCalls, twoTransportFailuresGiveTheLastError) {
  cloud_.scriptOrders({CloudAnswer::dropped()});
  const auto error = client().postOrdersToCentralWithContext(util::Context::background(), orders(), "TEST");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("POST " + cloud_.baseUrl() + "/api/v1/orders: ")) << *error;
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[0].starts_with("  ↳ [재시도 1/2] ")) << logged[0];
  EXPECT_TRUE(logged[1].starts_with("  ↳ [재시도 2/2] ")) << logged[1];
}

// A context cancelled before the call yields "cancelled" with no request on the wire and no log
// line.
TEST_F(IntakeCalls, cancelledBeforeAnAttemptSendsNothing) {
  auto ctx = util::Context::background().withCancel();
  ctx.cancel();
  EXPECT_EQ(client().postOrdersToCentralWithContext(ctx, orders(), "PROD"), "cancelled");
  EXPECT_TRUE(cloud_.received().empty());
  EXPECT_TRUE(lines().empty());
}

// The held answer keeps the first attempt waiting until the canceller cancels. That attempt logs
// one line ending in "cancelled", and the cloud sees the connection abandoned. The second attempt
// finds the context cancelled and sends nothing, so only one post arrives.
TEST_F(IntakeCalls, cancellationDuringAnAttemptEndsTheCall) {
  cloud_.scriptOrders({CloudAnswer::json(200, "{}").held()});
  auto ctx = util::Context::background().withCancel();
  // Cancelled only once the attempt is on the wire, however slowly this machine runs.
  std::thread canceller([&] {
    cloud_.waitForRequests("/api/v1/orders", 1);
    ctx.cancel();
  });
  const auto error = client().postOrdersToCentralWithContext(ctx, orders(), "TEST");
  // Joined before the checks so the cancel has surely happened, and so ctx, captured by reference,
  // outlives the thread.
  canceller.join();
  EXPECT_EQ(error, "cancelled");  // the second attempt finds the call cancelled
  EXPECT_TRUE(cloud_.waitForAbandoned(1));
  EXPECT_EQ(cloud_.received("/api/v1/orders").size(), 1u);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_TRUE(lines()[0].ends_with("cancelled")) << lines()[0];
}

// A reply 5 s late against a 150 ms limit gives a GET error ending in the time-out text and an
// abandoned connection. A 403 is an error even with a plausible body. A 200 with one account gives
// one entry.
TEST_F(IntakeCalls, accountListTimeOutAndRefusals) {
  auto t = worker_testing::quietTimings();
  t.mallListTimeout = 150ms;
  cloud_.scriptMalls({CloudAnswer::json(200, R"({"malls":[]})").after(5s)});
  const auto late = client(t).fetchActiveMallsWithContext(util::Context::background());
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(late.error->starts_with("GET " + cloud_.baseUrl() + "/api/v1/malls: ")) << *late.error;
  EXPECT_TRUE(late.error->ends_with(net::kCallTimedOut)) << *late.error;
  EXPECT_TRUE(cloud_.waitForAbandoned(1));

  // A refusal is an error even when its body looks like an account list.
  cloud_.scriptMalls({CloudAnswer::json(403, R"({"malls":[{"m_name":"a"}]})")});
  const auto forbidden = client().fetchActiveMallsWithContext(util::Context::background());
  ASSERT_FALSE(forbidden.ok());
  EXPECT_EQ(*forbidden.error, "server error (403)");
  const auto get = cloud_.received("/api/v1/malls").back();
  EXPECT_EQ(get.method, "GET");
  // The account-list GET sends no credentials, no mode and no body type.
  for (const char* h : {"Authorization", "X-Orbex-Mode", "Content-Type", "Cookie"}) {
    EXPECT_FALSE(get.headers.has(h)) << h;
  }

  cloud_.scriptMalls({CloudAnswer::json(200, R"({"malls":[{"m_name":"a"}]})")});
  const auto good = client().fetchActiveMallsWithContext(util::Context::background());
  ASSERT_TRUE(good.ok()) << *good.error;
  EXPECT_EQ(good.value.size(), 1u);
}
