// Orders that reach the cloud more than once are kept once: hand-overs that overlap, an order
// repeated inside one hand-over, and the collector's second attempt after an answer that never
// came back although the first attempt had landed.
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "mall/random_source.h"
#include "worker/mall_collector_worker.h"

namespace devcloud_test {
namespace {

using namespace std::chrono_literals;

nlohmann::json cloudOrder(const std::string& id) {
  return {{"buyer_name", "김도윤"},     {"mall_name", "스마트스토어_오르벡스"}, {"mall_order_id", id},
          {"option_name", "와이드 니트 팬츠 (Black / L)"}, {"order_id", id}, {"order_time", "2026-12-16 09:05:07"},
          {"product_code", "0000000001"}, {"product_name", "0000000001"}, {"quantity", 1},
          {"receiver_addr", "서울특별시 강남구 테헤란로 152"}, {"receiver_name", "김도윤"},
          {"receiver_phone", "010-1234-5678"}, {"total_amount", 39900}, {"unit_price", 39900}};
}

std::int64_t productStock(CloudFixture& cloud, const std::string& gid) {
  const auto detail = cloud.call("GET", "/api/v1/products/manage/detail?gid=" + gid).json();
  std::int64_t total = 0;
  for (const auto& o : detail["options"]) total += o["stock"].get<std::int64_t>();
  return total;
}

// How many times each order id is listed.
std::map<std::string, int> listedIds(CloudFixture& cloud) {
  const auto list = cloud.call("GET", "/api/v1/orders?status=ALL").json();
  std::map<std::string, int> ids;
  for (const auto& o : list["orders"]) ++ids[o["order_id"].get<std::string>()];
  return ids;
}

TEST(DevCloudOrderDedup, ordersReceivedAgainAreKeptOnceAndTakeStockOnce) {
  struct Post {
    std::vector<std::string> ids;
    int inserted;
    int duplicates;
  };
  struct Case {
    const char* name;
    const char* mode;
    std::vector<Post> posts;
  };
  const std::vector<Case> cases = {
      {"overlapping hand-overs", "TEST", {{{"D-1", "D-2"}, 2, 0}, {{"D-2", "D-3"}, 1, 1}}},
      {"an order twice in one hand-over", "TEST", {{{"D-1", "D-1", "D-2"}, 2, 1}}},
      {"a live hand-over sent again", "PROD", {{{"D-1"}, 1, 0}, {{"D-1"}, 0, 1}}},
      {"a live order twice in one hand-over", "PROD", {{{"D-1", "D-1"}, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloudFixture cloud;
    const std::int64_t stockBefore = productStock(cloud, "0000000001");
    std::set<std::string> sent;
    for (const auto& p : c.posts) {
      nlohmann::json orders = nlohmann::json::array();
      for (const auto& id : p.ids) {
        orders.push_back(cloudOrder(id));
        sent.insert(id);
      }
      const auto a = cloud.post("/api/v1/orders", {{"mode", c.mode}, {"orders", orders}}, "",
                                {std::string("X-Orbex-Mode: ") + c.mode});
      ASSERT_EQ(a.status, 200) << a.body;
      EXPECT_EQ(a.json()["inserted"], p.inserted);
      EXPECT_EQ(a.json()["duplicates"], p.duplicates);
    }
    const auto listed = listedIds(cloud);
    for (const auto& id : sent) EXPECT_EQ(listed.count(id) ? listed.at(id) : 0, 1) << id;
    // Each kept live order takes its one piece once; test orders take none.
    const auto taken = c.mode == std::string("PROD") ? static_cast<std::int64_t>(sent.size()) : 0;
    EXPECT_EQ(productStock(cloud, "0000000001"), stockBefore - taken);
  }
}

// An order is known by its marketplace and the marketplace's order number: two accounts of one
// marketplace share the key, the same number at another marketplace is another order. The answer
// names which orders of the batch were new and which already known.
TEST(DevCloudOrderDedup, ordersAreKnownByMarketplaceAndMarketplaceOrderNumber) {
  CloudFixture cloud;
  auto order = [](const std::string& orderId, const std::string& mallOrderId, const std::string& mall) {
    auto o = cloudOrder(orderId);
    o["mall_order_id"] = mallOrderId;
    o["mall_name"] = mall;
    return o;
  };
  struct Post {
    nlohmann::json orders;
    std::vector<std::string> fresh;
    std::vector<std::string> known;
  };
  const std::vector<Post> posts = {
      {{order("C-7", "7", "쿠팡_오르벡스본점"), order("N-7", "7", "스마트스토어_오르벡스")}, {"C-7", "N-7"}, {}},
      // The same Coupang order through the other Coupang account, under another local number.
      {{order("C-7b", "7", "쿠팡_아울렛관"), order("E-7", "7", "11번가_단품관")}, {"E-7"}, {"C-7b"}},
      // An account the cloud does not list keys its orders by its own name.
      {{order("X-1", "1", "자사몰"), order("X-1b", "1", "자사몰"), order("Y-1", "1", "다른몰")}, {"X-1", "Y-1"}, {"X-1b"}},
  };
  for (const auto& p : posts) {
    SCOPED_TRACE(p.orders.dump());
    const auto a = cloud.post("/api/v1/orders", {{"mode", "TEST"}, {"orders", p.orders}}, "", {"X-Orbex-Mode: TEST"});
    ASSERT_EQ(a.status, 200) << a.body;
    const auto doc = a.json();
    EXPECT_EQ(doc["new"], nlohmann::json(p.fresh));
    EXPECT_EQ(doc["known"], nlohmann::json(p.known));
    EXPECT_EQ(doc["inserted"], p.fresh.size());
  }
}

// An order a test run collected comes in again once the PC runs live: it becomes a live order then
// (counted as new, its stock taken), and only once.
TEST(DevCloudOrderDedup, aTestCollectedOrderBecomesLiveWhenHandedOverLive) {
  CloudFixture cloud;
  const std::int64_t stockBefore = productStock(cloud, "0000000001");
  struct Post {
    const char* mode;
    int inserted;
    const char* status;
  };
  const Post posts[] = {{"TEST", 1, "TEST_COLLECTED"}, {"PROD", 1, "NEW"}, {"PROD", 0, "NEW"}, {"TEST", 0, "NEW"}};
  for (const auto& p : posts) {
    const auto a = cloud.post("/api/v1/orders", {{"mode", p.mode}, {"orders", {cloudOrder("P-1")}}}, "",
                              {std::string("X-Orbex-Mode: ") + p.mode});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json()["inserted"], p.inserted) << p.mode;
    const auto row = cloud.db().queryOne("SELECT order_status, mode FROM orders WHERE order_id = 'P-1'");
    EXPECT_EQ(row->text("order_status"), p.status) << p.mode;
  }
  EXPECT_EQ(productStock(cloud, "0000000001"), stockBefore - 1);
  EXPECT_EQ(listedIds(cloud)["P-1"], 1);
}

// The first attempt of a hand-over is held by the cloud past the collector's time-out and lands
// after the second attempt: both are received, the orders are kept once.
TEST(DevCloudOrderDedup, aHandOverSentAgainAfterALostAnswerIsKeptOnce) {
  CloudFixture cloud;
  mall::RandomSource random(20261216);
  worker::WorkerOptions options;
  options.cloudBaseURL = cloud.baseUrl();
  options.random = &random;
  options.timings.orderPostTimeout = 300ms;
  options.timings.orderRetryPause = 20ms;
  worker::MallCollectorWorker collector(std::move(options));
  devcloud::Fault held;
  held.method = "POST";
  held.path = "/api/v1/orders";
  held.delayMs = 900;
  held.times = 1;
  cloud.services().faults.add(held);

  for (int cycle = 0; cycle < 30 && collector.getStatus().ordersCount == 0; ++cycle) collector.executeSyncCycle();
  const auto status = collector.getStatus();
  ASSERT_GT(status.ordersCount, 0) << "no order collected";
  bool retried = false;
  for (const auto& line : status.logs) retried = retried || line.find("[재시도 1/2]") != std::string::npos;
  EXPECT_TRUE(retried) << "the first attempt was not held past the time-out";

  // The held first attempt lands a little later.
  nlohmann::json posts;
  for (int i = 0; i < 100; ++i) {
    posts = cloud.call("GET", "/__devcloud/received").json()["order_posts"];
    if (posts.size() >= 2) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["body"], posts[1]["body"]);
  EXPECT_EQ(posts[0]["inserted"].get<std::int64_t>() + posts[1]["inserted"].get<std::int64_t>(), status.ordersCount);
  EXPECT_EQ(posts[0]["duplicates"].get<std::int64_t>() + posts[1]["duplicates"].get<std::int64_t>(), status.ordersCount);
  const auto listed = listedIds(cloud);
  for (const auto& o : posts[0]["body"]["orders"]) {
    const std::string id = o["order_id"];
    EXPECT_EQ(listed.count(id) ? listed.at(id) : 0, 1) << id;
  }
}

}  // namespace
}  // namespace devcloud_test
