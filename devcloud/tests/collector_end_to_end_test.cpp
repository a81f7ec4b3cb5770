// The product's own collector worker, pointed at the development cloud: the orders it collects
// land there and the order list shows them, under the status and mode they were sent in.
#include <set>

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "mall/random_source.h"
#include "worker/mall_collector_worker.h"

namespace devcloud_test {
namespace {

std::set<std::string> idsSentIn(const nlohmann::json& posts, const std::string& mode) {
  std::set<std::string> ids;
  for (const auto& p : posts) {
    if (p["mode_header"] != mode) continue;
    for (const auto& o : p["body"]["orders"]) ids.insert(o["order_id"].get<std::string>());
  }
  return ids;
}

// Runs cycles until the worker has handed over more than `count` orders (each simulated account
// orders in about 40 % of its fetches, so a few cycles are enough).
void collectBeyond(worker::MallCollectorWorker& collector, std::int64_t count) {
  for (int cycle = 0; cycle < 30 && collector.getStatus().ordersCount <= count; ++cycle) collector.executeSyncCycle();
}

// The ids of the listed orders with that status; each must belong to a seeded account.
std::set<std::string> listed(CloudFixture& cloud, const std::string& status) {
  std::set<std::string> accounts;
  const auto malls = cloud.call("GET", "/api/v1/malls").json()["malls"];
  for (const auto& m : malls) accounts.insert(m["m_name"].get<std::string>());
  std::set<std::string> ids;
  const auto orders = cloud.call("GET", "/api/v1/orders?status=" + status).json()["orders"];
  for (const auto& o : orders) {
    ids.insert(o["order_id"].get<std::string>());
    if (o["order_id"].get<std::string>().find("-CP-") == std::string::npos &&
        o["order_id"].get<std::string>().find("-NV-") == std::string::npos) {
      continue;  // a seeded order
    }
    EXPECT_TRUE(accounts.count(o["mall_name"].get<std::string>())) << o["mall_name"];
    EXPECT_EQ(o["items"].size(), 1u) << o["order_id"];
  }
  return ids;
}

std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  for (const auto& x : a) {
    if (!b.count(x)) out.insert(x);
  }
  return out;
}

TEST(DevCloudCollector, ordersTheProductCollectsShowInTheOrderList) {
  CloudFixture cloud;
  mall::RandomSource random(20261216);  // fixed draws: the same orders on every run
  worker::WorkerOptions options;
  options.cloudBaseURL = cloud.baseUrl();
  options.random = &random;
  worker::MallCollectorWorker collector(std::move(options));

  collectBeyond(collector, 0);
  const auto testCount = collector.getStatus().ordersCount;
  ASSERT_GT(testCount, 0) << "no order collected";
  auto posts = cloud.call("GET", "/__devcloud/received").json()["order_posts"];
  const auto sentInTest = idsSentIn(posts, "TEST");
  EXPECT_EQ(sentInTest.size(), static_cast<std::size_t>(testCount));
  EXPECT_EQ(listed(cloud, "TEST_COLLECTED"), sentInTest);

  // In live mode the same way, as new orders.
  const auto newBefore = listed(cloud, "NEW");
  collector.setMode("PROD");
  collectBeyond(collector, testCount);
  posts = cloud.call("GET", "/__devcloud/received").json()["order_posts"];
  const auto sentLive = idsSentIn(posts, "PROD");
  ASSERT_FALSE(sentLive.empty());
  EXPECT_EQ(minus(listed(cloud, "NEW"), newBefore), sentLive);
}

}  // namespace
}  // namespace devcloud_test
