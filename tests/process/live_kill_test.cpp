// Live collection through everything that goes wrong on an office PC: the product killed with
// SIGKILL at random points of collection and hand-over, the cloud refusing hand-overs for three
// cycles, marketplaces answering 429 in bursts. Whatever happened, every new order of the
// marketplace stand-in ends up in the cloud stand-in exactly once; in live mode, where a cycle also
// confirms what the cloud took, every one of them ends up confirmed at its marketplace too.
#if defined(BRIMVAULT_DEVCLOUD_EXE) && defined(BRIMVAULT_MARKETPLACES_EXE)

#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process_harness.h"
#include "process/stand_ins.h"
#include "process/worker_calls.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;
using testing_support::getJson;
using testing_support::cloudOrderId;
using testing_support::newLine;
using testing_support::kCloudPort;
using testing_support::kMarketsPort;
using testing_support::workerStatus;

namespace {

constexpr unsigned short kPort = 18583;
const char* const kMarketplaces[] = {"COUPANG", "NAVER_SMARTSTORE", "11ST"};

bool post(unsigned short port, const std::string& path, const nlohmann::json& body) {
  auto a = testing_support::request(port, "POST", path, {"Content-Type: application/json"}, body.dump());
  return a && a->status == 200;
}

bool newOrdersOnEveryAccount() {
  for (const char* m : kMarketplaces) {
    if (!post(kMarketsPort, "/__marketplaces/orders", {{"marketplace", m}, {"count", 2}})) return false;
  }
  return true;
}

// Both stand-ins and the product, with the stand-in's keys stored as `make run` stores them.
struct LiveSite {
  explicit LiveSite(std::vector<std::string> marketArgs)
      : env{{"TMPDIR", dir.path()}, {"HOME", dir.path()}},
        productEnv{{"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}},
        marketsDb(dir.file("marketplaces.db")),
        cloud(BRIMVAULT_DEVCLOUD_EXE, {"--db", ":memory:", "--test-control", "--quiet"}, env),
        markets(BRIMVAULT_MARKETPLACES_EXE, withDb(std::move(marketArgs), marketsDb), env) {}

  static std::vector<std::string> withDb(std::vector<std::string> args, const std::string& db) {
    args.insert(args.begin(), {"--db", db, "--quiet"});
    return args;
  }
  ::testing::AssertionResult start() {
    if (!testing_support::waitForPort(kCloudPort, 30s) || !testing_support::waitForPort(kMarketsPort, 30s)) {
      return ::testing::AssertionFailure() << "a stand-in did not start";
    }
    if (!restart()) return ::testing::AssertionFailure() << "the product did not start";
    return testing_support::storeKeys(dir, marketsDb);
  }
  bool restart() {
    product.reset();
    product.emplace(BRIMVAULT_EXE, productEnv);
    return testing_support::waitForPort(kPort, 15s);
  }

  ScratchDir dir;
  std::map<std::string, std::string> env, productEnv;
  std::string marketsDb;
  ProductProcess cloud, markets;
  std::optional<ProductProcess> product;
};

// Kills the product at a random moment of a cycle it was just asked for, the cloud's hand-over and
// the marketplaces slowed down, and starts it again. True when the kill landed inside the cycle.
bool killDuringACycle(LiveSite& site, std::mt19937& random) {
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  EXPECT_TRUE(post(kCloudPort, "/__devcloud/faults",
                   {{"method", "POST"}, {"path", "/api/v1/orders"}, {"delay_ms", pick(50, 400)}, {"times", 2}}));
  EXPECT_TRUE(post(kMarketsPort, "/__marketplaces/faults",
                   {{"marketplace", "*"}, {"kind", "delay"}, {"delay_ms", pick(0, 300)}, {"count", 3}}));
  EXPECT_TRUE(testing_support::request(kPort, "POST", "/api/local/worker/trigger"));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline && workerStatus()["state"] != "RUNNING") {
    std::this_thread::sleep_for(2ms);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 900)));
  const bool inside = workerStatus()["state"] == "RUNNING";
  site.product->kill(SIGKILL);
  EXPECT_NE(site.product->waitExit(5s), -1);
  std::this_thread::sleep_for(500ms);  // a hand-over the cloud still held lands now or never
  EXPECT_TRUE(testing_support::request(kCloudPort, "DELETE", "/__devcloud/faults"));
  EXPECT_TRUE(testing_support::request(kMarketsPort, "DELETE", "/__marketplaces/faults"));
  EXPECT_TRUE(site.restart());
  return inside;
}

// Clean cycles until nothing waits any more; the last status.
nlohmann::json cyclesUntilSettled(int most) {
  nlohmann::json status;
  for (int cycle = 0; cycle < most; ++cycle) {
    status = testing_support::runCycle(60s);
    if (!status.is_object()) return status;
    bool allFetched = true;
    for (const auto& r : status["last_cycle_malls"]) allFetched = allFetched && (r["live"] != true || r["fetch_ok"] == true);
    if (status["last_error"] == "" && status["pending_orders"] == 0 && allFetched) break;
  }
  return status;
}

std::set<std::string> liveAccounts(const nlohmann::json& status) {
  std::set<std::string> live;
  for (const auto& r : status["last_cycle_malls"]) {
    if (r["live"] == true) live.insert(r["m_name"].get<std::string>());
  }
  return live;
}

// Every expected order (order id -> account) is in the cloud once, and the cloud holds no other
// order of these accounts.
void expectInTheCloudOnce(const std::map<std::string, std::string>& expected, const std::set<std::string>& live) {
  std::map<std::string, int> kept;
  const auto cloudOrders = getJson(kCloudPort, "/api/v1/orders?status=ALL");
  for (const auto& o : cloudOrders["orders"]) {
    if (live.count(o["mall_name"].get<std::string>())) ++kept[o["order_id"].get<std::string>()];
  }
  for (const auto& [id, account] : expected) EXPECT_EQ(kept[id], 1) << account << " order " << id;
  for (const auto& [id, n] : kept) EXPECT_TRUE(expected.count(id)) << "the cloud holds " << id << ", the marketplace has no such new order";
}

}  // namespace

TEST(LiveKill, everyMarketplaceOrderReachesTheCloudOnceThroughKillsRefusalsAndBursts) {
  constexpr int kKills = 6;
  LiveSite site({"--seed", "23"});
  ASSERT_TRUE(site.start());

  // Kills at random points of a cycle, which the cloud and the marketplaces slow down.
  std::mt19937 random(20261217);
  int killedRunning = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_TRUE(newOrdersOnEveryAccount());
    killedRunning += killDuringACycle(site, random) ? 1 : 0;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
  EXPECT_GT(killedRunning, 0) << "no kill landed inside a cycle";

  // The cloud refuses every hand-over for three cycles: the orders wait on the PC, and the status
  // says how many.
  ASSERT_TRUE(post(kCloudPort, "/__devcloud/faults", {{"method", "POST"}, {"path", "/api/v1/orders"}, {"status", 503}}));
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_TRUE(newOrdersOnEveryAccount());
    const auto status = testing_support::runCycle(60s);
    ASSERT_TRUE(status.is_object()) << "refused cycle " << cycle << " did not end";
    EXPECT_NE(status["last_error"], "") << cycle;
    EXPECT_GT(status["pending_orders"].get<int>(), 0) << cycle;
  }
  ASSERT_TRUE(testing_support::request(kCloudPort, "DELETE", "/__devcloud/faults"));

  // Bursts of 429 from every marketplace.
  ASSERT_TRUE(newOrdersOnEveryAccount());
  ASSERT_TRUE(post(kMarketsPort, "/__marketplaces/faults", {{"marketplace", "*"}, {"kind", "burst429"}, {"count", 4}}));
  ASSERT_TRUE(testing_support::runCycle(60s).is_object());
  ASSERT_TRUE(testing_support::request(kMarketsPort, "DELETE", "/__marketplaces/faults"));

  const auto status = cyclesUntilSettled(4);
  ASSERT_TRUE(status.is_object());
  EXPECT_EQ(status["last_error"], "");
  EXPECT_EQ(status["pending_orders"], 0);
  const auto live = liveAccounts(status);
  ASSERT_EQ(live.size(), 3u);
  std::map<std::string, std::string> expected;  // order id -> account
  const auto standIn = getJson(kMarketsPort, "/__marketplaces/orders");
  for (const auto& line : standIn["orders"]) {
    if (newLine(line) && live.count(line["m_name"].get<std::string>())) expected[cloudOrderId(line)] = line["m_name"];
  }
  expectInTheCloudOnce(expected, live);
  std::cout << "kills: " << kKills << " (inside a running cycle: " << killedRunning << "), marketplace orders: "
            << expected.size() << "\n";
}

// In live mode a cycle also confirms at the marketplaces what the cloud took. Kills at any point of
// that (before the hand-over, between the hand-over and the confirmation, during it) lose no order
// and leave none unconfirmed: the confirmations wait on the PC and go with the next cycle.
TEST(LiveKill, inLiveModeEveryOrderReachesTheCloudOnceAndEndsConfirmedThroughKills) {
  constexpr int kKills = 5;
  // Few orders: every 11st line is confirmed by a call of its own.
  LiveSite site({"--seed", "31", "--orders-per-account", "4"});
  ASSERT_TRUE(site.start());
  // Every start is in test mode: live mode is asked for again after each restart, as staff do.
  auto goLive = [] {
    return testing_support::request(kPort, "POST", "/api/local/worker/mode", {"Content-Type: application/json"},
                                    R"({"mode":"PROD"})")
        .has_value();
  };
  ASSERT_TRUE(goLive());
  // Every line that was ever new, seen before any cycle could confirm it: id -> account.
  std::map<std::string, std::string> everNew;
  auto noteNewLines = [&] {
    const auto standIn = getJson(kMarketsPort, "/__marketplaces/orders");
    for (const auto& line : standIn["orders"]) {
      if (newLine(line)) everNew[cloudOrderId(line)] = line["m_name"];
    }
  };
  noteNewLines();

  std::mt19937 random(20261218);
  int killedRunning = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_TRUE(newOrdersOnEveryAccount());
    noteNewLines();
    killedRunning += killDuringACycle(site, random) ? 1 : 0;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(goLive());
    ASSERT_EQ(workerStatus()["mode"], "PROD");
  }
  EXPECT_GT(killedRunning, 0) << "no kill landed inside a cycle";

  const auto status = cyclesUntilSettled(5);
  ASSERT_TRUE(status.is_object());
  EXPECT_EQ(status["last_error"], "");
  EXPECT_EQ(status["pending_orders"], 0);
  const auto live = liveAccounts(status);
  ASSERT_EQ(live.size(), 3u);
  expectInTheCloudOnce(everNew, live);
  // None of them is still waiting for its seller at the marketplace.
  const auto standIn = getJson(kMarketsPort, "/__marketplaces/orders");
  for (const auto& line : standIn["orders"]) {
    if (everNew.count(cloudOrderId(line))) {
      EXPECT_FALSE(newLine(line)) << cloudOrderId(line) << " is still new at its marketplace";
    }
  }
  std::cout << "live-mode kills: " << kKills << " (inside a running cycle: " << killedRunning
            << "), marketplace orders: " << everNew.size() << "\n";
}

#endif  // BRIMVAULT_DEVCLOUD_EXE && BRIMVAULT_MARKETPLACES_EXE
