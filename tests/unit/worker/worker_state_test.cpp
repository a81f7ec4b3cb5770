// Worker record, log, mode, interval, trigger and status texts, without any thread of its own.
#include "worker/mall_collector_worker.h"

#include <array>
#include <regex>

#include <gtest/gtest.h>

#include "unit/worker/worker_test_support.h"
#include "worker/worker_status.h"

using namespace std::chrono_literals;
using worker_testing::messages;

namespace {

// The three lines every new worker logs, in order, checked without their time prefix.
const std::string kStartLines[] = {
    "Brimvault 로컬 쇼핑몰 API 수집 엔진 가동 (기본 모드: 🟡 가상 테스트 모드)",
    "설계 준수: 중앙 서버가 아닌 직원 PC의 로컬 네트워크(사무실 IP)를 통해 각 몰 API에 직접 접근합니다.",
    "안전 보장: 가상 테스트 모드에서는 주문·CS·반품·환불 조회 수집만 수행하며, 쇼핑몰 및 서버의 실제 재고 변동이 100% "
    "차단됩니다.",
};
// The line logged on each switch to live mode; kTestLine is the switch back.
const std::string kProdLine =
    "⚠️ [모드 전환] 실서버 운영 모드 (PRODUCTION LIVE)로 전환되었습니다. 쇼핑몰 재고 연동 및 주문 처리가 활성화됩니다.";
const std::string kTestLine =
    "🛡️ [모드 전환] 가상 테스트 모드 (TEST / SANDBOX)로 전환되었습니다. 재고 차감 및 쇼핑몰 전송이 원천 차단됩니다.";

class WorkerState : public ::testing::Test {
 protected:
  // Quiet timings keep the scheduler and watchdog from firing; an interval unit of 60s makes
  // setInterval count minutes, so 5 means 300 seconds.
  worker::WorkerOptions options() {
    worker::WorkerOptions o;
    o.cloudBaseURL = "http://127.0.0.1:9";
    o.timings = worker_testing::quietTimings();
    o.timings.intervalUnit = 60s;
    return o;
  }
  // Constructed before each test body, so the debug log file is already open when the worker
  // writes its start lines.
  worker_testing::DebugLogCapture debugLog_;
};

}  // namespace

TEST_F(WorkerState, newWorkerStatusAndItsJson) {
  worker::MallCollectorWorker w(options());
  const auto s = w.getStatus();
  EXPECT_EQ(s.state, "IDLE");
  EXPECT_EQ(s.mode, "TEST");
  EXPECT_EQ(s.intervalMin, 10);
  EXPECT_EQ(s.lastSyncAt, "-");
  EXPECT_EQ(s.nextSyncAt, "준비 중...");
  EXPECT_EQ(s.nextInSec, 0);
  ASSERT_EQ(s.logs.size(), 3u);
  // Each worker log line starts with an 11-character [HH:MM:SS] prefix, which messages strips
  // before the texts are compared.
  const std::regex prefix(R"(^\[\d{2}:\d{2}:\d{2}\] )");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::regex_search(s.logs[i], prefix)) << s.logs[i];
    EXPECT_EQ(messages(s.logs)[i], kStartLines[i]);
  }

  const std::string text = json::encode(worker::toJson(s));
  const std::string head =
      "{\"state\":\"IDLE\",\"mode\":\"TEST\",\"interval_min\":10,\"last_sync_at\":\"-\",\"next_sync_at\":\"준비 중...\","
      "\"next_in_sec\":0,\"orders_count\":0,\"cs_count\":0,\"returns_count\":0,\"refunds_count\":0,\"stock_updated\":0,"
      "\"logs\":[";
  // Log lines carry the time of the run, so only the fixed head and tail of the JSON are compared;
  // the keys come in a fixed order.
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_TRUE(text.ends_with("],\"last_error\":\"\",\"last_cycle_malls\":[],\"pending_orders\":0}")) << text;
}

TEST_F(WorkerState, workerLogIsMirroredToTheDebugLogInTheSameOrder) {
  worker::MallCollectorWorker w(options());
  w.setMode("PROD");
  const std::string log = debugLog_.text();
  std::size_t at = 0;
  // Each search starts just past the previous match, so the lines must appear in this order and
  // not merely somewhere.
  for (const auto& line : {kStartLines[0], kStartLines[1], kStartLines[2], kProdLine}) {
    const auto found = log.find(" [PC-Worker] " + line + "\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found + 1;
  }
  // The debug log carries its own date and time instead of the worker log's prefix.
  EXPECT_TRUE(std::regex_search(log, std::regex(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[PC-Worker\] Brimvault)")));
}

TEST_F(WorkerState, onlyTheExactTextProdSelectsLiveMode) {
  struct Case {
    const char* given;
    const char* mode;
  };
  // Only the exact upper-case word with no spaces selects PROD; other cases, padding, empty text
  // and any other word fall back to TEST.
  constexpr std::array cases{
      Case{"PROD", "PROD"}, Case{"prod", "TEST"}, Case{"Prod", "TEST"}, Case{" PROD", "TEST"},
      Case{"PROD ", "TEST"}, Case{"", "TEST"},    Case{"TEST", "TEST"}, Case{"LIVE", "TEST"},
  };
  worker::MallCollectorWorker w(options());
  for (const auto& c : cases) {
    w.setMode("PROD");  // start from live mode so a fall back to TEST shows
    w.setMode(c.given);
    const auto s = w.getStatus();
    EXPECT_EQ(s.mode, c.mode) << "'" << c.given << "'";
    // Each call logs its switch line, even a TEST that follows the PROD set just before.
    EXPECT_EQ(messages(s.logs).back(), std::string(c.mode) == "PROD" ? kProdLine : kTestLine) << "'" << c.given << "'";
  }
}

TEST_F(WorkerState, intervalChanges) {
  worker::MallCollectorWorker w(options());
  // Zero and negative both pause: the stored value stays as given, no next time is shown and
  // nextInSec is 0.
  for (std::int64_t paused : {0, -5}) {
    w.setInterval(paused);
    const auto s = w.getStatus();
    EXPECT_EQ(s.intervalMin, paused);
    EXPECT_EQ(s.nextSyncAt, "일시 정지됨");
    EXPECT_EQ(s.nextInSec, 0);
    EXPECT_EQ(messages(s.logs).back(), "주기적 자동 수집이 [일시 정지]되었습니다. (수동 실행 가능)");
  }

  // Makes local time UTC so the worker's times can be compared with gmtime output.
  worker_testing::UtcZone utc;
  // The expected texts come from the C library's UTC calendar, not from the worker's formatter.
  const auto utcText = [](std::chrono::system_clock::time_point t, const char* pattern) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    char buf[32];
    std::strftime(buf, sizeof buf, pattern, std::gmtime(&secs));
    return std::string(buf);
  };
  // before and after bracket the call, so the due time must match five minutes past one of them.
  const auto before = std::chrono::system_clock::now();
  w.setInterval(5);
  const auto after = std::chrono::system_clock::now();
  const auto s = w.getStatus();
  EXPECT_EQ(s.intervalMin, 5);
  // 5 × 60s gives 300 seconds; the lower bound allows for cut-off fractions and time passing
  // before getStatus.
  EXPECT_GE(s.nextInSec, 298);
  EXPECT_LE(s.nextInSec, 300);
  const bool dueAtFiveMinutes = s.nextSyncAt == utcText(before + 5min, "%Y-%m-%d %H:%M:%S") ||
                                s.nextSyncAt == utcText(after + 5min, "%Y-%m-%d %H:%M:%S");
  EXPECT_TRUE(dueAtFiveMinutes) << s.nextSyncAt;
  const std::string line = messages(s.logs).back();
  EXPECT_TRUE(line == "수집 주기가 [5분]으로 변경되었습니다. 다음 수집: " + utcText(before + 5min, "%H:%M:%S") ||
              line == "수집 주기가 [5분]으로 변경되었습니다. 다음 수집: " + utcText(after + 5min, "%H:%M:%S"))
      << line;

  // A huge interval is stored and shown as given; only the time arithmetic is capped.
  w.setInterval(INT64_MAX);
  EXPECT_EQ(w.getStatus().intervalMin, INT64_MAX);
  // Stays positive, so the capped arithmetic did not wrap to a negative wait.
  EXPECT_GT(w.getStatus().nextInSec, 0);
}

TEST_F(WorkerState, statusTextsFromTheFields) {
  worker_testing::UtcZone utc;
  // makeStatus takes now as an argument, so literal expected times can be used.
  const auto now = worker_testing::kDec16At090507;
  struct Case {
    const char* name;
    std::int64_t interval;
    std::optional<worker::TimePoint> next;
    std::string nextText;
    std::int64_t nextInSec;
  };
  // 90.9 seconds ahead shows 90, whole seconds only; a past time is still shown but counts as 0
  // seconds; a zero or negative interval shows paused whatever the next time.
  const std::vector<Case> cases{
      {"unset", 10, std::nullopt, "준비 중...", 0},
      {"ahead, fraction cut off", 10, now + 90s + 900ms, "2026-12-16 09:06:37", 90},
      {"in the past: due or running", 10, now - 5s, "2026-12-16 09:05:02", 0},
      {"paused wins over a set time", 0, now + 90s, "일시 정지됨", 0},
      {"negative interval", -1, std::nullopt, "일시 정지됨", 0},
  };
  for (const auto& c : cases) {
    worker::WorkerFields f;
    f.intervalMin = c.interval;
    f.nextSync = c.next;
    f.lastSync = now;
    const auto s = worker::makeStatus(f, now);
    EXPECT_EQ(s.nextSyncAt, c.nextText) << c.name;
    EXPECT_EQ(s.nextInSec, c.nextInSec) << c.name;
    EXPECT_EQ(s.lastSyncAt, "2026-12-16 09:05:07") << c.name;
  }
  EXPECT_EQ(worker::clockTime(now), "09:05:07");
  EXPECT_EQ(worker::clockTime(now + 3h + 30min), "12:35:07");
  EXPECT_EQ(worker::wireTime(std::chrono::system_clock::from_time_t(1767225599)), "2025-12-31 23:59:59");
}

TEST_F(WorkerState, watchdogTextsNameTheConfiguredLimit) {
  EXPECT_EQ(worker::watchdogLine(75s),
            "⚠️ [Watchdog 복구] 수집 작업 지연(75초 초과) 감지: 작업을 안전하게 강제 취소하고 정상 상태(IDLE)로 복구했습니다.");
  // A limit under a second keeps one decimal; whole seconds print without one.
  EXPECT_EQ(worker::limitSeconds(200ms), "0.2");
  EXPECT_EQ(worker::limitSeconds(120s), "120");
  EXPECT_EQ(worker::giveUpError(75s),
            "수집 작업 지연(75초 초과): 사이클을 강제 취소했습니다. 이번 수집은 완료되지 않았습니다.");
}

TEST_F(WorkerState, logKeepsTheSeventyNewestLines) {
  worker::MallCollectorWorker w(options());
  for (int i = 1; i <= 68; ++i) w.setInterval(i);  // 3 start lines + 68 = 71 lines written
  const auto logs = messages(w.getStatus().logs);
  ASSERT_EQ(logs.size(), 70u);
  EXPECT_EQ(logs.front(), kStartLines[1]);  // the first line was pushed out
  EXPECT_TRUE(logs.back().starts_with("수집 주기가 [68분]")) << logs.back();
  // Ten more lines still leave exactly 70, so the cap holds on each later write.
  for (int i = 0; i < 10; ++i) w.setMode("TEST");
  EXPECT_EQ(w.getStatus().logs.size(), 70u);
}

TEST_F(WorkerState, secondTriggerBeforeTheSchedulerTakesTheFirst) {
  worker::MallCollectorWorker w(options());  // not started: nothing takes the signal
  w.triggerSync();
  // The first trigger is never taken because the worker was not started, so the second finds it
  // still waiting and is refused with a log line.
  w.triggerSync();
  const auto logs = messages(w.getStatus().logs);
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[logs.size() - 2], "사용자 요청: 즉시 쇼핑몰 전체 수집/동기화 작업을 시작합니다.");
  EXPECT_EQ(logs.back(), "이미 수집 작업이 대기 중이거나 실행 중입니다.");
}
