// The worker's own threads with short timings: the first trigger, the interval timer, triggers
// during a cycle, and the watchdog.
#include <algorithm>

#include <gtest/gtest.h>

#include "support/fake_cloud.h"
#include "unit/worker/worker_test_support.h"
#include "worker/mall_collector_worker.h"

using namespace std::chrono_literals;
using testing_support::CloudAnswer;
using testing_support::FakeCloud;
using worker_testing::messages;

namespace {

const std::string kRequestLine = "사용자 요청: 즉시 쇼핑몰 전체 수집/동기화 작업을 시작합니다.";
const std::string kSeparator(50, '=');
// The limit in the line is the configured one: 200 ms in the watchdog test below.
const std::string kWatchdogLine =
    "⚠️ [Watchdog 복구] 수집 작업 지연(0.2초 초과) 감지: 작업을 안전하게 강제 취소하고 정상 상태(IDLE)로 복구했습니다.";

class WorkerScheduler : public ::testing::Test {
 protected:
  std::unique_ptr<worker::MallCollectorWorker> makeWorker(const worker::WorkerTimings& t) {
    worker::WorkerOptions o;
    o.cloudBaseURL = cloud_.baseUrl();
    o.timings = t;
    o.adapters = markets_.registry();
    return std::make_unique<worker::MallCollectorWorker>(std::move(o));
  }

  // Waits until the worker log holds `line` at least `count` times.
  static bool waitForLine(const worker::MallCollectorWorker& w, const std::string& line, int count = 1,
                          std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      const auto lines = messages(w.getStatus().logs);
      if (std::count(lines.begin(), lines.end(), line) >= count) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  static std::ptrdiff_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : it - lines.begin();
  }

  worker_testing::DebugLogCapture debugLog_;
  FakeCloud cloud_;
  worker_testing::ScriptedMarketplaces markets_;
};

}  // namespace

TEST_F(WorkerScheduler, startTriggersTheFirstCycle) {
  auto t = worker_testing::quietTimings();
  t.startTrigger = 20ms;
  auto w = makeWorker(t);
  w->start();
  w->start();  // a second start changes nothing
  ASSERT_TRUE(cloud_.waitForRequests("/api/v1/malls", 1));
  ASSERT_TRUE(waitForLine(*w, kSeparator, 2));
  const auto lines = messages(w->getStatus().logs);
  const auto request = indexOf(lines, kRequestLine);
  ASSERT_GE(request, 0);
  EXPECT_LT(request, indexOf(lines, kSeparator));
  EXPECT_EQ(cloud_.received("/api/v1/malls").size(), 1u);
}

TEST_F(WorkerScheduler, intervalChangeWaitsForTheRunningWait) {
  auto t = worker_testing::quietTimings();
  t.intervalUnit = 100ms;
  auto w = makeWorker(t);
  w->setInterval(4);  // the first wait: 400 ms
  const auto started = std::chrono::steady_clock::now();
  w->start();
  w->setInterval(1);  // 100 ms, from the next wait on
  ASSERT_TRUE(cloud_.waitForRequests("/api/v1/malls", 1));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms);
  // From then on a cycle every interval.
  EXPECT_TRUE(cloud_.waitForRequests("/api/v1/malls", 4));
}

TEST_F(WorkerScheduler, pausedRunsOnlyTriggeredCycles) {
  auto t = worker_testing::quietTimings();
  t.intervalUnit = 10ms;
  t.startTrigger = 10ms;
  auto w = makeWorker(t);
  w->setInterval(0);
  w->start();
  ASSERT_TRUE(cloud_.waitForRequests("/api/v1/malls", 1));
  ASSERT_TRUE(waitForLine(*w, kSeparator, 2));
  // Without a timer the scheduler only wakes for a trigger.
  EXPECT_FALSE(cloud_.waitForRequests("/api/v1/malls", 2, 300ms));
  w->triggerSync();
  EXPECT_TRUE(cloud_.waitForRequests("/api/v1/malls", 2));
}

TEST_F(WorkerScheduler, triggerDuringACycleStartsATaskThatEndsAtOnce) {
  cloud_.scriptMalls({CloudAnswer::json(200, R"({"malls":[]})").held()});
  auto t = worker_testing::quietTimings();
  t.startTrigger = 10ms;
  auto w = makeWorker(t);
  w->start();
  ASSERT_TRUE(cloud_.waitForRequests("/api/v1/malls", 1));
  w->triggerSync();
  ASSERT_TRUE(waitForLine(*w, kRequestLine, 2));  // accepted: the scheduler had emptied the slot
  // Give the scheduler a moment to start the second cycle task while the first still runs.
  std::this_thread::sleep_for(200ms);
  cloud_.scriptMalls({CloudAnswer::json(200, R"({"malls":[]})")});
  cloud_.release();
  ASSERT_TRUE(waitForLine(*w, kSeparator, 2));
  const auto lines = messages(w->getStatus().logs);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kSeparator), 2);
  EXPECT_EQ(cloud_.received("/api/v1/malls").size(), 1u);
}

TEST_F(WorkerScheduler, watchdogGivesUpOnAStuckCycle) {
  cloud_.scriptMalls({CloudAnswer::json(200, R"({"malls":[]})").held()});
  auto t = worker_testing::quietTimings();
  t.startTrigger = 10ms;
  t.watchdogEvery = 20ms;
  t.watchdogGiveUp = 200ms;
  auto w = makeWorker(t);
  const auto started = std::chrono::steady_clock::now();
  w->start();
  ASSERT_TRUE(cloud_.waitForRequests("/api/v1/malls", 1));
  ASSERT_TRUE(waitForLine(*w, kWatchdogLine));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  // The cycle's cancellation fired: the held account list call was given up...
  EXPECT_TRUE(cloud_.waitForAbandoned(1));
  // ...and the cycle then ran its own remaining lines after the watchdog's.
  ASSERT_TRUE(waitForLine(*w, kSeparator, 2));
  const auto lines = messages(w->getStatus().logs);
  const auto watchdog = indexOf(lines, kWatchdogLine);
  auto failure = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("⚠️ 쇼핑몰 계정 조회 실패 (중앙 서버 연동): ") && l.ends_with("cancelled");
  });
  ASSERT_NE(failure, lines.end());
  EXPECT_LT(watchdog, failure - lines.begin());
  const auto s = w->getStatus();
  EXPECT_EQ(s.state, "IDLE");
  // No cycle finished: no last-sync time, and the abandoned cycle shows as the last error (its
  // own late failure line does not replace it).
  EXPECT_EQ(s.lastSyncAt, "-");
  EXPECT_EQ(s.lastError, "수집 작업 지연(0.2초 초과): 사이클을 강제 취소했습니다. 이번 수집은 완료되지 않았습니다.");
}
