// The calls the desktop host makes without a credential: mall accounts, order hand-over, update
// check and download, crash reports.
#include <algorithm>
#include <array>
#include <set>

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "devcloud/auth/passwords.h"

namespace devcloud_test {
namespace {

// A cloud order as the collector builds it: fourteen members in ascending key order.
nlohmann::json cloudOrder(const std::string& id, const std::string& code, const std::string& option, int qty,
                          double price) {
  return {{"buyer_name", "김도윤"},     {"mall_name", "쿠팡_오르벡스본점"}, {"mall_order_id", id},
          {"option_name", option},     {"order_id", id},                    {"order_time", "2026-12-16 09:05:07"},
          {"product_code", code},      {"product_name", code},             {"quantity", qty},
          {"receiver_addr", "서울특별시 강남구 테헤란로 152"}, {"receiver_name", "김도윤"},
          {"receiver_phone", "010-1234-5678"}, {"total_amount", qty * price}, {"unit_price", price}};
}

nlohmann::json ordersWithStatus(CloudFixture& cloud, const std::string& status) {
  return cloud.call("GET", "/api/v1/orders?status=" + status).json()["orders"];
}

std::int64_t optionStock(CloudFixture& cloud, const std::string& gid, const std::string& option) {
  const auto detail = cloud.call("GET", "/api/v1/products/manage/detail?gid=" + gid).json();
  for (const auto& o : detail["options"]) {
    if (o["goption"] == option) return o["stock"].get<std::int64_t>();
  }
  return -1;
}

// Checks the unauthenticated mall list: each record has exactly the fourteen members below, each
// of the expected JSON kind, with no secrets exposed, and all three marketplace kinds appear.
TEST(DevCloudHostCalls, mallRecordsCarryEveryMemberWithItsJsonType) {
  CloudFixture cloud;
  auto a = cloud.call("GET", "/api/v1/malls");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.headers.get("Content-Type"), "application/json");
  const auto malls = a.json()["malls"];
  ASSERT_GE(malls.size(), 3u);
  enum class T { Text, Integer };
  // Drives every type check below; T::Integer uses is_number_integer, so a value such as 1.0 sent
  // as a float fails even though it is whole.
  const std::array<std::pair<const char*, T>, 14> members{{
      {"m_name", T::Text}, {"scm_name", T::Text}, {"mid", T::Text}, {"mpwd", T::Text}, {"mapikey", T::Text},
      {"m_type", T::Text}, {"m_gamount", T::Integer}, {"m_state", T::Text}, {"m_ratio", T::Integer},
      {"m_stock_type", T::Integer}, {"sync_status", T::Text}, {"sync_method", T::Text}, {"error_reason", T::Text},
      {"action_guide", T::Text},
  }};
  for (const auto& m : malls) {
    // Equal size with the table means no member beyond the fourteen, so adding a field to the
    // record breaks this test on purpose.
    EXPECT_EQ(m.size(), members.size()) << m.dump();
    for (const auto& [key, type] : members) {
      // ASSERT rather than EXPECT: the next line reads m[key] on a const json, which must not
      // happen for a missing key.
      ASSERT_TRUE(m.contains(key)) << key;
      EXPECT_TRUE(type == T::Text ? m[key].is_string() : m[key].is_number_integer()) << key << " in " << m.dump();
    }
    // The list is read without a credential: no marketplace secret in it.
    EXPECT_EQ(m["mpwd"], "") << m["m_name"];
    const auto key = m["mapikey"].get<std::string>();
    // rfind with position 0 is a starts-with test: the key is either empty or masked with four
    // leading asterisks.
    EXPECT_TRUE(key.empty() || key.rfind("****", 0) == 0) << key;
  }
  // One account of each marketplace kind the collector knows.
  std::set<std::string> kinds;
  // The set collapses several accounts of one marketplace to a single kind.
  for (const auto& m : malls) kinds.insert(m["m_type"].get<std::string>());
  EXPECT_TRUE(kinds.count("COUPANG") && kinds.count("NAVER") && kinds.count("11ST"));
}

TEST(DevCloudHostCalls, handOverIsKeptOncePerOrderIdWithItsMode) {
  CloudFixture cloud;
  const nlohmann::json body{{"mode", "TEST"},
                            {"orders", {cloudOrder("20261216-CP-10001", "0000038733", "돈마호크 2kg", 1, 19900),
                                        cloudOrder("20261216-CP-10002", "0000042185", "소스 세트", 2, 11900)}}};
  // Positive stock is needed so that "unchanged afterwards" proves a test order took nothing.
  const std::int64_t stockBefore = optionStock(cloud, "0000038733", "돈마호크 2kg");
  ASSERT_GT(stockBefore, 0);

  auto first = cloud.post("/api/v1/orders", body, "", {"X-Orbex-Mode: TEST"});
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.json()["inserted"], 2);
  // The identical body again: both ids are already known, so both count as duplicates and nothing
  // new is kept.
  auto again = cloud.post("/api/v1/orders", body, "", {"X-Orbex-Mode: TEST"});
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.json()["duplicates"], 2);

  const auto collected = ordersWithStatus(cloud, "TEST_COLLECTED");
  ASSERT_EQ(collected.size(), 2u);
  std::set<std::string> ids;
  for (const auto& o : collected) {
    ids.insert(o["order_id"].get<std::string>());
    EXPECT_EQ(o["mode"], "TEST");
    // Each cloudOrder carries one product line, so each kept order has exactly one item.
    EXPECT_EQ(o["items"].size(), 1u);
  }
  EXPECT_EQ(ids, (std::set<std::string>{"20261216-CP-10001", "20261216-CP-10002"}));
  // The full list shows them too, under their own status; test orders leave stock alone.
  int inAll = 0;
  // The bool comparison adds 0 or 1, counting only the two test orders among all orders.
  for (const auto& o : ordersWithStatus(cloud, "ALL")) inAll += o["order_status"] == "TEST_COLLECTED";
  EXPECT_EQ(inAll, 2);
  EXPECT_EQ(optionStock(cloud, "0000038733", "돈마호크 2kg"), stockBefore);

  // Both posts are on record with the header they came with.
  const auto posts = cloud.call("GET", "/__devcloud/received").json()["order_posts"];
  // Both posts are recorded, the duplicate one included; since the bodies are identical, posts[0]
  // matches either way.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["mode_header"], "TEST");
  EXPECT_EQ(posts[0]["body"], body);
}

TEST(DevCloudHostCalls, liveOrdersAreNewAndTakeStock) {
  CloudFixture cloud;
  // The collector's option text is the product title with the option in parentheses.
  const std::int64_t before = optionStock(cloud, "0000000001", "Black / L");
  // Above 2 so that taking the two ordered pieces leaves a non-negative stock.
  ASSERT_GT(before, 2);
  // The collector sends the option as "title (Black / L)" while the product stores "Black / L";
  // stock only falls if the cloud matches the part in parentheses.
  auto a = cloud.post("/api/v1/orders",
                      {{"mode", "PROD"}, {"orders", {cloudOrder("20261216-NV-20001", "0000000001", "와이드 니트 팬츠 (Black / L)", 2, 39900)}}},
                      "", {"X-Orbex-Mode: PROD"});
  EXPECT_EQ(a.status, 200);
  const auto fresh = ordersWithStatus(cloud, "NEW");
  const auto it = std::find_if(fresh.begin(), fresh.end(), [](const auto& o) { return o["order_id"] == "20261216-NV-20001"; });
  ASSERT_NE(it, fresh.end());
  EXPECT_EQ((*it)["mode"], "PROD");
  // 2 × 39900 = 79800, computed by cloudOrder as qty * price.
  EXPECT_EQ((*it)["total_amount"], 79800);
  EXPECT_EQ(optionStock(cloud, "0000000001", "Black / L"), before - 2);
}

TEST(DevCloudHostCalls, malformedHandOversAreRefusedWhole) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> headers;
  };
  const auto good = cloudOrder("20261216-CP-30001", "0000038733", "돈마호크 2kg", 1, 19900);
  // noId and textQty start from a valid order so that each case breaks exactly one rule.
  auto noId = good;
  noId.erase("order_id");
  auto textQty = good;
  textQty["quantity"] = "1";
  // "order without id" pairs a good order with a bad one; the unchanged count at the end shows the
  // good one was not kept either.
  const std::vector<Case> cases{
      {"not JSON", "orders please", {}},
      {"a list, not an object", "[]", {}},
      {"order without id", nlohmann::json{{"mode", "TEST"}, {"orders", {good, noId}}}.dump(), {}},
      {"quantity as text", nlohmann::json{{"mode", "TEST"}, {"orders", {textQty}}}.dump(), {}},
      {"header and body disagree", nlohmann::json{{"mode", "TEST"}, {"orders", {good}}}.dump(), {"X-Orbex-Mode: PROD"}},
  };
  CloudFixture cloud;
  const auto ordersBefore = ordersWithStatus(cloud, "ALL").size();
  for (const auto& c : cases) {
    auto headers = c.headers;
    headers.push_back("Content-Type: application/json");
    // Uses call instead of post so raw non-JSON text can be sent as the body.
    auto a = cloud.call("POST", "/api/v1/orders", c.body, headers);
    EXPECT_EQ(a.status, 400) << c.name;
    EXPECT_TRUE(a.json().contains("error")) << c.name;
  }
  // No case, not even its valid orders, left a row behind.
  EXPECT_EQ(ordersWithStatus(cloud, "ALL").size(), ordersBefore);
}

TEST(DevCloudHostCalls, updateCheckOffersOnlyANewerVersionAndTheDownloadMatchesItsDigest) {
  CloudFixture cloud;
  const nlohmann::json check{{"current_version", "2.2.0"}, {"platform", "windows_amd64"}, {"client_id", "HOST-PC1"}};
  // Before any build is published, the check offers nothing and the download is absent.
  auto none = cloud.post("/api/v1/update/check", check).json();
  EXPECT_EQ(none["update_needed"], false);
  EXPECT_EQ(cloud.call("GET", "/download/Brimvault.exe").status, 404);

  // The explicit length keeps the embedded NUL; built from a char pointer alone, the string would
  // end at it. The download must later equal these bytes exactly.
  const std::string file = std::string("MZ\x90\0\x03", 5) + "new build";
  ASSERT_EQ(cloud.post("/__devcloud/update", {{"latest_version", "2.3.0"}, {"file_base64", "TVqQAANuZXcgYnVpbGQ="}}).status, 200);
  struct Case {
    const char* current;
    bool needed;
  };
  // 2.10.0 must count as newer than 2.3.0, which a plain string compare gets wrong ("2.10.0" <
  // "2.3.0"), so versions are compared part by part as numbers.
  for (const auto& c : std::array<Case, 3>{{{"2.2.0", true}, {"2.3.0", false}, {"2.10.0", false}}}) {
    // These checks send only current_version, yet latest_version is still answered.
    auto j = cloud.post("/api/v1/update/check", {{"current_version", c.current}}).json();
    EXPECT_EQ(j["update_needed"], c.needed) << c.current;
    EXPECT_EQ(j["latest_version"], "2.3.0") << c.current;
  }
  auto offer = cloud.post("/api/v1/update/check", check).json();
  EXPECT_FALSE(offer["download_url"].get<std::string>().empty());
  // The offered digest is of the published bytes, so a host can verify its download against it.
  EXPECT_EQ(offer["sha256"], devcloud::sha256Hex(file));

  auto download = cloud.call("GET", "/download/Brimvault.exe");
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, file);
  EXPECT_EQ(devcloud::sha256Hex(download.body), offer["sha256"]);

  // The checks are on record as the host sent them.
  const auto checks = cloud.call("GET", "/__devcloud/received").json()["update_checks"];
  // checks[0] is the first check, sent before the publish, and the only one with client_id.
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks[0]["client_id"], "HOST-PC1");
}

TEST(DevCloudHostCalls, crashReportsAreKeptAsSent) {
  CloudFixture cloud;
  const nlohmann::json report{{"client_version", "2.2.0"}, {"context_data", {{"pid", 4242}, {"source", "windows_desktop_go_core"}}},
                              {"error_category", "FATAL_PANIC"}, {"error_level", "CRASH"},
                              {"error_message", "Go Workstation Panic: boom"}, {"hostname", "PC1"}};
  EXPECT_EQ(cloud.post("/api/v1/telemetry/report", report).status, 200);
  // A non-JSON report is refused and not stored, which is why exactly one report is kept.
  EXPECT_EQ(cloud.call("POST", "/api/v1/telemetry/report", "not json").status, 400);
  const auto kept = cloud.call("GET", "/__devcloud/received").json()["telemetry"];
  ASSERT_EQ(kept.size(), 1u);
  // Whole-document equality: nested context_data and every member are kept exactly as sent.
  EXPECT_EQ(kept[0], report);
}

}  // namespace
}  // namespace devcloud_test
