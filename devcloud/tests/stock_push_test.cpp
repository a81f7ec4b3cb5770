// Stock figures on their way to the marketplaces: what the stock screens' live writes queue per
// listing, what the collecting workstation takes, the results it reports, the wait after a
// refusal, and the lines the stock screen lists.
#include <map>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "devcloud/stock/stock_pushes.h"

namespace devcloud_test {
namespace {

using devcloud::stockRetryDelaySeconds;

// A settable clock. The test swaps the service's now for a lambda reading t, and the shared_ptr
// keeps the Clock alive as long as that lambda exists.
struct Clock {
  std::time_t t = 1'800'000'000;
};

// due is what the collecting workstation is offered now; listed is the stock screen's list of
// lines that have not gone out.
nlohmann::json due(CloudFixture& cloud) { return cloud.call("GET", "/api/v1/collector/stock-pushes").json()["pushes"]; }
nlohmann::json listed(CloudFixture& cloud) { return cloud.call("GET", "/api/v1/erp/stock/mall-pushes").json()["pushes"]; }

// The first listed option, its product and the number of accounts that list it.
struct Listed {
  std::string goid, gid;
  std::size_t accounts = 0;
};
// Picks the listed option with the smallest goid and counts its listings, one per marketplace
// account. The row is dereferenced unchecked, so the seeded data must list at least one option.
Listed firstListed(CloudFixture& cloud) {
  const auto row = cloud.db().queryOne(
      "SELECT l.goid, o.gid, COUNT(*) AS n FROM mall_listings l JOIN product_options o USING (goid) GROUP BY l.goid "
      "ORDER BY l.goid LIMIT 1");
  return {row->text("goid"), row->text("gid"), static_cast<std::size_t>(row->integer("n"))};
}

TEST(DevCloudStockPushes, liveStockWritesQueueOneLinePerListingAndANewerFigureReplacesIt) {
  CloudFixture cloud;
  const std::string token = cloud.login("sales_kim", kStaffPassword);
  const Listed l = firstListed(cloud);
  ASSERT_EQ(l.accounts, 3u) << "each live account lists the option";
  auto setStock = [&](std::int64_t stock, const char* mode) {
    return cloud.post("/api/v1/products/manage/option-stock", {{"gid", l.gid}, {"goid", l.goid}, {"new_stock", stock}}, token,
                      {std::string("X-Orbex-Mode: ") + mode});
  };
  // A TEST write changes no stock, so the queue stays empty.
  ASSERT_EQ(setStock(7, "TEST").status, 200);
  EXPECT_TRUE(due(cloud).empty()) << "a test-mode write changes no stock, so nothing goes to the marketplaces";

  // A PROD write queues one line per listing, each with the new quantity, the marketplace's ids
  // and sold_out false.
  ASSERT_EQ(setStock(7, "PROD").status, 200);
  auto lines = due(cloud);
  ASSERT_EQ(lines.size(), 3u);
  std::set<std::string> accounts;
  for (const auto& p : lines) {
    accounts.insert(p["m_name"].get<std::string>());
    EXPECT_EQ(p["goid"], l.goid);
    EXPECT_EQ(p["gid"], l.gid);
    EXPECT_EQ(p["quantity"], 7);
    EXPECT_EQ(p["sold_out"], false);
    EXPECT_FALSE(p["mall_gid"].get<std::string>().empty());
    EXPECT_FALSE(p["mall_opt_id"].get<std::string>().empty());
  }
  EXPECT_EQ(accounts, (std::set<std::string>{"쿠팡 실연동", "스마트스토어 실연동", "11번가 실연동"}));

  // An option no marketplace lists queues nothing.
  const auto unlisted = cloud.db().queryOne(
      "SELECT gid, goid FROM product_options WHERE goid NOT IN (SELECT goid FROM mall_listings) LIMIT 1");
  ASSERT_EQ(cloud.post("/api/v1/products/manage/option-stock",
                       {{"gid", unlisted->text("gid")}, {"goid", unlisted->text("goid")}, {"new_stock", 3}}, token,
                       {"X-Orbex-Mode: PROD"})
                .status,
            200);
  // Still 3: the unlisted option's write added no line.
  EXPECT_EQ(due(cloud).size(), 3u);

  // The forced sell-out replaces the figure not yet sent: one line per listing, under a new id.
  ASSERT_EQ(cloud.post("/api/v1/erp/stock/force-soldout", {{"gids", {l.gid}}}, token, {"X-Orbex-Mode: PROD"}).status, 200);
  // After the sell-out the same three listings are due with quantity 0 and sold_out true, each
  // under a push id that none of the earlier lines had.
  const auto soldOut = due(cloud);
  ASSERT_EQ(soldOut.size(), 3u);
  for (const auto& p : soldOut) {
    EXPECT_EQ(p["sold_out"], true);
    EXPECT_EQ(p["quantity"], 0);
    for (const auto& old : lines) EXPECT_NE(p["push_id"], old["push_id"]);
  }
  // A late result for the replaced figure settles nothing.
  nlohmann::json stale = nlohmann::json::array();
  for (const auto& old : lines) stale.push_back({{"push_id", old["push_id"]}, {"state", "SENT"}});
  // Results naming the replaced push ids match no line, so updated is 0 and the three new lines
  // stay due.
  EXPECT_EQ(cloud.post("/api/v1/collector/stock-results", {{"results", stale}}).json()["updated"], 0);
  EXPECT_EQ(due(cloud).size(), 3u);
}

TEST(DevCloudStockPushes, resultsSettleLinesAndARefusedLineWaitsLongerEachTime) {
  CloudFixture cloud;
  auto clock = std::make_shared<Clock>();
  // The clock is swapped before any push exists, so every wait below is measured on the test's
  // clock.
  cloud.services().config.now = [clock] { return clock->t; };
  const std::string token = cloud.login("sales_kim", kStaffPassword);
  const Listed l = firstListed(cloud);
  ASSERT_EQ(cloud.post("/api/v1/erp/stock/force-soldout", {{"gids", {l.gid}}}, token, {"X-Orbex-Mode: PROD"}).status, 200);
  const auto lines = due(cloud);
  ASSERT_EQ(lines.size(), 3u);
  std::map<std::string, std::int64_t> idOf;
  for (const auto& p : lines) idOf[p["m_name"].get<std::string>()] = p["push_id"].get<std::int64_t>();

  const std::string refusal = "쿠팡: 마켓이 요청을 거절했습니다.";
  auto report = [&](const char* account, const char* state, const std::string& message = "") {
    return cloud.post("/api/v1/collector/stock-results",
                      {{"results", {{{"push_id", idOf[account]}, {"state", state}, {"message", message}}}}});
  };
  // SENT settles a line, PENDING leaves it due at once, and FAILED holds it for the retry wait and
  // counts an attempt.
  ASSERT_EQ(report("스마트스토어 실연동", "SENT").json()["updated"], 1);
  ASSERT_EQ(report("11번가 실연동", "PENDING", "11번가: 시간 안에 보내지 못했습니다.").json()["updated"], 1);
  ASSERT_EQ(report("쿠팡 실연동", "FAILED", refusal).json()["updated"], 1);

  // Sent is done; not reached is offered again at once; refused waits.
  auto dueNames = [&] {
    std::set<std::string> names;
    for (const auto& p : due(cloud)) names.insert(p["m_name"].get<std::string>());
    return names;
  };
  EXPECT_EQ(dueNames(), std::set<std::string>{"11번가 실연동"});
  // The stock screen lists what has not gone out, with the marketplace's words.
  const auto screen = listed(cloud);
  // The screen shows the two lines not yet sent, the PENDING one and the FAILED one, each with its
  // product name and the marketplace's message.
  ASSERT_EQ(screen.size(), 2u);
  bool sawRefusal = false;
  for (const auto& p : screen) {
    EXPECT_EQ(p["goid"], l.goid);
    EXPECT_FALSE(p["gname"].get<std::string>().empty());
    if (p["state"] == "FAILED") {
      sawRefusal = true;
      EXPECT_EQ(p["message"], refusal);
      EXPECT_EQ(p["attempts"], 1);
    }
  }
  EXPECT_TRUE(sawRefusal);

  // After one refusal the wait is stockRetryDelaySeconds(1) = 60 s: at 59 s the line is still
  // held, and at 60 s it is offered.
  clock->t += stockRetryDelaySeconds(1) - 1;
  EXPECT_EQ(dueNames().count("쿠팡 실연동"), 0u);
  clock->t += 1;
  EXPECT_EQ(dueNames().count("쿠팡 실연동"), 1u) << "offered again once its wait is over";
  // A second refusal makes the wait stockRetryDelaySeconds(2) = 120 s. The line is still held
  // after 60 s and offered again after 120 s.
  ASSERT_EQ(report("쿠팡 실연동", "FAILED", refusal).json()["updated"], 1);
  clock->t += stockRetryDelaySeconds(1);
  EXPECT_EQ(dueNames().count("쿠팡 실연동"), 0u) << "the second refusal waits longer";
  clock->t += stockRetryDelaySeconds(2) - stockRetryDelaySeconds(1);
  EXPECT_EQ(dueNames().count("쿠팡 실연동"), 1u);
  ASSERT_EQ(report("쿠팡 실연동", "SENT").json()["updated"], 1);
  ASSERT_EQ(report("11번가 실연동", "SENT").json()["updated"], 1);
  // Once every line is SENT, nothing is due and the screen is empty.
  EXPECT_TRUE(due(cloud).empty());
  EXPECT_TRUE(listed(cloud).empty());

  // Malformed results change nothing.
  for (const auto& bad : {nlohmann::json{{"results", {{{"push_id", idOf["쿠팡 실연동"]}, {"state", "DONE"}}}}},
                          nlohmann::json{{"results", {{{"state", "SENT"}}}}}, nlohmann::json{{"results", "SENT"}}}) {
    // An unknown state, a result without push_id, and results that are not an array each give 400.
    EXPECT_EQ(cloud.post("/api/v1/collector/stock-results", bad).status, 400) << bad.dump();
  }
}

// The table follows 60 x 2^(n-1) seconds with a 60 s floor and a 3600 s cap. 6 refusals wait 60 x
// 32 = 1920 s; 7 would give 3840 and are capped at 3600; 40 also stays at 3600.
TEST(DevCloudStockPushes, retryWaitDoublesFromAMinuteToAnHour) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases{{0, 60}, {1, 60}, {2, 120}, {3, 240},
                                                                 {6, 1920}, {7, 3600}, {40, 3600}};
  for (const auto& [refusals, wait] : cases) EXPECT_EQ(stockRetryDelaySeconds(refusals), wait) << refusals;
}

}  // namespace
}  // namespace devcloud_test
