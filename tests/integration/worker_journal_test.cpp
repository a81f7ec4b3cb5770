// Collected orders across failed hand-overs and restarts: kept in the journal, offered first by the
// next cycle, sent in batches, counted once by what the cloud says was new.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/fake_cloud.h"
#include "unit/worker/worker_test_support.h"
#include "worker/mall_collector_worker.h"

using testing_support::CloudAnswer;
using testing_support::FakeCloud;
using testing_support::mallListJson;
using worker_testing::messages;

namespace {

// Each test gets a temp directory named after it. The directory is emptied in SetUp and removed in
// TearDown, so a journal file left by an earlier run cannot leak into this one.
class WorkerJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("worker-journal-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // With onDisk the journal is pending_orders.jsonl under dir_, so a second worker built the same
  // way reads back what the first left. Without it, pending orders last only as long as that
  // worker.
  std::unique_ptr<worker::MallCollectorWorker> makeWorker(bool onDisk) {
    worker::WorkerOptions o;
    o.cloudBaseURL = cloud_.baseUrl();
    o.timings = worker_testing::quietTimings();
    o.adapters = markets_.registry();
    if (onDisk) o.journalFile = (dir_ / "pending_orders.jsonl").string();
    return std::make_unique<worker::MallCollectorWorker>(std::move(o));
  }

  // Order ids of every post the cloud received, post by post.
  [[nodiscard]] std::vector<std::vector<std::string>> postedIds() const {
    // Parses each received post and keeps its order_id values in body order, so tests can compare
    // batches and their sequence.
    std::vector<std::vector<std::string>> out;
    for (const auto& r : cloud_.received("/api/v1/orders")) {
      out.emplace_back();
      const auto body = json::Sorted::parse(r.body);
      for (const auto& o : body["orders"]) out.back().push_back(o["order_id"]);
    }
    return out;
  }

  std::filesystem::path dir_;
  worker_testing::DebugLogCapture debugLog_;
  FakeCloud cloud_;
  worker_testing::ScriptedMarketplaces markets_;
};

// True when any status log message equals line exactly.
bool hasLine(const worker::MallCollectorWorker& w, const std::string& line) {
  const auto lines = messages(w.getStatus().logs);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// Two 503s fail both attempts of the first hand-over, leaving one pending order and a count of 0.
// The next cycle logs the backlog line and sends that order first, together with the new one, in a
// post of two. It then counts the cloud's "inserted":2.
TEST_F(WorkerJournal, ordersOfAFailedHandOverAreSentFirstByTheNextCycleAndCountedOnce) {
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}}))});
  // Both attempts of the first hand-over fail; the next one is taken, all of it new.
  cloud_.scriptOrders({CloudAnswer::text(503, "down"), CloudAnswer::text(503, "down"),
                       CloudAnswer::json(200, R"({"inserted":2})")});
  auto w = makeWorker(false);
  w->executeSyncCycle();
  EXPECT_EQ(w->getStatus().pendingOrders, 1);
  EXPECT_EQ(w->getStatus().ordersCount, 0);

  w->executeSyncCycle();
  EXPECT_TRUE(hasLine(*w, "↻ 이전에 전송하지 못한 주문 1건을 먼저 전송합니다"));
  const auto posts = postedIds();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0], posts[1]) << "the same bytes on the retry";
  ASSERT_EQ(posts[2].size(), 2u);
  EXPECT_EQ(posts[2][0], posts[0][0]) << "the backlog goes first";
  const auto s = w->getStatus();
  EXPECT_EQ(s.pendingOrders, 0);
  EXPECT_EQ(s.ordersCount, 2);
  EXPECT_EQ(s.lastError, "");
}

// Two accounts give two orders in one post. The cloud reports one inserted and one duplicate, so
// ordersCount becomes 1, while both orders leave the journal.
TEST_F(WorkerJournal, theCloudsCountOfNewOrdersIsWhatCounts) {
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}, {"11번가", "11ST", ""}}))});
  cloud_.scriptOrders({CloudAnswer::json(200, R"({"inserted":1,"duplicates":1})")});
  auto w = makeWorker(false);
  w->executeSyncCycle();
  EXPECT_EQ(w->getStatus().ordersCount, 1);
  EXPECT_EQ(w->getStatus().pendingOrders, 0) << "known orders leave the journal too";
}

// From the checks, one batch is 2500 - 1500 = 1000 orders. The first post of 1000 is taken. The
// second is refused on both attempts, the third batch is never sent, and 1500 stay pending. After
// a restart, the backlog goes out as 1000 then 500, for five posts in all.
TEST_F(WorkerJournal, aBigCycleGoesInBatchesAndARestartKeepsWhatWasNotTaken) {
  cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}}))});
  markets_.coupang->ordersPerCall = 2500;  // three posts
  cloud_.scriptOrders({CloudAnswer::json(200, "{}"), CloudAnswer::text(500, "full"), CloudAnswer::text(500, "full")});
  {
    auto w = makeWorker(true);
    w->executeSyncCycle();
    const auto posts = postedIds();
    ASSERT_EQ(posts.size(), 3u);  // one taken, then both attempts of the second refused
    EXPECT_EQ(posts[0].size(), worker::kHandOverBatch);
    EXPECT_EQ(w->getStatus().ordersCount, static_cast<std::int64_t>(worker::kHandOverBatch));
    EXPECT_EQ(w->getStatus().pendingOrders, 1500);
  }
  // No new orders, so the second worker's cycle only sends the backlog read from the file.
  markets_.coupang->ordersPerCall = 0;
  cloud_.scriptOrders({CloudAnswer::json(200, "{}")});
  auto again = makeWorker(true);
  EXPECT_EQ(again->getStatus().pendingOrders, 1500) << "read back from the file at start";
  again->executeSyncCycle();
  EXPECT_EQ(again->getStatus().pendingOrders, 0);
  EXPECT_EQ(again->getStatus().ordersCount, 1500);
  const auto posts = postedIds();
  ASSERT_EQ(posts.size(), 5u);
  EXPECT_EQ(posts[3].size(), worker::kHandOverBatch);
  EXPECT_EQ(posts[4].size(), 500u);
}
