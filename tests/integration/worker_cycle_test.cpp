// Collection cycles against the fake cloud over real sockets, with stand-in marketplaces.
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_cloud.h"
#include "unit/worker/worker_test_support.h"
#include "worker/mall_collector_worker.h"

using namespace std::chrono_literals;
using testing_support::CloudAnswer;
using testing_support::FakeCloud;
using testing_support::mallListJson;
using worker_testing::messages;
using Behaviour = worker_testing::ScriptedAdapter::Behaviour;

namespace {

// Opens and closes every cycle's block of log lines; the tests check it as the first and the last
// line.
const std::string kSeparator(50, '=');
// Start and summary lines are compared word for word, so any change to their text must be made
// here too.
const std::string kTestStart = "▶ [가상 테스트 모드] PC 로컬 쇼핑몰 API 수집 사이클 시작 (재고 변동 차단됨)";
const std::string kProdStart = "▶ [실서버 운영 모드] PC 로컬 쇼핑몰 API 수집 및 재고 동기화 사이클 시작";
const std::string kNoOrders = "✓ 신규 주문 없음 (전 채널 최신 상태 유지 중)";
const std::string kTestSaved = "✓ 가상 테스트 수집 적재 완료! (실제 판매 및 재고 영향 없음 - 안전)";

std::string accountsLine(int n) {
  return "✓ 활성 연동 쇼핑몰 계정 " + std::to_string(n) + "개 로드 완료 (쿠팡, 스마트스토어, 11번가 등)";
}
std::string parallelLine(int n) {
  return "⚡ Go 고루틴 병렬 수집 엔진 가동: " + std::to_string(n) + "개 쇼핑몰 API 동시 비차단(Non-Blocking) 호출 시작...";
}
// The last flag prints as true in TEST mode, meaning stock changes are blocked. For example,
// answeredLine(2, 3, 3, false) is what a PROD cycle writes when 2 of 3 accounts answered with 3
// orders between them.
std::string answeredLine(int ok, int n, int orders, bool test) {
  return "✓ " + std::to_string(ok) + "/" + std::to_string(n) + "개 쇼핑몰 API 고루틴 동시 응답 완료 (감지 주문 " +
         std::to_string(orders) + "건 / 재고변동 차단: " + (test ? "true" : "false") + ")";
}

class WorkerCycle : public ::testing::Test {
 protected:
  // No journal, confirm or cursor file is set, so these workers keep nothing between cycles.
  std::unique_ptr<worker::MallCollectorWorker> makeWorker(worker::WorkerTimings timings = worker_testing::quietTimings()) {
    worker::WorkerOptions o;
    o.cloudBaseURL = cloud_.baseUrl();
    o.timings = timings;
    o.adapters = markets_.registry();
    return std::make_unique<worker::MallCollectorWorker>(std::move(o));
  }

  // The worker log lines written since `from`, without their time prefix.
  static std::vector<std::string> linesSince(const worker::MallCollectorWorker& w, std::size_t from) {
    // The start is clamped to the number of lines, so a from past the end gives an empty list
    // instead of an iterator beyond end().
    auto all = messages(w.getStatus().logs);
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }

  // The closing lines of a cycle with the default 10-minute interval.
  static void expectClosing(const std::vector<std::string>& lines, const std::string& name) {
    // The last three lines are always the elapsed time with two decimals, then the next run's
    // clock time with the 10-minute note, then the separator.
    ASSERT_GE(lines.size(), 3u) << name;
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 3], std::regex(R"(■ 수집 사이클 완료 \(소요 시간: \d+\.\d\d초\))")))
        << name << ": " << lines[lines.size() - 3];
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex(R"(다음 정기 수집 예정: \d\d:\d\d:\d\d \(10분 후\))")))
        << name << ": " << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), kSeparator) << name;
  }

  // No account secret anywhere: worker log, debug log, order bodies.
  void expectNoSecrets(const worker::MallCollectorWorker& w, int accounts) {
    // Gathers every place a secret could leak (debug log, status log and each order POST body) and
    // searches them for the secrets of accounts 1 to n.
    std::string everything = debugLog_.text();
    for (const auto& l : w.getStatus().logs) everything += l + "\n";
    for (const auto& r : cloud_.received("/api/v1/orders")) everything += r.body;
    for (int i = 1; i <= accounts; ++i) {
      for (const auto& secret : testing_support::secretsOf(i)) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
      }
    }
  }

  worker_testing::DebugLogCapture debugLog_;
  FakeCloud cloud_;
  worker_testing::ScriptedMarketplaces markets_;
};

}  // namespace

// An empty account list still makes a full cycle of 9 lines: separator, start, accounts, parallel,
// answered, no-orders and the three closing lines. The list is asked for once per mode, so twice
// in all, and with nothing collected no order POST is sent.
TEST_F(WorkerCycle, zeroAccountsInBothModes) {
  for (const bool prod : {false, true}) {
    const std::string name = prod ? "PROD" : "TEST";
    auto w = makeWorker();
    w->setMode(prod ? "PROD" : "TEST");
    const auto from = w->getStatus().logs.size();
    w->executeSyncCycle();
    const auto lines = linesSince(*w, from);
    ASSERT_EQ(lines.size(), 9u) << name;
    EXPECT_EQ(lines[0], kSeparator) << name;
    EXPECT_EQ(lines[1], prod ? kProdStart : kTestStart) << name;
    EXPECT_EQ(lines[2], accountsLine(0)) << name;
    EXPECT_EQ(lines[3], parallelLine(0)) << name;
    EXPECT_EQ(lines[4], answeredLine(0, 0, 0, !prod)) << name;
    EXPECT_EQ(lines[5], kNoOrders) << name;
    expectClosing(lines, name);
    const auto s = w->getStatus();
    EXPECT_EQ(s.state, "IDLE") << name;
    // Set even when the cycle had nothing to do.
    EXPECT_NE(s.lastSyncAt, "-") << name;
    EXPECT_GT(s.nextInSec, 0) << name;
    EXPECT_EQ(s.stockUpdated, 0) << name;
  }
  EXPECT_EQ(cloud_.received("/api/v1/malls").size(), 2u);
  EXPECT_TRUE(cloud_.received("/api/v1/orders").empty());
}

TEST_F(WorkerCycle, testModeCycleWithTwoAccountsAndOneOrder) {
  // The scm names are spelled differently from the adapter types, yet they reach the COUPANG and
  // NAVER_SMARTSTORE adapters, as the lastCycleMalls checks below show.
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡 <본점> & 직영", "Coupang_본점", ""},
                                                            {"스마트스토어 2호", "Naver SmartStore", ""}}))});
  // With Naver giving nothing, the one order comes from the Coupang account.
  markets_.naver->ordersPerCall = 0;
  auto w = makeWorker();
  const auto from = w->getStatus().logs.size();
  w->executeSyncCycle();

  const auto lines = linesSince(*w, from);
  // Ten lines: the zero-account layout with the hand-over announcement and the saved line in place
  // of the no-orders line.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], kSeparator);
  EXPECT_EQ(lines[1], kTestStart);
  EXPECT_EQ(lines[2], accountsLine(2));
  EXPECT_EQ(lines[3], parallelLine(2));
  EXPECT_EQ(lines[4], answeredLine(2, 2, 1, true));
  EXPECT_EQ(lines[5], "📥 [가상 테스트 모드] 수집된 1건의 주문을 안전 모드로 서버에 기록합니다 (재고 차감 차단)...");
  EXPECT_EQ(lines[6], kTestSaved);
  expectClosing(lines, "TEST cycle");

  const auto get = cloud_.received("/api/v1/malls");
  ASSERT_EQ(get.size(), 1u);
  EXPECT_EQ(get[0].method, "GET");
  EXPECT_EQ(get[0].body, "");
  const auto posts = cloud_.received("/api/v1/orders");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].headers.get("X-Orbex-Mode"), "TEST");
  EXPECT_EQ(posts[0].headers.get("Content-Type"), "application/json");
  for (const auto& r : {get[0], posts[0]}) {
    EXPECT_FALSE(r.headers.has("Authorization"));
    EXPECT_FALSE(r.headers.has("Cookie"));
  }
  const auto body = json::Sorted::parse(posts[0].body);
  EXPECT_EQ(body["mode"], "TEST");
  ASSERT_EQ(body["orders"].size(), 1u);
  const auto& order = body["orders"][0];
  // An order carries exactly 14 fields, so adding or dropping one breaks this test.
  EXPECT_EQ(order.size(), 14u);
  EXPECT_EQ(order["mall_name"], "쿠팡 <본점> & 직영");
  EXPECT_NE(posts[0].body.find("\\u003c본점\\u003e \\u0026"), std::string::npos) << posts[0].body;
  EXPECT_EQ(order["order_id"], order["mall_order_id"]);
  EXPECT_EQ(order["product_name"], order["product_code"]);
  // The stand-in marketplace sells 2 pieces at 19,900 each.
  EXPECT_EQ(order["quantity"], 2);
  EXPECT_EQ(order["unit_price"], 19900);
  // 2 pieces × 19900 = 39800. The raw check below also pins that it is written as a whole number
  // followed directly by a comma.
  EXPECT_EQ(order["total_amount"], 39800);
  EXPECT_NE(posts[0].body.find("\"total_amount\":39800,"), std::string::npos) << posts[0].body;

  const auto s = w->getStatus();
  EXPECT_EQ(s.ordersCount, 1);
  EXPECT_EQ(s.stockUpdated, 0);
  EXPECT_TRUE(markets_.coupang->stockCalls().empty());
  EXPECT_TRUE(markets_.naver->stockCalls().empty());
  EXPECT_LE(s.csCount + s.returnsCount + s.refundsCount, 6);
  ASSERT_EQ(s.lastCycleMalls.size(), 2u);
  // Positions count from 1, in list order.
  EXPECT_EQ(s.lastCycleMalls[0].position, 1);
  EXPECT_EQ(s.lastCycleMalls[0].adapter, "COUPANG");
  EXPECT_TRUE(s.lastCycleMalls[0].fetchOk);
  EXPECT_EQ(s.lastCycleMalls[0].orders, 1);
  EXPECT_EQ(s.lastCycleMalls[1].adapter, "NAVER_SMARTSTORE");
  EXPECT_TRUE(s.lastCycleMalls[1].fetchOk);
  EXPECT_EQ(s.lastCycleMalls[1].orders, 0);
  // `since` is a day before the fetch.
  const auto since = markets_.coupang->sinceSeen().at(0);
  // The lower bound of one minute allows for the time the cycle took between the fetch and this
  // check.
  EXPECT_LE(since, std::chrono::system_clock::now() - 24h);
  EXPECT_GT(since, std::chrono::system_clock::now() - 24h - 1min);
  expectNoSecrets(*w, 2);
}

// In PROD, stock is pushed and counted even though the order hand-over fails; the failed hand-over
// leaves ordersCount at 0.
TEST_F(WorkerCycle, prodModePushesStockAndCountsItEvenWhenTheHandOverFails) {
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}, {"11번가 본점", "11번가", ""}}))});
  cloud_.scriptOrders({CloudAnswer::text(500, "boom")});
  auto w = makeWorker();
  w->setMode("PROD");
  const auto from = w->getStatus().logs.size();
  w->executeSyncCycle();

  const auto lines = linesSince(*w, from);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], kProdStart);
  EXPECT_EQ(lines[4], answeredLine(2, 2, 2, false));
  EXPECT_EQ(lines[5], "📤 [실서버 운영 모드] 수집된 2건의 주문을 중앙 서버로 전송 및 가용재고 자동 차감...");
  EXPECT_EQ(lines[6], "⚠️ 중앙 서버 통신 오류: server error (500): boom");
  expectClosing(lines, "PROD cycle");

  const auto posts = cloud_.received("/api/v1/orders");
  // The 500 answer is followed by one more POST, and both carry the same body.
  ASSERT_EQ(posts.size(), 2u);
  for (const auto& p : posts) {
    EXPECT_EQ(p.headers.get("X-Orbex-Mode"), "PROD");
    EXPECT_EQ(p.body, posts[0].body);  // built once
  }
  EXPECT_EQ(json::Sorted::parse(posts[0].body)["mode"], "PROD");
  for (const auto& adapter : {markets_.coupang, markets_.eleven}) {
    const auto calls = adapter->stockCalls();
    ASSERT_EQ(calls.size(), 1u) << adapter->getMallType();
    ASSERT_EQ(calls[0].size(), 1u);
    const auto& line = calls[0][0];
    EXPECT_EQ(line.gid, "GD-SAMPLE");
    EXPECT_EQ(line.mallGID, "MALL-PRD-01");
    EXPECT_EQ(line.mallOptID, "MALL-OPT-01");
    // The sample stock amount varies from run to run within 10 to 59, so only its range is
    // checked.
    EXPECT_TRUE(line.stockAmount >= 10 && line.stockAmount <= 59) << line.stockAmount;
    EXPECT_FALSE(line.isSoldOut);
  }
  const auto s = w->getStatus();
  EXPECT_EQ(s.stockUpdated, 6);
  EXPECT_EQ(s.ordersCount, 0);
}

TEST_F(WorkerCycle, liveAccountsGoThroughTheirOwnAdapterAndReportTheirOwnErrors) {
  cloud_.scriptMalls({CloudAnswer::json(
      200, mallListJson({{"쿠팡", "COUPANG", ""}, {"쿠팡 실연동", "COUPANG", ""}, {"스마트스토어 실연동", "NAVER", ""}}))});
  auto liveOk = worker_testing::ScriptedMarketplaces::make("LIVE-CP");
  liveOk->ordersPerCall = 2;
  auto liveDown = worker_testing::ScriptedMarketplaces::make("LIVE-NV");
  liveDown->behaviour = Behaviour::Error;
  const std::string canary = "LIVE-KEY-CANARY-7f3a";
  auto o = worker::WorkerOptions{};
  o.cloudBaseURL = cloud_.baseUrl();
  o.timings = worker_testing::quietTimings();
  o.adapters = markets_.registry();
  o.liveAccounts = [&](const mall::Mall& listed) -> std::optional<worker::LiveAccount> {
    // Only the account named "쿠팡" stays simulated. The other two get the live adapters with the
    // canary key, which is why the registry's Naver adapter is never fetched.
    if (listed.mName == "쿠팡") return std::nullopt;
    mall::Mall withKeys = listed;
    withKeys.mapiKey = canary;
    return worker::LiveAccount{listed.mName == "쿠팡 실연동" ? liveOk : liveDown, withKeys};
  };
  auto w = std::make_unique<worker::MallCollectorWorker>(std::move(o));
  w->setMode("PROD");
  const auto from = w->getStatus().logs.size();
  w->executeSyncCycle();

  // The simulated account is as it was; the live ones get their adapter and this PC's keys.
  EXPECT_EQ(markets_.coupang->fetches(), 1);
  EXPECT_EQ(markets_.naver->fetches(), 0);
  EXPECT_EQ(liveOk->apiKeysSeen(), std::vector<std::string>{canary});
  EXPECT_EQ(liveDown->apiKeysSeen(), std::vector<std::string>{canary});

  const auto lines = linesSince(*w, from);
  // 2 of 3 accounts answered, with 3 orders: 1 from the simulated account and 2 from liveOk.
  EXPECT_EQ(lines.at(4), answeredLine(2, 3, 3, false));
  EXPECT_EQ(lines.at(5), "⚠️ [스마트스토어 실연동] 주문 수집 실패: marketplace down");
  const auto s = w->getStatus();
  ASSERT_EQ(s.lastCycleMalls.size(), 3u);
  const auto& sim = s.lastCycleMalls[0];
  EXPECT_TRUE(sim.fetchOk && !sim.live && sim.error.empty() && sim.mName == "쿠팡");
  const auto& ok = s.lastCycleMalls[1];
  EXPECT_TRUE(ok.fetchOk && ok.live && ok.error.empty());
  EXPECT_EQ(ok.orders, 2);
  const auto& down = s.lastCycleMalls[2];
  EXPECT_TRUE(!down.fetchOk && down.live);
  EXPECT_EQ(down.error, "marketplace down");
  EXPECT_EQ(down.adapter, "NAVER_SMARTSTORE");

  // PROD: only the simulated account pushes its sample stock line, and only it is counted.
  EXPECT_EQ(markets_.coupang->stockCalls().size(), 1u);
  EXPECT_TRUE(liveOk->stockCalls().empty());
  EXPECT_TRUE(liveDown->stockCalls().empty());
  // Live accounts push no stock, so this count comes from the simulated account alone.
  EXPECT_EQ(s.stockUpdated, 3);
  EXPECT_EQ(s.ordersCount, 3);

  const json::Ordered j = worker::toJson(s);
  EXPECT_EQ(j["last_cycle_malls"][2]["m_name"], "스마트스토어 실연동");
  EXPECT_EQ(j["last_cycle_malls"][2]["live"], true);
  EXPECT_EQ(j["last_cycle_malls"][2]["error"], "marketplace down");
  // The canary key must appear in none of the debug log, the status JSON or the order bodies.
  std::string everything = debugLog_.text() + j.dump();
  for (const auto& r : cloud_.received("/api/v1/orders")) everything += r.body;
  EXPECT_EQ(everything.find(canary), std::string::npos);
}

TEST_F(WorkerCycle, twentyFifthAccountWaitsForASlot) {
  auto list = testing_support::accounts(25, "COUPANG");
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson(list))});
  // The 500 ms delay keeps every fetch running at once, so the peak of 24 running shows the limit
  // and that the 25th fetch waited for a slot.
  markets_.coupang->delay = 500ms;
  auto w = makeWorker();
  w->executeSyncCycle();
  EXPECT_EQ(markets_.coupang->fetches(), 25);
  EXPECT_EQ(markets_.coupang->maxRunning(), 24);
  const auto lines = messages(w->getStatus().logs);
  EXPECT_NE(std::find(lines.begin(), lines.end(), answeredLine(25, 25, 25, true)), lines.end());
  expectNoSecrets(*w, 25);
}

TEST_F(WorkerCycle, accountListedTwiceIsCollectedTwice) {
  // Two identical entries are not merged: each one is fetched and each one's order is sent.
  cloud_.scriptMalls({CloudAnswer::json(200, "{\"malls\":[{\"m_name\":\"a\",\"scm_name\":\"naver\"},"
                                             "{\"m_name\":\"a\",\"scm_name\":\"naver\"}]}")});
  auto w = makeWorker();
  w->executeSyncCycle();
  EXPECT_EQ(markets_.naver->fetches(), 2);
  EXPECT_EQ(json::Sorted::parse(cloud_.received("/api/v1/orders").at(0).body)["orders"].size(), 2u);
}

TEST_F(WorkerCycle, slowFailingAndFaultingAdaptersCostOnlyTheirAccount) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    std::chrono::milliseconds delay;
    int okMalls;
    int orders;
  };
  const std::vector<Case> cases{
      // Past its deadline the adapter's answer is still used as it comes.
      {"slower than its deadline", Behaviour::Orders, 3s, 2, 2},
      {"error", Behaviour::Error, 0ms, 1, 1},
      {"fault", Behaviour::Throw, 0ms, 1, 1},
  };
  auto timings = worker_testing::quietTimings();
  // The fetch limit of 100 ms is well below the slow case's 3 s delay.
  timings.mallFetchLimit = 100ms;
  for (const auto& c : cases) {
    // Each case builds its own cloud and marketplaces, so request and fetch counters do not carry
    // from one case to the next.
    FakeCloud cloud;
    cloud.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}, {"네이버", "NAVER", ""}}))});
    worker_testing::ScriptedMarketplaces markets;
    markets.coupang->behaviour = c.behaviour;
    markets.coupang->delay = c.delay;
    worker::WorkerOptions o;
    o.cloudBaseURL = cloud.baseUrl();
    o.timings = timings;
    o.adapters = markets.registry();
    worker::MallCollectorWorker w(std::move(o));
    w.executeSyncCycle();
    const auto lines = messages(w.getStatus().logs);
    // Only the faulty Coupang account is lost. The Naver account still answers, and its order is
    // still saved.
    EXPECT_NE(std::find(lines.begin(), lines.end(), answeredLine(c.okMalls, 2, c.orders, true)), lines.end()) << c.name;
    EXPECT_NE(std::find(lines.begin(), lines.end(), kTestSaved), lines.end()) << c.name;
    const auto s = w.getStatus();
    EXPECT_EQ(s.ordersCount, c.orders) << c.name;
    EXPECT_EQ(s.lastCycleMalls.at(0).fetchOk, c.okMalls == 2) << c.name;
    EXPECT_TRUE(s.lastCycleMalls.at(1).fetchOk) << c.name;
    if (c.delay > 0ms) {
      EXPECT_EQ(markets.coupang->fetchesPastDeadline(), 1) << c.name;
    }
  }
}

TEST_F(WorkerCycle, accountListAnswers) {
  struct Case {
    const char* name;
    CloudAnswer answer;
    const char* failure;  // nullptr: zero accounts, no failure
  };
  const std::vector<Case> cases{
      {"malls null", CloudAnswer::json(200, R"({"malls":null})"), nullptr},
      // A refused or failing cloud is a failed cycle, never a quiet day with zero accounts.
      {"401 refused", CloudAnswer::json(401, R"({"error":"unauthorized"})"), "server error (401)"},
      {"500 with malls", CloudAnswer::json(500, R"({"malls":[{"m_name":"a"}]})"), "server error (500)"},
      {"502 plain text", CloudAnswer::text(502, "Bad Gateway"), "server error (502)"},
      {"200 plain text", CloudAnswer::text(200, "Bad Gateway"), "a JSON value cannot begin with 'B'"},
      {"amount as text",
       CloudAnswer::json(200, R"({"malls":[{"m_name":"a","mpwd":"pw-S3cret-0001","m_gamount":"1000"}]})"),
       "JSON: Mall.m_gamount is a string, not a whole number"},
      {"connection dropped", CloudAnswer::dropped(), "GET http://" /* then the transport's own words */},
  };
  for (const auto& c : cases) {
    cloud_.scriptMalls({c.answer});
    auto w = makeWorker();
    const auto from = w->getStatus().logs.size();
    w->executeSyncCycle();
    const auto lines = linesSince(*w, from);
    // A null list counts as zero accounts, not as a failure: the full 9-line cycle runs and no
    // lastError is set.
    if (c.failure == nullptr) {
      ASSERT_EQ(lines.size(), 9u) << c.name;
      EXPECT_EQ(lines[2], accountsLine(0)) << c.name;
      EXPECT_EQ(lines[5], kNoOrders) << c.name;
      EXPECT_EQ(w->getStatus().lastError, "") << c.name;
      continue;
    }
    // A failed list gives six lines: separator, start, the failure line and the three closing
    // lines, with no "✓" line anywhere.
    ASSERT_EQ(lines.size(), 6u) << c.name;
    EXPECT_EQ(lines[1], kTestStart) << c.name;
    const std::string prefix = "⚠️ 쇼핑몰 계정 조회 실패 (중앙 서버 연동): ";
    // A prefix match, because after the given words the dropped-connection case carries the
    // transport's own text.
    EXPECT_TRUE(lines[2].starts_with(prefix + c.failure)) << c.name << ": " << lines[2];
    for (const auto& l : lines) EXPECT_FALSE(l.starts_with("✓")) << c.name << ": " << l;
    expectClosing(lines, c.name);
    const auto s = w->getStatus();
    EXPECT_TRUE(s.lastCycleMalls.empty()) << c.name;
    EXPECT_TRUE(s.lastError.starts_with(std::string("쇼핑몰 계정 조회 실패 (중앙 서버 연동): ") + c.failure))
        << c.name << ": " << s.lastError;
    expectNoSecrets(*w, 1);
  }
  // No case ever reaches the order hand-over.
  EXPECT_TRUE(cloud_.received("/api/v1/orders").empty());
}

TEST_F(WorkerCycle, theLastErrorIsClearedByACycleThatGoesThrough) {
  // The first cycle gets the 500 answer and the second gets the 200.
  cloud_.scriptMalls({CloudAnswer::json(500, R"({"malls":[]})"), CloudAnswer::json(200, R"({"malls":[]})")});
  auto w = makeWorker();
  w->executeSyncCycle();
  EXPECT_EQ(w->getStatus().lastError, "쇼핑몰 계정 조회 실패 (중앙 서버 연동): server error (500)");
  w->executeSyncCycle();
  EXPECT_EQ(w->getStatus().lastError, "");
}

TEST_F(WorkerCycle, handOverRetriedAfterADroppedConnection) {
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}}))});
  cloud_.scriptOrders({CloudAnswer::dropped(), CloudAnswer::json(200, "{}")});
  auto w = makeWorker();
  const auto from = w->getStatus().logs.size();
  w->executeSyncCycle();
  const auto lines = linesSince(*w, from);
  // Eleven lines: the usual ten plus the retry notice at index 6, which comes before the saved
  // line.
  ASSERT_EQ(lines.size(), 11u);
  const std::string retry = "  ↳ [재시도 1/2] 중앙 서버 통신 일시 지연: POST " + cloud_.baseUrl() + "/api/v1/orders: ";
  EXPECT_TRUE(lines[6].starts_with(retry)) << lines[6];
  EXPECT_EQ(lines[7], kTestSaved);
  const auto posts = cloud_.received("/api/v1/orders");
  ASSERT_EQ(posts.size(), 2u);
  // The retry resends exactly the same body.
  EXPECT_EQ(posts[1].body, posts[0].body);
  EXPECT_EQ(w->getStatus().ordersCount, 1);
}

TEST_F(WorkerCycle, createdTwiceIsAFailureWithoutRetryLines) {
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}}))});
  // A 201 answer counts as a failure. Two POSTs reach the cloud, yet no retry line is written and
  // no order is counted.
  cloud_.scriptOrders({CloudAnswer::json(201, R"({"created":1})")});
  auto w = makeWorker();
  const auto from = w->getStatus().logs.size();
  w->executeSyncCycle();
  const auto lines = linesSince(*w, from);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[6], "⚠️ 중앙 서버 통신 오류: server error (201): {\"created\":1}");
  for (const auto& l : lines) EXPECT_EQ(l.find("재시도"), std::string::npos) << l;
  EXPECT_EQ(cloud_.received("/api/v1/orders").size(), 2u);
  EXPECT_EQ(w->getStatus().ordersCount, 0);
}

TEST_F(WorkerCycle, cycleDeadlinePassedBeforeTheHandOverSendsNothing) {
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}}))});
  // The marketplace ignores cancellation and takes longer than the whole 150 ms cycle limit, so
  // the limit has passed before the hand-over. Nothing is posted, the time-limit line is logged,
  // and the worker returns to IDLE.
  markets_.coupang->delay = 400ms;
  markets_.coupang->ignoreCancel = true;  // a stuck marketplace outlives the whole cycle
  auto timings = worker_testing::quietTimings();
  timings.cycleLimit = 150ms;
  auto w = makeWorker(timings);
  w->executeSyncCycle();
  const auto lines = messages(w->getStatus().logs);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "⚠️ 중앙 서버 통신 오류: time limit reached"),
            lines.end());
  EXPECT_TRUE(cloud_.received("/api/v1/orders").empty());
  EXPECT_EQ(w->getStatus().state, "IDLE");
}

TEST_F(WorkerCycle, cycleStartedWhileOneRunsEndsSilently) {
  // The held answer keeps the first cycle waiting on the account list until release(), so the
  // second call arrives while that cycle is still RUNNING.
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}})).held()});
  auto w = makeWorker();
  std::thread first([&] { w->executeSyncCycle(); });
  ASSERT_TRUE(cloud_.waitForRequests("/api/v1/malls", 1));
  EXPECT_EQ(w->getStatus().state, "RUNNING");
  w->setMode("PROD");  // takes effect with the next cycle
  const auto before = w->getStatus().logs.size();
  // A cycle started while another runs returns without writing any log line.
  w->executeSyncCycle();
  EXPECT_EQ(w->getStatus().logs.size(), before);
  cloud_.release();
  first.join();
  EXPECT_EQ(cloud_.received("/api/v1/malls").size(), 1u);
  // The first cycle was already under way when the mode changed, so its hand-over still says TEST.
  EXPECT_EQ(cloud_.received("/api/v1/orders").at(0).headers.get("X-Orbex-Mode"), "TEST");
  EXPECT_EQ(w->getStatus().state, "IDLE");
}
