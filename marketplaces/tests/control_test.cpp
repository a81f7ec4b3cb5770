// The test-control routes: planted faults per marketplace in its own words, the per-second limits,
// the received log (no secrets), new orders, and --print-accounts.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "marketplaces/server/control.h"
#include "marketplaces/server/fixtures.h"
#include "marketplaces_fixture.h"

using namespace marketplaces_test;

namespace {

// One right read of each marketplace, signed or keyed now.
Answer rightRead(StandIn& standIn, std::string_view marketplace) {
  // Seconds for Coupang's signed date and 11st's window both come from the StandIn clock, so after
  // freezeClock every read signs the same instant.
  const std::int64_t now = standIn.nowMs() / 1000;
  if (marketplace == marketplaces::kCoupang) {
    const auto a = standIn.account(marketplaces::kCoupang);
    const std::string path = "/v2/providers/openapi/apis/api/v5/vendors/" + a.vendorId + "/ordersheets";
    // One day, today in KST, with the +09:00 offset written as %2B09:00; this encoded text is both
    // signed and sent, so the signature covers the encoded form.
    const std::string query = "createdAtFrom=" + kstText(now, "%Y-%m-%d") + "%2B09:00&createdAtTo=" + kstText(now, "%Y-%m-%d") +
                              "%2B09:00&maxPerPage=50&status=ACCEPT";
    // Path and query are signed as separate parts with no '?' between them, and the '?' is added
    // only to the sent target.
    return standIn.call("GET", path + "?" + query, {coupangAuthorization(a, now, "GET", path, query)});
  }
  if (marketplace == marketplaces::kNaver) {
    const auto a = standIn.account(marketplaces::kNaver);
    // The millisecond timestamp appears both in the form and in the signed message, so one string
    // is built and used for both.
    const std::string ts = std::to_string(standIn.nowMs());
    // The signature is form-encoded because its base64 text can hold '+', '/' and '=' (for example
    // '+' becomes %2B).
    return standIn.call("POST", "/external/v1/oauth2/token", {"Content-Type: application/x-www-form-urlencoded"},
                        "client_id=" + a.clientId + "&timestamp=" + ts + "&grant_type=client_credentials&client_secret_sign=" +
                            formEncode(naverSign(a.clientId, ts, a.clientSecret)) + "&type=SELF");
  }
  // Any marketplace that is not Coupang or Naver falls through to 11st, which is read over a
  // one-hour window ending now, in the 12-digit yyyymmddHHMM form.
  const auto a = standIn.account(marketplaces::kElevenSt);
  return standIn.call("GET", "/rest/ordservices/complete/" + kstText(now - 3600, "%Y%m%d%H%M") + "/" + kstText(now, "%Y%m%d%H%M"),
                      {"openapikey: " + a.apiKey});
}

// Returns the control route's answer, so a test can check for 200 or, for a bad fault, 400.
Answer plant(StandIn& standIn, const nlohmann::json& fault) {
  return standIn.call("POST", "/__marketplaces/faults", {"Content-Type: application/json"}, fault.dump());
}

// What the caller can read of an answer: the status and the marketplace's error words.
std::string refusalOf(const Answer& a) {
  // 11st reports refusals in the body of an HTTP 200 XML answer, so the result is "200 " plus
  // result_code (for example "200 -998"), or just "200" when the body has no code.
  if (a.headers.get("Content-Type").find("xml") != std::string::npos) {
    std::smatch m;
    return std::regex_search(a.body, m, std::regex("<result_code>(-?[0-9]+)</result_code>")) ? "200 " + m[1].str() : "200";
  }
  const auto doc = a.json();
  // For JSON answers the result is the status plus the message field, for example "401 Access key
  // is expired."; a missing message or a body that is not an object leaves "401 ".
  return std::to_string(a.status) + " " + (doc.is_object() ? doc.value("message", "") : "");
}

}  // namespace

// Each fault is planted with count 2, so the first two reads are refused and the third passes. The
// status field, 503, only shows in the "status" kind; the other kinds answer with the
// marketplace's own status and words.
TEST(ControlFaults, ExpiredIpAndBurstAnswerInEachMarketplacesOwnWordsForTheCountGiven) {
  StandIn standIn;
  struct Case {
    std::string marketplace, kind, expected;
  };
  const std::vector<Case> cases{
      {"COUPANG", "expired", "401 Access key is expired."},
      {"COUPANG", "ip", "403 Not allowed IP"},
      {"COUPANG", "burst429", "429 Too Many Requests"},
      {"NAVER_SMARTSTORE", "expired", "401 애플리케이션 인증 정보가 만료되었습니다."},
      {"NAVER_SMARTSTORE", "ip", "403 허용되지 않은 IP입니다."},
      {"NAVER_SMARTSTORE", "burst429", "429 요청이 많아 처리할 수 없습니다."},
      {"11ST", "expired", "200 -997"},
      {"11ST", "ip", "200 -998"},
      {"COUPANG", "status", "503 injected fault"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marketplace + " " + c.kind);
    // Clears the per-second counters so the three reads per case do not run into the rate limit.
    standIn.services().rates.clear();
    ASSERT_EQ(plant(standIn, {{"marketplace", c.marketplace}, {"kind", c.kind}, {"status", 503}, {"count", 2}}).status, 200);
    EXPECT_EQ(refusalOf(rightRead(standIn, c.marketplace)), c.expected);
    EXPECT_EQ(refusalOf(rightRead(standIn, c.marketplace)), c.expected);
    // The count is spent by now. 11st still answers HTTP 200, so the next check instead looks for
    // a negative result_code (" -").
    const Answer after = rightRead(standIn, c.marketplace);
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(refusalOf(after).find(" -"), std::string::npos) << after.body.substr(0, 300);
  }
  // The table compares only status and message, so a single Coupang burst is planted here to check
  // its warning header.
  const Answer coupang429 = [&] {
    plant(standIn, {{"marketplace", "COUPANG"}, {"kind", "burst429"}, {"count", 1}});
    return rightRead(standIn, marketplaces::kCoupang);
  }();
  EXPECT_FALSE(coupang429.headers.get("X-CAG-Warnings").empty());
}

TEST(ControlFaults, AFaultNamedForAnAccountOrMarketplaceLeavesTheOthersAlone) {
  StandIn standIn;
  // With marketplace "*", m_name picks the account by name across every marketplace; only the 11st
  // account carries this name, so Coupang stays unaffected.
  plant(standIn, {{"marketplace", "*"}, {"m_name", "11번가 실연동"}, {"kind", "ip"}});
  EXPECT_EQ(rightRead(standIn, marketplaces::kCoupang).status, 200);
  EXPECT_EQ(refusalOf(rightRead(standIn, marketplaces::kElevenSt)), "200 -998");
  // DELETE removes every planted fault at once, so the next 11st read is no longer refused.
  EXPECT_EQ(standIn.call("DELETE", "/__marketplaces/faults").status, 200);
  EXPECT_EQ(refusalOf(rightRead(standIn, marketplaces::kElevenSt)).find("-998"), std::string::npos);
  // Both an unknown marketplace and an unknown kind are refused with 400.
  EXPECT_EQ(plant(standIn, {{"marketplace", "AMAZON"}, {"kind", "ip"}}).status, 400);
  EXPECT_EQ(plant(standIn, {{"marketplace", "*"}, {"kind", "melt"}}).status, 400);
}

TEST(ControlFaults, ADroppedCallGetsNoAnswerAndADelayedOneStillDoes) {
  StandIn standIn;
  plant(standIn, {{"marketplace", "NAVER_SMARTSTORE"}, {"kind", "drop"}, {"count", 1}});
  // A dropped call makes StandIn::call return an empty Answer, read here as status 0.
  EXPECT_EQ(rightRead(standIn, marketplaces::kNaver).status, 0);
  plant(standIn, {{"marketplace", "NAVER_SMARTSTORE"}, {"kind", "delay"}, {"delay_ms", 50}, {"count", 1}});
  EXPECT_EQ(rightRead(standIn, marketplaces::kNaver).status, 200);
}

TEST(ControlRates, TheEleventhCoupangCallAndTheSixthNaverCallInOneSecondAre429) {
  StandIn standIn;
  // Freezing the clock puts every read into the same millisecond, so all of them fall in one
  // window: 10 Coupang reads pass, and the 11th is refused.
  standIn.freezeClock();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(rightRead(standIn, marketplaces::kCoupang).status, 200) << i;
  const Answer over = rightRead(standIn, marketplaces::kCoupang);
  EXPECT_EQ(over.status, 429);
  EXPECT_FALSE(over.headers.get("X-CAG-Warnings").empty());
  // Each marketplace has its own counter, so Naver still gets its 5 after Coupang was refused.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(rightRead(standIn, marketplaces::kNaver).status, 200) << i;
  EXPECT_EQ(refusalOf(rightRead(standIn, marketplaces::kNaver)), "429 요청이 많아 처리할 수 없습니다.");
}

TEST(ControlRates, TheWindowSlidesByTheMillisecond) {
  marketplaces::RateLimiter limiter;
  // Calls at 1000, 1100 and 1200 fill the limit of 3 for "k"; at 1999 the call at 1000 is still
  // inside the 1000 ms window (1999 - 1000 = 999).
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.admit("k", 3, 1000 + i * 100));
  EXPECT_FALSE(limiter.admit("k", 3, 1999));
  // Keys are counted apart, so "other" starts empty.
  EXPECT_TRUE(limiter.admit("other", 3, 1999));
  EXPECT_TRUE(limiter.admit("k", 3, 2000));   // the call at 1000 left the window
  EXPECT_FALSE(limiter.admit("k", 3, 2099));  // 1100, 1200, 2000 are still in it
}

TEST(ControlReceived, ListsEveryCallWithoutHeaderValuesOrSecrets) {
  StandIn standIn;
  // One read each, in list order, so the log's entries 0 and 1 are Coupang and Naver.
  for (auto m : marketplaces::kMarketplaceList) (void)rightRead(standIn, m);
  const Answer a = standIn.call("GET", "/__marketplaces/received");
  ASSERT_EQ(a.status, 200);
  const auto calls = a.json()["calls"];
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["marketplace"], "COUPANG");
  EXPECT_EQ(calls[0]["method"], "GET");
  EXPECT_EQ(calls[0]["status"], 200);
  EXPECT_NE(calls[0]["query"].get<std::string>().find("status=ACCEPT"), std::string::npos);
  EXPECT_EQ(calls[1]["path"], "/external/v1/oauth2/token");
  // Every non-empty credential of every account must be absent from the log text. Empty ones are
  // skipped because find("") always matches at position 0.
  for (const auto& acct : standIn.store().accounts()) {
    for (const auto* secret : {&acct.accessKey, &acct.secretKey, &acct.clientId, &acct.clientSecret, &acct.apiKey}) {
      if (!secret->empty()) {
        EXPECT_EQ(a.body.find(*secret), std::string::npos);
      }
    }
  }
  EXPECT_EQ(standIn.call("DELETE", "/__marketplaces/received").status, 200);
  // After DELETE the log is empty, not missing.
  EXPECT_TRUE(standIn.call("GET", "/__marketplaces/received").json()["calls"].empty());
}

TEST(ControlOrders, NewPaidOrdersAppearInTheListAndInTheMarketplacesRead) {
  // Three orders per account give the 11st list a nonzero starting size.
  StandIn standIn(3);
  const auto before = standIn.call("GET", "/__marketplaces/orders?marketplace=11ST").json()["orders"].size();
  const Answer added = standIn.call("POST", "/__marketplaces/orders", {"Content-Type: application/json"},
                                    nlohmann::json{{"marketplace", "11ST"}, {"count", 2}}.dump());
  ASSERT_EQ(added.status, 200) << added.body;
  const auto after = standIn.call("GET", "/__marketplaces/orders?marketplace=11ST").json()["orders"];
  // The list grows by the "lines" the answer reports, which is compared instead of the requested
  // count of 2.
  EXPECT_EQ(after.size(), before + added.json()["lines"].get<std::size_t>());
  for (const auto& o : after) EXPECT_EQ(o["marketplace"], "11ST");
  const std::string newest = after.back()["order_id"];
  // The newest row is last, and its order_id must show up in the one-hour 11st read, so the added
  // orders are dated now.
  EXPECT_NE(rightRead(standIn, marketplaces::kElevenSt).body.find(newest), std::string::npos);
  // An m_name that names no account gives 404, even without a Content-Type header.
  EXPECT_EQ(standIn.call("POST", "/__marketplaces/orders", {}, R"({"marketplace":"11ST","m_name":"없는 계정"})").status, 404);
}

TEST(PrintAccounts, PrintsOneObjectPerAccountWithTheKeyRoutesFields) {
  // Two accounts for each of the three marketplaces, with an in-memory database so no file is left
  // behind.
  const std::string command = std::string(BRIMVAULT_MARKETPLACES_EXE) + " --db :memory: --accounts 2 --orders-per-account 1 --print-accounts";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // pclose returns the exit status, so 0 means the program exited cleanly.
  ASSERT_EQ(pclose(p), 0);
  // Parsing without exceptions yields a discarded value on bad output, so is_array fails and
  // prints the output instead of throwing.
  const auto list = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(list.is_array()) << out;
  // 6 = 3 marketplaces × 2 accounts.
  ASSERT_EQ(list.size(), 6u);
  const std::map<std::string, std::set<std::string>> fields{
      {"COUPANG", {"marketplace", "m_name", "vendor_id", "access_key", "secret_key"}},
      {"NAVER_SMARTSTORE", {"marketplace", "m_name", "client_id", "client_secret"}},
      {"11ST", {"marketplace", "m_name", "api_key"}},
  };
  // Each object must have exactly its marketplace's field set, with all values non-empty strings;
  // fields.at throws for an unlisted marketplace.
  for (const auto& a : list) {
    std::set<std::string> keys;
    for (const auto& [k, v] : a.items()) {
      keys.insert(k);
      EXPECT_FALSE(v.get<std::string>().empty()) << k;
    }
    EXPECT_EQ(keys, fields.at(a["marketplace"])) << a.dump();
  }
  // Accounts come grouped by marketplace (Coupang at 0–1, Naver at 2–3, 11st at 4–5), and the
  // second account of each gets a " 2" suffix.
  EXPECT_EQ(list[0]["m_name"], "쿠팡 실연동");
  EXPECT_EQ(list[1]["m_name"], "쿠팡 실연동 2");
  EXPECT_EQ(list[2]["m_name"], "스마트스토어 실연동");
  EXPECT_EQ(list[4]["m_name"], "11번가 실연동");
  EXPECT_TRUE(std::regex_match(list[0]["vendor_id"].get<std::string>(), std::regex("A[0-9]{8}")));
  // naverSign uses client_secret as the crypt salt, so it must have the $2a$04$ salt shape
  // followed by 22 characters.
  EXPECT_TRUE(std::regex_match(list[2]["client_secret"].get<std::string>(), std::regex(R"(\$2a\$04\$[./A-Za-z0-9]{22})")));
}
