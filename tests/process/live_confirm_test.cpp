// Confirming collected orders at the marketplaces, end to end against both stand-ins: a TEST
// cycle moves nothing there, a live cycle confirms every order the cloud took, and the next live
// cycle finds none of them new.
#if defined(BRIMVAULT_DEVCLOUD_EXE) && defined(BRIMVAULT_MARKETPLACES_EXE)

#include <cstdlib>
#include <map>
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
using testing_support::newLine;
using testing_support::kCloudPort;
using testing_support::kMarketsPort;

namespace {

constexpr unsigned short kPort = 18583;

// The cloud stand-in, the marketplace stand-in (orders seeded per account) and the product, with
// the stand-in's keys stored on the workstation as `make run` stores them.
struct DevelopmentSetUp {
  explicit DevelopmentSetUp(std::vector<std::string> marketArgs = {})
      : cloud(BRIMVAULT_DEVCLOUD_EXE, {"--db", ":memory:", "--test-control", "--quiet"}, env),
        markets(BRIMVAULT_MARKETPLACES_EXE, withDefaults(std::move(marketArgs), marketsDb), env) {}

  static std::vector<std::string> withDefaults(std::vector<std::string> args, const std::string& db) {
    args.insert(args.begin(), {"--db", db, "--quiet", "--seed", "17"});
    return args;
  }

  // Starts the product once both stand-ins listen, and stores the keys.
  void start() {
    ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 30s));
    ASSERT_TRUE(testing_support::waitForPort(kMarketsPort, 30s));
    product = std::make_unique<ProductProcess>(
        BRIMVAULT_EXE, std::map<std::string, std::string>{
                           {"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}});
    ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
    ASSERT_TRUE(testing_support::storeKeys(dir, marketsDb));
    EXPECT_EQ(testing_support::readWholeFile(dir.file("store.out")), "stored marketplace keys for 3 accounts\n");
  }

  ScratchDir dir;
  const std::map<std::string, std::string> env{{"TMPDIR", dir.path()}, {"HOME", dir.path()}};
  const std::string marketsDb = dir.file("marketplaces.db");
  ProductProcess cloud;
  ProductProcess markets;
  std::unique_ptr<ProductProcess> product;
};

// Live accounts of the last cycle by name.
std::map<std::string, nlohmann::json> liveResults(const nlohmann::json& status) {
  std::map<std::string, nlohmann::json> live;
  for (const auto& r : status["last_cycle_malls"]) {
    if (r["live"] == true) live[r["m_name"]] = r;
  }
  return live;
}

// How many of the stand-in's lines are in each state.
std::map<std::string, int> statusCounts() {
  std::map<std::string, int> counts;
  const auto orders = getJson(kMarketsPort, "/__marketplaces/orders");
  for (const auto& line : orders["orders"]) {
    ++counts[line["marketplace"].get<std::string>() + " " + line["status"].get<std::string>()];
  }
  return counts;
}

}  // namespace

TEST(LiveConfirm, prodConfirmsTheOrdersTheCloudTookSoTheNextCycleFindsNoneOfThemNewAndTestConfirmsNothing) {
  // Few orders: 11st confirms one line a call, and every line must be done within one cycle.
  DevelopmentSetUp setUp({"--orders-per-account", "8"});
  ASSERT_NO_FATAL_FAILURE(setUp.start());

  const auto before = statusCounts();
  auto test = testing_support::runCycle(30s);
  ASSERT_TRUE(test.is_object()) << "no TEST cycle ended";
  ASSERT_EQ(liveResults(test).size(), 3u);
  for (const auto& [name, r] : liveResults(test)) EXPECT_GT(r["orders"].get<int>(), 0) << name;
  EXPECT_EQ(statusCounts(), before) << "TEST mode moves no order at the marketplaces";
  const auto received = getJson(kMarketsPort, "/__marketplaces/received");
  for (const auto& c : received["calls"]) {
    const std::string path = c["path"];
    EXPECT_EQ(path.find("acknowledgement"), std::string::npos);
    EXPECT_EQ(path.find("/confirm"), std::string::npos);
    EXPECT_EQ(path.find("reqpackaging"), std::string::npos);
  }

  ASSERT_TRUE(testing_support::request(kPort, "POST", "/api/local/worker/mode", {"Content-Type: application/json"},
                                       R"({"mode":"PROD"})"));
  auto prod = testing_support::runCycle(60s);
  ASSERT_TRUE(prod.is_object()) << "no PROD cycle ended";
  EXPECT_EQ(prod["last_error"], "");
  for (const auto& [name, r] : liveResults(prod)) EXPECT_GT(r["orders"].get<int>(), 0) << name << ": still new after TEST";
  int confirmedLines = 0;
  for (const auto& line : prod["logs"]) {
    const std::string text = line;
    EXPECT_EQ(text.find("발주 확인 실패"), std::string::npos) << text;
    EXPECT_EQ(text.find("다음 수집 때 다시 시도"), std::string::npos) << text;
    confirmedLines += text.find("✓ 마켓 발주 확인 완료") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(confirmedLines, 1);

  // At the stand-in: nothing of the live accounts is new any more, and their lines show confirmed.
  std::set<std::string> confirmedStates;
  const auto orders = getJson(kMarketsPort, "/__marketplaces/orders");
  for (const auto& line : orders["orders"]) {
    EXPECT_FALSE(newLine(line)) << line.dump();
    confirmedStates.insert(line["status"].get<std::string>());
  }
  for (const char* state : {"INSTRUCT", "PLACED", "PACKAGING"}) EXPECT_TRUE(confirmedStates.count(state)) << state;

  auto again = testing_support::runCycle(60s);
  ASSERT_TRUE(again.is_object()) << "no second PROD cycle ended";
  ASSERT_EQ(liveResults(again).size(), 3u);
  for (const auto& [name, r] : liveResults(again)) {
    EXPECT_TRUE(r["fetch_ok"].get<bool>()) << name;
    EXPECT_EQ(r["orders"], 0) << name << ": collected again";
  }
}

#endif  // BRIMVAULT_DEVCLOUD_EXE && BRIMVAULT_MARKETPLACES_EXE
