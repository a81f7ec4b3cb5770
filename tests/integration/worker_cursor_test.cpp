// Where each live account's collection stands, across cycles and restarts: a new worker on the
// same state folder asks from the cursor and continues a cut window from its page token; a failed
// fetch or a journal that cannot take the orders leaves the cursor; a damaged file costs one line
// and a 24-hour look-back; a pause longer than the marketplace's reach is said in the log.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "mall/live/resume_points.h"
#include "support/fake_cloud.h"
#include "unit/worker/worker_test_support.h"
#include "worker/collect_cursor.h"
#include "worker/mall_collector_worker.h"

using testing_support::CloudAnswer;
using testing_support::FakeCloud;
using testing_support::mallListJson;
using worker_testing::messages;

namespace {

using namespace std::chrono_literals;
using mall::TimePoint;
using mall::live::ResumePoint;

constexpr const char* kLiveName = "스마트스토어 실연동";
// The cycles here run in the test mode, which keeps its own place beside the live one.
constexpr const char* kCursorKey = "NAVER_SMARTSTORE:스마트스토어 실연동@TEST";
constexpr auto kReach = std::chrono::days{30};

TimePoint wholeMs(TimePoint t) { return std::chrono::floor<std::chrono::milliseconds>(t); }

// A live marketplace that reads in windows: each call answers as scripted (read to the end, stopped
// in its first window after one page, or failed) and records where it was asked to start.
class WindowedMarket final : public mall::MallAdapter, public mall::live::WindowedOrderSource {
 public:
  enum class Reply { ReadAll, CutAfterAPage, Fail };
  struct Asked {
    TimePoint since;
    std::optional<ResumePoint> resumed;
  };
  struct Told {
    TimePoint readTo;
    std::optional<ResumePoint> unfinished;
  };

  std::deque<Reply> replies;  // the last one repeats

  mall::Outcome<mall::live::WindowedOrders> fetchOrdersFrom(const util::Context&, const mall::Mall& account,
                                                            TimePoint since,
                                                            const std::optional<ResumePoint>& resumed) override {
    std::lock_guard lock(mu_);
    asked_.push_back({since, resumed});
    const Reply reply = replies.empty() ? Reply::ReadAll : replies.front();
    if (replies.size() > 1) replies.pop_front();
    if (reply == Reply::Fail) return mall::Outcome<mall::live::WindowedOrders>::failure("마켓 응답 없음");
    mall::live::WindowedOrders read;
    mall::OrderItem line;
    line.mallOrderID = "PO-" + std::to_string(asked_.size());
    line.mallName = account.mName;
    line.quantity = 1;
    read.orders.push_back(line);
    const TimePoint now = wholeMs(std::chrono::system_clock::now());
    if (reply == Reply::CutAfterAPage) {
      const TimePoint from = resumed ? resumed->windowFrom : wholeMs(since);
      read.readTo = from;
      read.unfinished = ResumePoint{from, now, "more-" + std::to_string(asked_.size()), "2026-12-16T09:00:00.000+09:00"};
    } else {
      read.readTo = now;
    }
    told_.push_back({read.readTo, read.unfinished});
    return {std::move(read), std::nullopt};
  }
  mall::TimePoint::duration maxLookback() const override { return kReach; }

  mall::Outcome<std::vector<mall::OrderItem>> fetchOrders(const util::Context&, const mall::Mall&, TimePoint) override {
    ADD_FAILURE() << "a live account is fetched through its windows";
    return {};
  }
  std::string getMallType() const override { return "NAVER_SMARTSTORE"; }
  mall::Outcome<std::vector<mall::SyncResult>> syncStock(const util::Context&, const mall::Mall&,
                                                         const std::vector<mall::StockItemToSync>&) override {
    return {};
  }
  mall::Outcome<std::vector<mall::InvoiceResult>> uploadInvoices(const util::Context&, const mall::Mall&,
                                                                 const std::vector<mall::InvoiceItem>&) override {
    return {};
  }

  [[nodiscard]] std::vector<Asked> asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }
  [[nodiscard]] std::vector<Told> told() const {
    std::lock_guard lock(mu_);
    return told_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Asked> asked_;
  std::vector<Told> told_;
};

class WorkerCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("worker-cursor-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // One simulated account beside the live one: its fetch must not change.
    cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}, {kLiveName, "NAVER", ""}}))});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  [[nodiscard]] std::string cursorFile() const { return (dir_ / std::string(worker::kCursorFileName)).string(); }
  [[nodiscard]] std::string journalFile() const { return (dir_ / "pending_orders.jsonl").string(); }

  // A worker on the state folder, as the product starts one.
  std::unique_ptr<worker::MallCollectorWorker> makeWorker() {
    worker::WorkerOptions o;
    o.cloudBaseURL = cloud_.baseUrl();
    o.timings = worker_testing::quietTimings();
    o.adapters = markets_.registry();
    o.journalFile = journalFile();
    o.cursorFile = cursorFile();
    o.liveAccounts = [market = market_](const mall::Mall& listed) -> std::optional<worker::LiveAccount> {
      if (listed.mName != kLiveName) return std::nullopt;
      return worker::LiveAccount{market, listed};
    };
    return std::make_unique<worker::MallCollectorWorker>(std::move(o));
  }

  // Runs a cycle; the span of clock readings it ran in.
  static std::pair<TimePoint, TimePoint> cycle(worker::MallCollectorWorker& w) {
    const TimePoint before = std::chrono::system_clock::now();
    w.executeSyncCycle();
    return {before, std::chrono::system_clock::now()};
  }

  [[nodiscard]] std::optional<worker::CollectCursor> cursorOnDisk() const {
    worker::CollectCursors onDisk(cursorFile());
    EXPECT_EQ(onDisk.load(), std::nullopt);
    return onDisk.find(kCursorKey);
  }

  std::filesystem::path dir_;
  worker_testing::DebugLogCapture debugLog_;
  FakeCloud cloud_;
  worker_testing::ScriptedMarketplaces markets_;
  std::shared_ptr<WindowedMarket> market_ = std::make_shared<WindowedMarket>();
};

int linesEqualTo(const worker::MallCollectorWorker& w, const std::string& line) {
  const auto lines = messages(w.getStatus().logs);
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

#define EXPECT_WITHIN(t, span, shift)          \
  do {                                         \
    EXPECT_GE((t), (span).first - (shift));    \
    EXPECT_LE((t), (span).second - (shift));   \
  } while (false)

}  // namespace

TEST_F(WorkerCursor, aRestartAsksFromTheCursorAndContinuesTheCutWindowFromItsToken) {
  market_->replies = {WindowedMarket::Reply::CutAfterAPage, WindowedMarket::Reply::ReadAll};
  std::pair<TimePoint, TimePoint> first;
  {
    auto w = makeWorker();
    first = cycle(*w);
  }
  ASSERT_EQ(market_->asked().size(), 1u);
  EXPECT_WITHIN(market_->asked()[0].since, first, 24h);  // no cursor yet: the first look-back
  EXPECT_FALSE(market_->asked()[0].resumed.has_value());
  const auto cut = market_->told()[0];
  EXPECT_EQ(cursorOnDisk(), (worker::CollectCursor{cut.readTo, cut.unfinished}));

  // The program starts again on the same folder.
  auto again = makeWorker();
  cycle(*again);
  ASSERT_EQ(market_->asked().size(), 2u);
  EXPECT_EQ(market_->asked()[1].since, cut.readTo - worker::kCursorOverlap);
  EXPECT_EQ(market_->asked()[1].resumed, cut.unfinished) << "page token and the second paging value";
  const auto whole = market_->told()[1];
  EXPECT_EQ(cursorOnDisk(), (worker::CollectCursor{whole.readTo, std::nullopt}));

  cycle(*again);
  ASSERT_EQ(market_->asked().size(), 3u);
  EXPECT_EQ(market_->asked()[2].since, whole.readTo - worker::kCursorOverlap);
  EXPECT_FALSE(market_->asked()[2].resumed.has_value());

  // The simulated account asks for the last 24 hours every time, restart or not.
  const auto simulated = markets_.coupang->sinceSeen();
  ASSERT_EQ(simulated.size(), 3u);
  for (const auto since : simulated) {
    EXPECT_GT(since, std::chrono::system_clock::now() - 24h - 1min);
    EXPECT_LT(since, std::chrono::system_clock::now() - 24h + 1s);
  }
  EXPECT_EQ(again->getStatus().pendingOrders, 0);
}

TEST_F(WorkerCursor, theCursorStaysWhenTheFetchFailsOrTheJournalCannotTakeItsOrders) {
  enum class Fault { Fetch, Journal };
  struct Case {
    const char* name;
    Fault fault;
  };
  for (const auto& c : {Case{"fetch fails", Fault::Fetch}, Case{"journal cannot be written", Fault::Journal}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    market_ = std::make_shared<WindowedMarket>();
    market_->replies = {WindowedMarket::Reply::ReadAll,
                        c.fault == Fault::Fetch ? WindowedMarket::Reply::Fail : WindowedMarket::Reply::ReadAll,
                        WindowedMarket::Reply::ReadAll};
    auto w = makeWorker();
    cycle(*w);
    const auto kept = market_->told().at(0).readTo;
    ASSERT_EQ(cursorOnDisk(), (worker::CollectCursor{kept, std::nullopt}));

    // A folder where the journal's file is: appending to it fails.
    if (c.fault == Fault::Journal) {
      std::filesystem::remove(journalFile());
      std::filesystem::create_directories(journalFile());
    }
    cycle(*w);
    EXPECT_EQ(cursorOnDisk(), (worker::CollectCursor{kept, std::nullopt})) << "what a restart would find";
    std::filesystem::remove_all(journalFile());

    // The same run asks from the old place again, and so reads the lost orders again.
    cycle(*w);
    const auto asked = market_->asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].since, kept - worker::kCursorOverlap);
    EXPECT_EQ(asked[2].since, kept - worker::kCursorOverlap);
    EXPECT_EQ(cursorOnDisk(), (worker::CollectCursor{market_->told().back().readTo, std::nullopt}));
  }
}

TEST_F(WorkerCursor, aDamagedCursorFileIsSaidOnceAndCollectionStartsFromTheLookBack) {
  {
    std::ofstream(cursorFile(), std::ios::binary) << R"({"accounts":{")" << kCursorKey << R"(":{"read_to":17974)";
  }
  const std::string line = "⚠️ 수집 위치 기록을 읽지 못해 최근 24시간의 주문부터 다시 수집합니다: not a cursor file: " + cursorFile();
  auto w = makeWorker();
  const auto span = cycle(*w);
  cycle(*w);
  EXPECT_EQ(linesEqualTo(*w, line), 1);
  EXPECT_NE(debugLog_.text().find(line), std::string::npos);
  ASSERT_EQ(market_->asked().size(), 2u);
  EXPECT_WITHIN(market_->asked()[0].since, span, 24h);
  EXPECT_EQ(market_->asked()[1].since, market_->told()[0].readTo - worker::kCursorOverlap);
  EXPECT_EQ(w->getStatus().ordersCount, 4) << "the journal went on as ever";

  // Written afresh by the first commit: the next start reads it without a word.
  auto again = makeWorker();
  EXPECT_EQ(linesEqualTo(*again, line), 0);
  EXPECT_EQ(cursorOnDisk(), (worker::CollectCursor{market_->told()[1].readTo, std::nullopt}));
}

TEST_F(WorkerCursor, aPauseLongerThanTheMarketplacesReachStartsAtTheReachAndSaysSo) {
  worker::CollectCursors old(cursorFile());
  const TimePoint longAgo = wholeMs(std::chrono::system_clock::now() - kReach - 72h);
  ASSERT_EQ(old.commit(kCursorKey, {longAgo, ResumePoint{longAgo, longAgo + 1h, "old", ""}}), std::nullopt);

  auto w = makeWorker();
  const auto span = cycle(*w);
  ASSERT_EQ(market_->asked().size(), 1u);
  EXPECT_WITHIN(market_->asked()[0].since, span, kReach);
  EXPECT_EQ(linesEqualTo(*w, "⚠️ [스마트스토어 실연동] 마지막 수집 후 30일이 넘게 지나 최근 30일의 주문부터 수집합니다 "
                             "(그 전 주문은 마켓에서 확인하세요)"),
            1);
  // Caught up: the next cycle asks from where this one ended, without the line.
  cycle(*w);
  EXPECT_EQ(market_->asked()[1].since, market_->told()[0].readTo - worker::kCursorOverlap);
  EXPECT_EQ(linesEqualTo(*w, "⚠️ [스마트스토어 실연동] 마지막 수집 후 30일이 넘게 지나 최근 30일의 주문부터 수집합니다 "
                             "(그 전 주문은 마켓에서 확인하세요)"),
            1);
}
