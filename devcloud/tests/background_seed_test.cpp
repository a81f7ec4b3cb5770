// A fresh database seeded while the cloud already answers: logins go ahead, every other route waits
// for the whole seed, a seed cut off half way starts again, and long seed writes let requests in.
#include "devcloud/seed/background_seed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>

#include "cloud_fixture.h"
#include "devcloud/server/schema.h"

namespace devcloud_test {
namespace {

using namespace std::chrono_literals;

// One fixed clock for every seed call, so a seed here and the reference seed produce the same
// rows.
constexpr std::time_t kNow = 1'765'000'000;

// Counts rows in each seeded table, so two databases can be compared table by table.
std::map<std::string, std::int64_t> rowCounts(devcloud::Db& db) {
  std::map<std::string, std::int64_t> n;
  for (const char* t : {"users", "sessions", "malls", "warehouses", "products", "product_options", "channel_prices",
                        "orders", "order_items", "claims", "jobs"}) {
    n[t] = db.queryOne(std::string("SELECT COUNT(*) AS n FROM ") + t)->integer("n");
  }
  return n;
}

// What a clean seed of one start holds.
const std::map<std::string, std::int64_t>& cleanSeedCounts() {
  // Built once, on a separate in-memory database, and then shared as the reference for every test.
  static const auto counts = [] {
    std::string error;
    auto db = devcloud::Db::open(":memory:", &error);
    devcloud::createSchema(*db);
    (void)devcloud::seedIfEmpty(*db, kNow, {kAdminPassword, kStaffPassword}, devcloud::kTestPasswordCost);
    return rowCounts(*db);
  }();
  return counts;
}

// Runs the seed by hand, step by step, while the server answers. The login must succeed before the
// data is written, and data routes must block behind the closed gate until it opens.
TEST(DevCloudBackgroundSeed, loginAnswersWhileTheSeedIsWrittenAndDataRoutesWaitForAllOfIt) {
  // No test-control routes are needed here, and the database starts unseeded.
  CloudFixture cloud(true, false);
  auto& config = cloud.services().config;
  ASSERT_TRUE(devcloud::beginSeed(cloud.db(), kNow));
  // Password hashes are computed in the background and stored per account through the callback.
  config.pendingPasswords->start(devcloud::seededAccounts({kAdminPassword, kStaffPassword}), devcloud::kTestPasswordCost,
                                 [&](const std::string& id, const std::string& hash) {
                                   devcloud::storeSeededHash(cloud.db(), id, hash);
                                 });
  config.seedGate->close();

  const std::string token = cloud.login("superadmin", kAdminPassword);
  EXPECT_NE(token, "") << "the login waited for the seed";
  auto orders = std::async(std::launch::async, [&] { return cloud.call("GET", "/api/v1/orders?status=ALL"); });
  auto malls = std::async(std::launch::async, [&] { return cloud.call("GET", "/api/v1/malls"); });
  // 300 ms without an answer is taken as waiting at the gate. The second future only needs to be
  // checked as still pending.
  EXPECT_EQ(orders.wait_for(300ms), std::future_status::timeout) << "orders were listed before the seed was whole";
  EXPECT_EQ(malls.wait_for(0ms), std::future_status::timeout);

  (void)devcloud::writeSeedData(cloud.db(), kNow, true);
  config.pendingPasswords->waitAll();
  devcloud::finishSeed(cloud.db(), kNow);
  config.seedGate->open();
  const Answer listed = orders.get();
  ASSERT_EQ(listed.status, 200);
  // The blocked listing must hold the whole seed, matching the reference count.
  EXPECT_EQ(static_cast<std::int64_t>(listed.json()["orders"].size()), cleanSeedCounts().at("orders"));
  EXPECT_EQ(malls.get().json()["malls"].size(), 7u);
  const nlohmann::json memo{{"order_id", listed.json()["orders"][0]["order_id"]}, {"memo", "seed test"}};
  // A session made while the gate was closed must still authorize writes once the gate opens.
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/memo-bulk", {{"rows", nlohmann::json::array({memo})}}, token).status, 200)
      << "the session of the login made before the seed was whole";
}

TEST(DevCloudBackgroundSeed, aFailedSeedAnswersItsWaitingRequestsWithAnError) {
  CloudFixture cloud(true, false);
  cloud.services().config.seedGate->close();
  auto orders = std::async(std::launch::async, [&] { return cloud.call("GET", "/api/v1/orders"); });
  EXPECT_EQ(orders.wait_for(100ms), std::future_status::timeout);
  // A failed gate answers the waiting request with 500, and so does every later request.
  cloud.services().config.seedGate->fail("disk full");
  EXPECT_EQ(orders.get().status, 500);
  EXPECT_EQ(cloud.call("GET", "/api/v1/malls").status, 500) << "and every later one";
}

// Fakes a crash part way through: the seed has begun, a session exists, and the claims are gone.
// The next seedIfEmpty must restore the reference row counts exactly, with no double rows and the
// stray session removed.
TEST(DevCloudBackgroundSeed, aSeedCutOffHalfWayIsWrittenAfreshAtTheNextStart) {
  std::string error;
  auto db = devcloud::Db::open(":memory:", &error);
  ASSERT_TRUE(db) << error;
  devcloud::createSchema(*db);
  // The first start: the accounts, a login's session, part of the data; then the process is gone.
  ASSERT_TRUE(devcloud::beginSeed(*db, kNow));
  db->run("INSERT INTO sessions VALUES ('digest', 'superadmin', 1, 2)");
  (void)devcloud::writeSeedData(*db, kNow, true);
  db->run("DELETE FROM claims");

  // The next start: the whole seed again, nothing of the first one twice.
  const auto seeded = devcloud::seedIfEmpty(*db, kNow + 60, {"adm-2", "staff-2"}, devcloud::kTestPasswordCost);
  ASSERT_TRUE(seeded);
  auto expected = cleanSeedCounts();
  EXPECT_EQ(rowCounts(*db), expected);
  EXPECT_EQ(seeded->orders, expected.at("orders"));
  const auto hash = db->queryOne("SELECT password_hash FROM users WHERE user_id = 'superadmin'");
  EXPECT_TRUE(devcloud::verifyPassword("adm-2", hash->text("password_hash"))) << "the new start's passwords hold";
  // After a finished seed, beginSeed refuses to start again.
  EXPECT_FALSE(devcloud::beginSeed(*db, kNow + 120)) << "a whole seed is left alone";
}

// The plan {true, 40, true} is expected to produce a fresh report, 40 bulk orders and a hostile
// set of 2 products. The gate must be open and every account hashed once the seed object is
// destroyed.
TEST(DevCloudBackgroundSeed, runsThePlanAndOpensTheGateWithTheReport) {
  std::string error;
  auto db = devcloud::Db::open(":memory:", &error);
  ASSERT_TRUE(db) << error;
  devcloud::createSchema(*db);
  ASSERT_TRUE(devcloud::beginSeed(*db, kNow));
  devcloud::PendingPasswords hashes;
  hashes.start(devcloud::seededAccounts({kAdminPassword, kStaffPassword}), devcloud::kTestPasswordCost,
               [&](const std::string& id, const std::string& hash) { devcloud::storeSeededHash(*db, id, hash); });
  devcloud::SeedGate gate;
  std::promise<devcloud::SeedReport> reported;
  {
    // The inner block destroys the seed object before the checks below, which then expect all of
    // its work to be done.
    devcloud::BackgroundSeed seed(
        *db, kNow, {true, 40, true}, hashes, gate, [&](const devcloud::SeedReport& r) { reported.set_value(r); },
        [&](const std::string& reason) { ADD_FAILURE() << reason; });
  }
  EXPECT_TRUE(gate.isOpen());
  const auto report = reported.get_future().get();
  ASSERT_TRUE(report.fresh && report.bulk && report.hostile);
  EXPECT_EQ(report.fresh->orders, cleanSeedCounts().at("orders"));
  EXPECT_EQ(report.bulk->orders, 40);
  EXPECT_EQ(report.hostile->products, 2);
  EXPECT_TRUE(db->queryOne("SELECT 1 FROM meta WHERE key = 'seeded_at'"));
  EXPECT_FALSE(db->queryOne("SELECT 1 FROM users WHERE password_hash IS NULL")) << "every account has its hash";
}

// A 3000-order bulk write runs on another thread. A login must be answered while that write is
// still going.
TEST(DevCloudBackgroundSeed, aLoginIsNotStarvedByALongSeedWrite) {
  CloudFixture cloud;
  std::atomic<bool> writing{true};
  auto bulk = std::async(std::launch::async, [&] {
    const auto sum = devcloud::seedBulkOrders(cloud.db(), kNow, 3000, true);
    writing = false;
    return sum;
  });
  // The short sleep lets the bulk write start; the assertion makes sure it has not already
  // finished.
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(writing) << "the write ended too soon to tell";
  EXPECT_NE(cloud.login("superadmin", kAdminPassword), "");
  EXPECT_TRUE(writing) << "the login was answered only after the whole write";
  EXPECT_EQ(bulk.get().orders, 3000);
  // Bulk orders are added only once, so the second call reports 0.
  EXPECT_EQ(devcloud::seedBulkOrders(cloud.db(), kNow, 3000, true).orders, 0) << "a second call adds nothing";
}

}  // namespace
}  // namespace devcloud_test
