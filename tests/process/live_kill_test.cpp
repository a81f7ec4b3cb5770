// Live collection through everything that goes wrong on an office PC: the product killed with
// SIGKILL at random points of collection and hand-over, the cloud refusing hand-overs for three
// cycles, marketplaces answering 429 in bursts. Whatever happened, every new order of the
// marketplace stand-in ends up in the cloud stand-in exactly once.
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

}  // namespace

TEST(LiveKill, everyMarketplaceOrderReachesTheCloudOnceThroughKillsRefusalsAndBursts) {
  constexpr int kKills = 6;
  ScratchDir dir;
  const std::map<std::string, std::string> env{{"TMPDIR", dir.path()}, {"HOME", dir.path()}};
  ProductProcess cloud(BRIMVAULT_DEVCLOUD_EXE, {"--db", ":memory:", "--test-control", "--quiet"}, env);
  const std::string marketsDb = dir.file("marketplaces.db");
  ProductProcess markets(BRIMVAULT_MARKETPLACES_EXE, {"--db", marketsDb, "--quiet", "--seed", "23"}, env);
  ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 30s));
  ASSERT_TRUE(testing_support::waitForPort(kMarketsPort, 30s));
  const std::map<std::string, std::string> productEnv{
      {"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}};
  std::optional<ProductProcess> product;
  product.emplace(BRIMVAULT_EXE, productEnv);
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  ASSERT_TRUE(testing_support::storeKeys(dir, marketsDb));

  // Kills at random points of a cycle, which the cloud and the marketplaces slow down.
  std::mt19937 random(20261217);
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  int killedRunning = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_TRUE(newOrdersOnEveryAccount());
    ASSERT_TRUE(post(kCloudPort, "/__devcloud/faults",
                     {{"method", "POST"}, {"path", "/api/v1/orders"}, {"delay_ms", pick(50, 400)}, {"times", 2}}));
    ASSERT_TRUE(post(kMarketsPort, "/__marketplaces/faults",
                     {{"marketplace", "*"}, {"kind", "delay"}, {"delay_ms", pick(0, 300)}, {"count", 3}}));
    ASSERT_TRUE(testing_support::request(kPort, "POST", "/api/local/worker/trigger"));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline && workerStatus()["state"] != "RUNNING") {
      std::this_thread::sleep_for(2ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 900)));
    killedRunning += workerStatus()["state"] == "RUNNING" ? 1 : 0;
    product->kill(SIGKILL);
    ASSERT_NE(product->waitExit(5s), -1);
    std::this_thread::sleep_for(500ms);  // a hand-over the cloud still held lands now or never
    ASSERT_TRUE(testing_support::request(kCloudPort, "DELETE", "/__devcloud/faults"));
    ASSERT_TRUE(testing_support::request(kMarketsPort, "DELETE", "/__marketplaces/faults"));
    product.reset();
    product.emplace(BRIMVAULT_EXE, productEnv);
    ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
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

  // Clean cycles until nothing waits any more.
  nlohmann::json status;
  for (int cycle = 0; cycle < 4; ++cycle) {
    status = testing_support::runCycle(60s);
    ASSERT_TRUE(status.is_object());
    bool allFetched = true;
    for (const auto& r : status["last_cycle_malls"]) allFetched = allFetched && (r["live"] != true || r["fetch_ok"] == true);
    if (status["last_error"] == "" && status["pending_orders"] == 0 && allFetched) break;
  }
  EXPECT_EQ(status["last_error"], "");
  EXPECT_EQ(status["pending_orders"], 0);

  std::set<std::string> live;
  for (const auto& r : status["last_cycle_malls"]) {
    if (r["live"] == true) live.insert(r["m_name"].get<std::string>());
  }
  ASSERT_EQ(live.size(), 3u);
  std::map<std::string, std::string> expected;  // order id -> account
  const auto standIn = getJson(kMarketsPort, "/__marketplaces/orders");
  for (const auto& line : standIn["orders"]) {
    if (newLine(line) && live.count(line["m_name"].get<std::string>())) expected[cloudOrderId(line)] = line["m_name"];
  }
  std::map<std::string, int> kept;
  const auto cloudOrders = getJson(kCloudPort, "/api/v1/orders?status=ALL");
  for (const auto& o : cloudOrders["orders"]) {
    if (live.count(o["mall_name"].get<std::string>())) ++kept[o["order_id"].get<std::string>()];
  }
  for (const auto& [id, account] : expected) EXPECT_EQ(kept[id], 1) << account << " order " << id;
  for (const auto& [id, n] : kept) EXPECT_TRUE(expected.count(id)) << "the cloud holds " << id << ", the marketplace has no such new order";
  std::cout << "kills: " << kKills << " (inside a running cycle: " << killedRunning << "), marketplace orders: "
            << expected.size() << ", kept in the cloud: " << kept.size() << "\n";
}

#endif  // BRIMVAULT_DEVCLOUD_EXE && BRIMVAULT_MARKETPLACES_EXE
