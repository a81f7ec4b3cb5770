// `make run`'s development set-up end to end: the cloud stand-in, the marketplace stand-in and the
// product; the stand-in's keys stored through the local route by the script `make run` uses; one
// cycle collects the stand-in's new orders through signed calls, and the cloud keeps each once. The
// product killed after a cycle cut short at Coupang starts again from each account's cursor.
#if defined(BRIMVAULT_DEVCLOUD_EXE) && defined(BRIMVAULT_MARKETPLACES_EXE)

#include <signal.h>

#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mall/live/eleven_street_adapter.h"
#include "mall/live/naver_adapter.h"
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
using testing_support::storeKeys;
using testing_support::kCloudPort;
using testing_support::kMarketsPort;

namespace {

constexpr unsigned short kPort = 18583;

// The stand-in's lines (all, or only those still new there): order id -> account.
std::map<std::string, std::string> standInLines(bool onlyNew = true) {
  std::map<std::string, std::string> expected;
  const auto standIn = getJson(kMarketsPort, "/__marketplaces/orders");
  for (const auto& line : standIn["orders"]) {
    if (!onlyNew || newLine(line)) expected[cloudOrderId(line)] = line["m_name"];
  }
  return expected;
}

// How many times the cloud keeps each order of these accounts.
std::map<std::string, int> cloudCopies(const std::set<std::string>& accounts) {
  std::map<std::string, int> kept;
  const auto cloud = getJson(kCloudPort, "/api/v1/orders?status=ALL");
  for (const auto& o : cloud["orders"]) {
    if (accounts.count(o["mall_name"].get<std::string>())) ++kept[o["order_id"].get<std::string>()];
  }
  return kept;
}

// The stand-in's received calls of one marketplace whose path contains `part`, in order.
std::vector<nlohmann::json> callsTo(const std::string& marketplace, const std::string& part) {
  std::vector<nlohmann::json> out;
  const auto received = getJson(kMarketsPort, "/__marketplaces/received");
  for (const auto& c : received["calls"]) {
    if (c["marketplace"] == marketplace && c["path"].get<std::string>().find(part) != std::string::npos) out.push_back(c);
  }
  return out;
}

// A query parameter's value as sent (still encoded).
std::string queryValue(const std::string& query, const std::string& name) {
  const auto at = ("&" + query).find("&" + name + "=");
  if (at == std::string::npos) return "";
  const auto start = at + name.size() + 1;
  const auto end = query.find('&', start);
  return query.substr(start, end == std::string::npos ? std::string::npos : end - start);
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

  ASSERT_TRUE(storeKeys(dir, marketsDb));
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
  std::set<std::string> liveNames;
  for (const auto& [name, r] : live) liveNames.insert(name);
  const auto expected = standInLines();
  ASSERT_FALSE(expected.empty());
  auto kept = cloudCopies(liveNames);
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

TEST(LiveCollection, killedAfterACutFetchItStartsAgainFromEachAccountsCursor) {
  ScratchDir dir;
  const std::map<std::string, std::string> env{{"TMPDIR", dir.path()}, {"HOME", dir.path()}};
  const std::map<std::string, std::string> productEnv{
      {"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}};
  ProductProcess cloud(BRIMVAULT_DEVCLOUD_EXE, {"--db", ":memory:", "--test-control", "--quiet"}, env);
  const std::string marketsDb = dir.file("marketplaces.db");
  ProductProcess markets(BRIMVAULT_MARKETPLACES_EXE, {"--db", marketsDb, "--quiet", "--seed", "17"}, env);
  ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 30s));
  ASSERT_TRUE(testing_support::waitForPort(kMarketsPort, 30s));
  const std::string cursorFile = dir.file("appdata/Brimvault/collect_cursors.json");

  mall::TimePoint firstRun{};
  {
    ProductProcess product(BRIMVAULT_EXE, productEnv);
    ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
    // The start's own cycle ends before the keys are there, so the cycle below is the first live one.
    const auto startDeadline = std::chrono::steady_clock::now() + 15s;
    while (testing_support::cyclesEnded(testing_support::workerStatus()) < 1 &&
           std::chrono::steady_clock::now() < startDeadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(storeKeys(dir, marketsDb));
    // Coupang's second page takes longer than the account's 5 s: the fetch stops after page 1.
    const nlohmann::json slow{{"marketplace", "COUPANG"}, {"kind", "delay"}, {"delay_ms", 3000}, {"count", 2}};
    const auto planted = testing_support::request(kMarketsPort, "POST", "/__marketplaces/faults",
                                                  {"Content-Type: application/json"}, slow.dump());
    ASSERT_TRUE(planted && planted->status == 200);
    firstRun = std::chrono::system_clock::now();
    ASSERT_TRUE(testing_support::runCycle(30s).is_object()) << "no cycle ended";
    product.kill(SIGKILL);
    (void)product.waitExit(10s);
  }
  const auto cursors = nlohmann::json::parse(testing_support::readWholeFile(cursorFile), nullptr, false);
  ASSERT_TRUE(cursors.is_object()) << testing_support::readWholeFile(cursorFile);
  std::string coupangToken;
  for (const auto& [account, c] : cursors["accounts"].items()) {
    if (account.starts_with("COUPANG:") && c.contains("unfinished")) coupangToken = c["unfinished"]["token"];
  }
  ASSERT_FALSE(coupangToken.empty()) << "the Coupang fetch was not cut mid-paging: " << cursors.dump();

  // Orders paid while the product was not running; then it starts again. (Not at 11st: its windows
  // end at the last whole minute, so an order of this minute waits for the next cycle.)
  for (const char* marketplace : {"COUPANG", "NAVER_SMARTSTORE"}) {
    const nlohmann::json add{{"marketplace", marketplace}, {"count", 2}};
    const auto added = testing_support::request(kMarketsPort, "POST", "/__marketplaces/orders",
                                                {"Content-Type: application/json"}, add.dump());
    ASSERT_TRUE(added && added->status == 200) << marketplace;
  }
  ASSERT_TRUE(testing_support::request(kMarketsPort, "DELETE", "/__marketplaces/received"));
  ProductProcess product(BRIMVAULT_EXE, productEnv);
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  const auto status = testing_support::runCycle(30s);
  ASSERT_TRUE(status.is_object()) << "no cycle ended";

  // The first call of each marketplace after the start asks from the cursor: Coupang page 2 of the
  // cut window; Naver and 11st from where the first run ended less the overlap, not a day back.
  const auto coupang = callsTo("COUPANG", "/ordersheets");
  ASSERT_FALSE(coupang.empty());
  EXPECT_EQ(queryValue(coupang[0]["query"], "nextToken"), coupangToken) << coupang[0].dump();
  const auto naver = callsTo("NAVER_SMARTSTORE", "/last-changed-statuses");
  ASSERT_FALSE(naver.empty());
  const std::string naverFrom = queryValue(naver[0]["query"], "lastChangedFrom");
  EXPECT_GE(naverFrom, mall::live::naverQueryTime(firstRun - 11min)) << naver[0].dump();
  EXPECT_LE(naverFrom, mall::live::naverQueryTime(firstRun)) << naver[0].dump();
  const auto eleven = callsTo("11ST", "/ordservices/complete/");
  ASSERT_FALSE(eleven.empty());
  const std::string elevenPath = eleven[0]["path"];
  const std::string elevenFrom = elevenPath.substr(std::string("/rest/ordservices/complete/").size(), 12);
  EXPECT_GE(elevenFrom, mall::live::elevenStreetPathTime(firstRun - 11min)) << elevenPath;
  EXPECT_LE(elevenFrom, mall::live::elevenStreetPathTime(firstRun)) << elevenPath;

  // Every new line of the stand-in, those paid while the product was down included, is in the
  // cloud once; no line the stand-in no longer holds as new is. (The start's own cycle collected
  // these accounts with the simulated adapters, before their keys were stored: those orders are
  // not the stand-in's.)
  const auto expected = standInLines();
  const auto everyLine = standInLines(false);
  std::set<std::string> accounts;
  for (const auto& [id, account] : expected) accounts.insert(account);
  const auto kept = cloudCopies(accounts);
  for (const auto& [id, account] : expected) {
    const auto it = kept.find(id);
    EXPECT_EQ(it == kept.end() ? 0 : it->second, 1) << account << " order " << id;
  }
  for (const auto& [id, copies] : kept) {
    if (everyLine.count(id)) {
      EXPECT_TRUE(expected.count(id)) << "not new at the stand-in: " << id;
    }
  }
}

#endif  // BRIMVAULT_DEVCLOUD_EXE && BRIMVAULT_MARKETPLACES_EXE
