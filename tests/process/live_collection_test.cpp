// `make run`'s development set-up end to end: the cloud stand-in, the marketplace stand-in and the
// product; the stand-in's keys stored through the local route by the script `make run` uses; one
// cycle collects the stand-in's new orders through signed calls, and the cloud keeps each once.
#if defined(BRIMVAULT_DEVCLOUD_EXE) && defined(BRIMVAULT_MARKETPLACES_EXE)

#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process_harness.h"
#include "process/worker_calls.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;
using testing_support::getJson;

namespace {

constexpr unsigned short kPort = 18583;
constexpr unsigned short kCloudPort = 18600;
constexpr unsigned short kMarketsPort = 18620;

// The order number the collector hands over for a stand-in line: one per order line.
std::string cloudOrderId(const nlohmann::json& line) {
  const std::string marketplace = line["marketplace"];
  if (marketplace == "NAVER_SMARTSTORE") return line["line_id"];
  return line["order_id"].get<std::string>() + "-" + line["line_id"].get<std::string>();
}

// Lines waiting to be collected as new: paid, not yet confirmed, something left to ship.
bool newLine(const nlohmann::json& line) {
  static const std::set<std::string> fresh{"ACCEPT", "PAYED", "COMPLETE"};
  return fresh.count(line["status"].get<std::string>()) > 0 &&
         line["qty"].get<int>() - line["cancel_count"].get<int>() > 0;
}

}  // namespace

TEST(LiveCollection, theDevelopmentSetUpCollectsTheStandInsOrdersIntoTheCloudOnce) {
  ScratchDir dir;
  const std::map<std::string, std::string> env{{"TMPDIR", dir.path()}, {"HOME", dir.path()}};
  ProductProcess cloud(BRIMVAULT_DEVCLOUD_EXE, {"--db", ":memory:", "--test-control", "--quiet"}, env);
  const std::string marketsDb = dir.file("marketplaces.db");
  ProductProcess markets(BRIMVAULT_MARKETPLACES_EXE, {"--db", marketsDb, "--quiet", "--seed", "17"}, env);
  ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 30s));
  ASSERT_TRUE(testing_support::waitForPort(kMarketsPort, 30s));
  ProductProcess product(BRIMVAULT_EXE, {{"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}});
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));

  const std::string store = std::string("bash '") + BRIMVAULT_SOURCE_DIR + "/scripts/store-marketplace-keys.sh' '" +
                            BRIMVAULT_MARKETPLACES_EXE + "' --db '" + marketsDb + "' > '" + dir.file("store.out") +
                            "' 2>&1";
  ASSERT_EQ(std::system(store.c_str()), 0) << testing_support::readWholeFile(dir.file("store.out"));
  EXPECT_EQ(testing_support::readWholeFile(dir.file("store.out")), "stored marketplace keys for 3 accounts\n");

  const auto status = testing_support::runCycle(30s);
  ASSERT_TRUE(status.is_object()) << "no cycle ended";
  EXPECT_EQ(status["last_error"], "");
  std::map<std::string, nlohmann::json> live;
  for (const auto& r : status["last_cycle_malls"]) {
    if (r["live"] == true) live[r["m_name"]] = r;
  }
  ASSERT_EQ(live.size(), 3u) << status["last_cycle_malls"].dump();
  for (const auto& [name, r] : live) {
    EXPECT_TRUE(r["fetch_ok"].get<bool>()) << name << ": " << r.dump();
    EXPECT_GT(r["orders"].get<int>(), 0) << name;
  }

  // Every new line of the stand-in's live accounts is in the cloud, once, under its account.
  std::map<std::string, std::string> expected;  // order id -> account
  const auto standInOrders = getJson(kMarketsPort, "/__marketplaces/orders");
  for (const auto& line : standInOrders["orders"]) {
    if (newLine(line)) expected[cloudOrderId(line)] = line["m_name"];
  }
  ASSERT_FALSE(expected.empty());
  std::map<std::string, int> kept;
  const auto cloudOrders = getJson(kCloudPort, "/api/v1/orders?status=ALL");
  for (const auto& o : cloudOrders["orders"]) {
    if (live.count(o["mall_name"].get<std::string>())) ++kept[o["order_id"].get<std::string>()];
  }
  for (const auto& [id, account] : expected) EXPECT_EQ(kept[id], 1) << account << " order " << id;
  EXPECT_EQ(kept.size(), expected.size());

  // The marketplaces saw signed calls from every live account; no secret left the key store.
  const auto received = getJson(kMarketsPort, "/__marketplaces/received");
  std::set<std::string> called;
  for (const auto& c : received["calls"]) {
    if (c["status"] == 200) called.insert(c["marketplace"].get<std::string>());
  }
  EXPECT_EQ(called, (std::set<std::string>{"COUPANG", "NAVER_SMARTSTORE", "11ST"}));
  const auto accounts = nlohmann::json::parse(
      [&] {
        const std::string cmd = std::string("'") + BRIMVAULT_MARKETPLACES_EXE + "' --db '" + marketsDb +
                                "' --print-accounts > '" + dir.file("accounts.json") + "'";
        (void)std::system(cmd.c_str());
        return testing_support::readWholeFile(dir.file("accounts.json"));
      }(),
      nullptr, false);
  ASSERT_TRUE(accounts.is_array());
  std::string everything = testing_support::readWholeFile(dir.file("brimvault_client_debug.log")) + status.dump() +
                           getJson(kPort, "/api/local/mall-keys").dump() +
                           getJson(kCloudPort, "/__devcloud/received").dump() +
                           testing_support::readWholeFile(dir.file("appdata/Brimvault/workstation_erp_state.json"));
  for (const auto& a : accounts) {
    for (const char* secret : {"secret_key", "access_key", "client_secret", "api_key"}) {
      if (!a.contains(secret)) continue;
      EXPECT_EQ(everything.find(a[secret].get<std::string>()), std::string::npos) << a["m_name"] << " " << secret;
    }
  }
}

#endif  // BRIMVAULT_DEVCLOUD_EXE && BRIMVAULT_MARKETPLACES_EXE
