// Tracking numbers to the marketplaces end to end, in live mode: collected orders, invoices entered
// "to the mall" on the cloud, the next cycle sends them through the live adapters with the dispatch
// keys the cloud kept, and each order shows what its marketplace said.
#if defined(BRIMVAULT_DEVCLOUD_EXE) && defined(BRIMVAULT_MARKETPLACES_EXE)

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mall/live/courier_codes.h"
#include "process/process_harness.h"
#include "process/stand_ins.h"
#include "process/worker_calls.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;
using testing_support::getJson;
using testing_support::kCloudPort;
using testing_support::kMarketsPort;

namespace {

constexpr unsigned short kPort = 18583;
constexpr const char* kStaffPassword = "invoice-test-staff-1";

// The first collected order of an account, as the cloud lists it.
nlohmann::json firstOrderOf(const nlohmann::json& orders, const std::string& account) {
  for (const auto& o : orders) {
    if (o["mall_name"] == account) return o;
  }
  return nullptr;
}

}  // namespace

TEST(LiveInvoices, trackingNumbersReachTheMarketplacesAndTheirAnswersShowOnTheOrders) {
  ScratchDir dir;
  const std::map<std::string, std::string> env{{"TMPDIR", dir.path()}, {"HOME", dir.path()}};
  ProductProcess cloud(BRIMVAULT_DEVCLOUD_EXE,
                       {"--db", ":memory:", "--test-control", "--quiet", "--admin-password", "invoice-test-admin-1",
                        "--staff-password", kStaffPassword},
                       env);
  const std::string marketsDb = dir.file("marketplaces.db");
  ProductProcess markets(BRIMVAULT_MARKETPLACES_EXE, {"--db", marketsDb, "--quiet", "--seed", "29"}, env);
  ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 30s));
  ASSERT_TRUE(testing_support::waitForPort(kMarketsPort, 30s));
  ProductProcess product(BRIMVAULT_EXE, {{"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}});
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  ASSERT_TRUE(testing_support::storeKeys(dir, marketsDb));
  auto mode = testing_support::request(kPort, "POST", "/api/local/worker/mode", {"Content-Type: application/json"},
                                       R"({"mode":"PROD"})");
  ASSERT_TRUE(mode && mode->status == 200);

  ASSERT_TRUE(testing_support::runCycle(60s).is_object());
  const auto collected = getJson(kCloudPort, "/api/v1/orders?status=ALL")["orders"];
  const auto naver = firstOrderOf(collected, "스마트스토어 실연동");
  const auto eleven = firstOrderOf(collected, "11번가 실연동");
  ASSERT_TRUE(naver.is_object() && eleven.is_object()) << collected.dump();

  auto login = testing_support::request(kCloudPort, "POST", "/api/v1/auth/login", {"Content-Type: application/json"},
                                        nlohmann::json{{"username", "cs_park"}, {"password", kStaffPassword}}.dump());
  ASSERT_TRUE(login && login->status == 200);
  const std::string auth = "Authorization: Bearer " + nlohmann::json::parse(login->body)["token"].get<std::string>();
  const nlohmann::json invoices = {
      {{"order_id", naver["order_id"]}, {"courier_code", "CJ"}, {"tracking_number", "600012345678"}},
      // No 11st code is known for Lotte: refused here, nothing sent.
      {{"order_id", eleven["order_id"]}, {"courier_code", "LOTTE"}, {"tracking_number", "600012345679"}},
  };
  auto sent = testing_support::request(
      kCloudPort, "POST", "/api/v1/erp/invoices/onestep", {"Content-Type: application/json", "X-Orbex-Mode: PROD", auth},
      nlohmann::json{{"action", "REGISTER_AND_SEND"}, {"send_mall", true}, {"invoices", invoices}, {"actor", "CS팀"}}.dump());
  ASSERT_TRUE(sent && sent->status == 200) << (sent ? sent->body : "no answer");

  const auto status = testing_support::runCycle(60s);
  ASSERT_TRUE(status.is_object());
  std::string log;
  for (const auto& l : status["logs"]) log += l.get<std::string>() + "\n";
  EXPECT_NE(log.find("🚚 송장 1건을 마켓에 전송했습니다"), std::string::npos) << log;
  EXPECT_NE(log.find("⚠️ [11번가 실연동] 송장 전송 실패 1건: " + mall::live::unknownCourierText("11ST", "LOTTE")),
            std::string::npos)
      << log;

  const auto after = getJson(kCloudPort, "/api/v1/orders?status=ALL")["orders"];
  std::map<std::string, nlohmann::json> byId;
  for (const auto& o : after) byId[o["order_id"]] = o;
  EXPECT_EQ(byId[naver["order_id"]]["mall_upload_state"], "SENT");
  EXPECT_EQ(byId[eleven["order_id"]]["mall_upload_state"], "FAILED");
  EXPECT_EQ(byId[eleven["order_id"]]["mall_upload_message"], mall::live::unknownCourierText("11ST", "LOTTE"));

  // The marketplace got the dispatch with its own courier code; 11st got no dispatch call.
  int dispatches = 0;
  const auto calls = getJson(kMarketsPort, "/__marketplaces/received");
  for (const auto& c : calls["calls"]) {
    const std::string path = c["path"];
    if (path.ends_with("/product-orders/dispatch") && c["status"] == 200) ++dispatches;
    EXPECT_EQ(path.find("reqdelivery"), std::string::npos) << path;
  }
  EXPECT_EQ(dispatches, 1) << calls.dump();
  // Nothing is left to send: a third cycle sends nothing again.
  const auto third = testing_support::runCycle(60s);
  ASSERT_TRUE(third.is_object());
  EXPECT_TRUE(getJson(kCloudPort, "/api/v1/collector/invoice-uploads")["uploads"].empty());
}

#endif  // BRIMVAULT_DEVCLOUD_EXE && BRIMVAULT_MARKETPLACES_EXE
