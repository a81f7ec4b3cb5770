// Tracking numbers and stock figures to the marketplaces end to end, in live mode: collected orders,
// invoices entered "to the mall" and stock changed on the cloud, the next cycle sends them through
// the live adapters (the invoices with the dispatch keys the cloud kept), and each order and stock
// line shows what its marketplace said.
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

// What the simulated accounts' sample pushes add to the stock count in a live cycle.
std::int64_t samplePushes(const nlohmann::json& status) {
  std::int64_t n = 0;
  for (const auto& m : status["last_cycle_malls"]) {
    if (m["fetch_ok"] == true && m["live"] == false) n += 3;
  }
  return n;
}

}  // namespace

TEST(LiveInvoices, trackingNumbersAndStockReachTheMarketplacesAndTheirAnswersShowInTheCloud) {
  ScratchDir dir;
  const std::map<std::string, std::string> env{{"TMPDIR", dir.path()}, {"HOME", dir.path()}};
  ProductProcess cloud(BRIMVAULT_DEVCLOUD_EXE,
                       {"--db", ":memory:", "--test-control", "--quiet", "--admin-password", "invoice-test-admin-1",
                        "--staff-password", kStaffPassword},
                       env);
  const std::string marketsDb = dir.file("marketplaces.db");
  // Few orders: confirming each 11st line takes a call of its own at 2.5 calls a second.
  ProductProcess markets(BRIMVAULT_MARKETPLACES_EXE, {"--db", marketsDb, "--quiet", "--seed", "29", "--orders-per-account", "4"}, env);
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

  // Three listed options: a new figure, a figure Coupang refuses (over its limit), a sell-out.
  std::vector<nlohmann::json> options;
  const auto received = getJson(kCloudPort, "/__devcloud/received");
  for (const auto& l : received["mall_listings"]) {
    if (options.empty() || (options.back()["gid"] != l["gid"] && options.size() < 3)) options.push_back(l);
  }
  ASSERT_EQ(options.size(), 3u);
  auto staffPost = [&](const std::string& path, const nlohmann::json& body) {
    auto a = testing_support::request(kCloudPort, "POST", path, {"Content-Type: application/json", "X-Orbex-Mode: PROD", auth},
                                      body.dump());
    return a && a->status == 200;
  };
  ASSERT_TRUE(staffPost("/api/v1/products/manage/option-stock",
                        {{"gid", options[0]["gid"]}, {"goid", options[0]["goid"]}, {"new_stock", 6}}));
  ASSERT_TRUE(staffPost("/api/v1/products/manage/option-stock",
                        {{"gid", options[1]["gid"]}, {"goid", options[1]["goid"]}, {"new_stock", 100000}}));
  ASSERT_TRUE(staffPost("/api/v1/erp/stock/force-soldout", {{"gids", {options[2]["gid"]}}, {"actor", "sales_kim"}}));
  const std::int64_t stockBefore = testing_support::workerStatus()["stock_updated"].get<std::int64_t>();

  const auto status = testing_support::runCycle(60s);
  ASSERT_TRUE(status.is_object());
  std::string log;
  for (const auto& l : status["logs"]) log += l.get<std::string>() + "\n";
  // Nine lines, one per listing: eight taken, Coupang's over-limit figure refused and listed on the stock screen.
  EXPECT_NE(log.find("📦 재고 8건을 마켓에 반영했습니다"), std::string::npos) << log;
  const std::string refusal = "⚠️ [쿠팡 실연동] 재고 반영 실패 1건: 쿠팡: 마켓이 요청을 거절했습니다.";
  EXPECT_NE(log.find(refusal), std::string::npos) << log;
  EXPECT_EQ(status["stock_updated"].get<std::int64_t>() - stockBefore, 8 + samplePushes(status));
  const auto unsent = getJson(kCloudPort, "/api/v1/erp/stock/mall-pushes")["pushes"];
  ASSERT_EQ(unsent.size(), 1u) << unsent.dump();
  EXPECT_EQ(unsent[0]["m_name"], "쿠팡 실연동");
  EXPECT_EQ(unsent[0]["goid"], options[1]["goid"]);
  EXPECT_EQ(unsent[0]["state"], "FAILED");
  EXPECT_EQ(unsent[0]["message"].get<std::string>().rfind("쿠팡: 마켓이 요청을 거절했습니다.", 0), 0u) << unsent.dump();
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
  // Each marketplace got the stock figures in its own calls.
  std::map<std::string, int> stockCalls;
  for (const auto& c : calls["calls"]) {
    const std::string path = c["path"];
    for (const char* kind : {"/quantities/6", "/sales/stop", "/option-stock", "/stockqty/", "/stopdisplay/"}) {
      if (path.find(kind) != std::string::npos && c["status"] == 200) ++stockCalls[kind];
    }
  }
  EXPECT_EQ(stockCalls["/quantities/6"], 1) << calls.dump();
  EXPECT_EQ(stockCalls["/sales/stop"], 1);
  EXPECT_EQ(stockCalls["/option-stock"], 3);
  EXPECT_EQ(stockCalls["/stockqty/"], 2);
  EXPECT_EQ(stockCalls["/stopdisplay/"], 1);
  // Nothing is left to send: a third cycle sends nothing again.
  const auto third = testing_support::runCycle(60s);
  ASSERT_TRUE(third.is_object());
  EXPECT_TRUE(getJson(kCloudPort, "/api/v1/collector/invoice-uploads")["uploads"].empty());
  // The refused figure waits before it is offered again; it stays on the stock screen meanwhile.
  EXPECT_TRUE(getJson(kCloudPort, "/api/v1/collector/stock-pushes")["pushes"].empty());
  EXPECT_EQ(getJson(kCloudPort, "/api/v1/erp/stock/mall-pushes")["pushes"].size(), 1u);
}

#endif  // BRIMVAULT_DEVCLOUD_EXE && BRIMVAULT_MARKETPLACES_EXE
