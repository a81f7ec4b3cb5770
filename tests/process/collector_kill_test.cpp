// The product killed with SIGKILL in the middle of a collection cycle, against the development
// cloud: started again, it collects again, and the cloud keeps every collected order once.
#ifdef BRIMVAULT_DEVCLOUD_EXE

#include <signal.h>

#include <iostream>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process_harness.h"
#include "process/worker_calls.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;
using testing_support::cyclesEnded;
using testing_support::getJson;
using testing_support::workerStatus;

namespace {

constexpr unsigned short kPort = 18583;
constexpr unsigned short kCloudPort = 18600;

bool plantDelay(const std::string& method, const std::string& path, int delayMs) {
  const nlohmann::json fault{{"method", method}, {"path", path}, {"delay_ms", delayMs}, {"times", 1}};
  auto a = testing_support::request(kCloudPort, "POST", "/__devcloud/faults", {"Content-Type: application/json"},
                                    fault.dump());
  return a && a->status == 200;
}

bool collected(const std::string& id) {
  return id.find("-CP-") != std::string::npos || id.find("-NV-") != std::string::npos;
}

}  // namespace

TEST(CollectorKill, killedInTheMiddleOfACycleItCollectsAgainWithoutDuplicateOrders) {
  constexpr int kKills = 8;
  ScratchDir dir;
  ProductProcess cloud(BRIMVAULT_DEVCLOUD_EXE, {"--db", ":memory:", "--test-control", "--quiet"},
                       {{"TMPDIR", dir.path()}, {"HOME", dir.path()}});
  ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 30s));
  const std::map<std::string, std::string> productEnv{
      {"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}};

  std::mt19937 random(20261216);
  std::int64_t handedOver = 0;  // orders the product reported as handed over in its clean cycles
  int killedRunning = 0;
  for (int kill = 0; kill <= kKills; ++kill) {
    ProductProcess product(BRIMVAULT_EXE, productEnv);
    ASSERT_TRUE(testing_support::waitForPort(kPort, 15s)) << "start " << kill;
    // Started again after a kill, it runs a whole cycle and hands its orders over.
    const auto clean = testing_support::runCycle(20s);
    ASSERT_TRUE(clean.is_object()) << "start " << kill << ": no cycle ended";
    EXPECT_EQ(clean["last_error"], "") << "start " << kill << ": " << clean.dump();
    handedOver += clean["orders_count"].get<std::int64_t>();
    if (kill == kKills) break;

    // The next cycle is slowed at the account list or the hand-over, and killed somewhere in it.
    ASSERT_TRUE(plantDelay("GET", "/api/v1/malls", std::uniform_int_distribution<int>(0, 200)(random)));
    ASSERT_TRUE(plantDelay("POST", "/api/v1/orders", std::uniform_int_distribution<int>(50, 500)(random)));
    const int before = cyclesEnded(workerStatus());
    ASSERT_TRUE(testing_support::request(kPort, "POST", "/api/local/worker/trigger"));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline && workerStatus()["state"] != "RUNNING") {
      std::this_thread::sleep_for(2ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 500)(random)));
    const auto last = workerStatus();
    killedRunning += last["state"] == "RUNNING" && cyclesEnded(last) == before ? 1 : 0;
    product.kill(SIGKILL);
    ASSERT_NE(product.waitExit(5s), -1);
    // A hand-over the cloud was still holding back lands now or never; clear what was not used.
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(testing_support::request(kCloudPort, "DELETE", "/__devcloud/faults"));
  }
  EXPECT_GT(killedRunning, 0) << "no kill landed inside a cycle";

  // Every order of every hand-over the cloud received is listed, once; each was inserted once.
  const auto orders = getJson(kCloudPort, "/api/v1/orders?status=ALL")["orders"];
  std::map<std::string, int> listed;
  std::map<std::string, int> mallOrderIds;
  for (const auto& o : orders) {
    const std::string id = o["order_id"];
    ++listed[id];
    ++mallOrderIds[o["mall_name"].get<std::string>() + "|" + o["mall_order_id"].get<std::string>()];
    if (collected(id)) {
      EXPECT_EQ(o["order_status"], "TEST_COLLECTED") << id;
    }
  }
  for (const auto& [id, n] : listed) EXPECT_EQ(n, 1) << "order " << id << " listed " << n << " times";
  for (const auto& [key, n] : mallOrderIds) EXPECT_EQ(n, 1) << "mall order " << key << " kept " << n << " times";

  const auto posts = getJson(kCloudPort, "/__devcloud/received")["order_posts"];
  std::int64_t inserted = 0;
  std::int64_t sent = 0;
  for (const auto& p : posts) {
    EXPECT_EQ(p["inserted"].get<std::int64_t>() + p["duplicates"].get<std::int64_t>(),
              static_cast<std::int64_t>(p["body"]["orders"].size()));
    inserted += p["inserted"].get<std::int64_t>();
    for (const auto& o : p["body"]["orders"]) {
      ++sent;
      EXPECT_EQ(listed.count(o["order_id"].get<std::string>()), 1u) << o["order_id"] << " was sent and is not listed";
    }
  }
  std::int64_t collectedListed = 0;
  for (const auto& [id, n] : listed) collectedListed += collected(id) ? 1 : 0;
  EXPECT_EQ(inserted, collectedListed);
  EXPECT_GE(sent, handedOver);
  EXPECT_GT(handedOver, 0) << "no clean cycle collected an order";
  std::cout << "kills: " << kKills << " (inside a running cycle: " << killedRunning << "), hand-overs received: "
            << posts.size() << ", orders sent: " << sent << ", kept: " << collectedListed << "\n";
}

#endif  // BRIMVAULT_DEVCLOUD_EXE
