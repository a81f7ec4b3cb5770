// Confirming orders at the marketplaces after the cloud has taken them: PROD cycles only, live
// accounts only, once per order, again next cycle only where the answer allows it, and across a
// restart between the hand-over and the confirmation.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "mall/order_confirmer.h"
#include "support/fake_cloud.h"
#include "unit/worker/worker_test_support.h"
#include "worker/mall_collector_worker.h"

using testing_support::CloudAnswer;
using testing_support::FakeCloud;
using testing_support::mallListJson;
using worker_testing::messages;

namespace {

// A live marketplace: orders with confirm keys (two lines share the first box), and confirmations
// answered by a script per key (Confirmed when the script says nothing).
class ConfirmingAdapter final : public mall::MallAdapter, public mall::OrderConfirmer {
 public:
  // How many order lines each fetch returns. Tests lower it to 1 and then to 0, so later cycles
  // add one new confirm key or none, and every other key must come from what earlier cycles left
  // waiting.
  int ordersPerCall = 3;

  // The order IDs and confirm keys carry the number of earlier fetches. With the default of three
  // lines, the first fetch gives keys box0-1, box0-1 and box0-2, and the second fetch with one
  // line gives box1-1.
  mall::Outcome<std::vector<mall::OrderItem>> fetchOrders(const util::Context&, const mall::Mall& account,
                                                          mall::TimePoint) override {
    std::vector<mall::OrderItem> out;
    for (int i = 0; i < ordersPerCall; ++i) {
      mall::OrderItem o;
      o.mallOrderID = "900" + std::to_string(fetches_) + "-" + std::to_string(i);
      o.mallName = account.mName;
      o.productCode = "0000038733";
      o.quantity = 1;
      o.orderPrice = 19900;
      o.orderedAt = std::chrono::system_clock::now();
      o.confirmKey = "box" + std::to_string(fetches_) + "-" + std::to_string(i == 0 ? 1 : i);
      out.push_back(std::move(o));
    }
    // The counter is bumped only after the lines are built, so the first fetch uses 0.
    ++fetches_;
    return {std::move(out), std::nullopt};
  }
  std::string getMallType() const override { return "COUPANG"; }
  mall::Outcome<std::vector<mall::SyncResult>> syncStock(const util::Context&, const mall::Mall&,
                                                         const std::vector<mall::StockItemToSync>&) override {
    ++stockCalls;
    return {};
  }
  mall::Outcome<std::vector<mall::InvoiceResult>> uploadInvoices(const util::Context&, const mall::Mall&,
                                                                 const std::vector<mall::InvoiceItem>&) override {
    return {};
  }

  // Every call is recorded, with its keys and the account's API key, before anything else happens.
  // A refused account therefore still shows up in calls even though it gets no per-key results.
  mall::Outcome<std::vector<mall::ConfirmResult>> confirmOrders(const util::Context&, const mall::Mall& account,
                                                                const std::vector<std::string>& keys) override {
    // Taken because the fixture reads calls under this same mutex through confirmCalls.
    std::lock_guard lock(mu_);
    calls.push_back(keys);
    apiKeys.push_back(account.mapiKey);
    // A refusal fails the whole call, so every key sent in it stays pending rather than getting a
    // state of its own.
    if (refuseAccount) return mall::Outcome<std::vector<mall::ConfirmResult>>::failure("쿠팡: API 키가 거절되었습니다.");
    std::vector<mall::ConfirmResult> out;
    for (const auto& key : keys) {
      const auto it = script.find(key);
      // A key the script does not name is answered Confirmed with an empty message, so only the
      // scripted keys get Retry or Failed.
      out.push_back(it == script.end() ? mall::ConfirmResult{key, mall::ConfirmState::Confirmed, ""} : it->second);
    }
    return {std::move(out), std::nullopt};
  }

  // Public so the fixture can lock it while copying calls.
  std::mutex mu_;
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> apiKeys;
  std::map<std::string, mall::ConfirmResult> script;
  bool refuseAccount = false;
  int stockCalls = 0;

 private:
  int fetches_ = 0;
};

// Each test gets a worker whose journal and confirm files sit in a folder of its own. The live
// adapter lives in a shared pointer outside any worker, so a second worker made on the same folder
// acts as a restart, and its calls add to the same record.
class WorkerConfirm : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the test so tests do not share pending files. Anything left from
    // an earlier run is removed first, so it cannot count towards pendingLines.
    dir_ = std::filesystem::temp_directory_path() /
           ("worker-confirm-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // A simulated account beside the live one: it must never be confirmed.
    cloud_.scriptMalls({CloudAnswer::json(200, mallListJson({{"쿠팡", "COUPANG", ""}, {"쿠팡 실연동", "COUPANG", ""}}))});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Only the account named "쿠팡 실연동" becomes live. It is routed to live_ with this PC's key; every
  // other listed account returns nullopt and stays on the scripted marketplaces.
  std::unique_ptr<worker::MallCollectorWorker> makeWorker(const std::string& mode) {
    worker::WorkerOptions o;
    o.cloudBaseURL = cloud_.baseUrl();
    o.timings = worker_testing::quietTimings();
    o.adapters = markets_.registry();
    o.journalFile = (dir_ / "pending_orders.jsonl").string();
    o.confirmFile = (dir_ / "pending_confirms.jsonl").string();
    o.liveAccounts = [this](const mall::Mall& listed) -> std::optional<worker::LiveAccount> {
      if (listed.mName != "쿠팡 실연동") return std::nullopt;
      mall::Mall withKeys = listed;
      withKeys.mapiKey = "this-pcs-key";
      return worker::LiveAccount{live_, withKeys};
    };
    auto w = std::make_unique<worker::MallCollectorWorker>(std::move(o));
    w->setMode(mode);
    return w;
  }

  [[nodiscard]] std::vector<std::vector<std::string>> confirmCalls() {
    std::lock_guard lock(live_->mu_);
    return live_->calls;
  }

  // Counts lines in the confirm file. A missing file reads as 0, because the stream fails and the
  // loop never runs.
  [[nodiscard]] std::size_t pendingLines() const {
    std::ifstream in(dir_ / "pending_confirms.jsonl");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  static bool hasLine(const worker::MallCollectorWorker& w, const std::string& line) {
    const auto lines = messages(w.getStatus().logs);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::filesystem::path dir_;
  worker_testing::DebugLogCapture debugLog_;
  FakeCloud cloud_;
  worker_testing::ScriptedMarketplaces markets_;
  std::shared_ptr<ConfirmingAdapter> live_ = std::make_shared<ConfirmingAdapter>();
};

using mall::ConfirmState;

}  // namespace

TEST_F(WorkerConfirm, prodConfirmsWhatTheCloudTookOnceAndTriesAgainOnlyWhereTheAnswerAllows) {
  // The cloud takes the hand-over, so the PROD cycle goes on to confirm.
  cloud_.scriptOrders({CloudAnswer::json(200, R"({"inserted":4})")});
  // Only box0-2 answers Retry. The two box0-1 lines fall to the default Confirmed, which is where
  // the count of 2 in the log comes from.
  live_->script["box0-2"] = {"box0-2", ConfirmState::Retry, "쿠팡: 마켓이 지금 처리하지 못했습니다. 다음 수집에서 다시 보냅니다."};
  auto w = makeWorker("PROD");
  w->executeSyncCycle();

  ASSERT_EQ(confirmCalls().size(), 1u);
  EXPECT_EQ(confirmCalls()[0], (std::vector<std::string>{"box0-1", "box0-1", "box0-2"}))
      << "the live account's lines only, two of them in one box";
  EXPECT_EQ(live_->apiKeys, std::vector<std::string>{"this-pcs-key"});
  EXPECT_TRUE(hasLine(*w, "✓ 마켓 발주 확인 완료 2건"));
  EXPECT_TRUE(hasLine(*w, "↻ [쿠팡 실연동] 발주 확인 1건은 다음 수집 때 다시 시도합니다: 쿠팡: 마켓이 지금 처리하지 "
                          "못했습니다. 다음 수집에서 다시 보냅니다."));
  // The one line left is the Retry key, box0-2.
  EXPECT_EQ(pendingLines(), 1u);

  // Next cycle: the one to try again, and this cycle's new lines; a refusal for good leaves.
  live_->ordersPerCall = 1;
  // Clearing the script lets box0-2 be answered Confirmed on its second try, while box1-1, the new
  // order's key, is refused for good.
  live_->script.clear();
  live_->script["box1-1"] = {"box1-1", ConfirmState::Failed, "쿠팡: 마켓이 요청을 거절했습니다. 판매자센터에서 상품/주문 상태를 확인해 주세요."};
  cloud_.scriptOrders({CloudAnswer::json(200, R"({"inserted":2})")});
  w->executeSyncCycle();
  ASSERT_EQ(confirmCalls().size(), 2u);
  EXPECT_EQ(confirmCalls()[1], (std::vector<std::string>{"box0-2", "box1-1"}));
  EXPECT_TRUE(hasLine(*w, "⚠️ [쿠팡 실연동] 발주 확인 실패 1건: 쿠팡: 마켓이 요청을 거절했습니다. 판매자센터에서 상품/주문 "
                          "상태를 확인해 주세요."));
  // The failed key is not kept and the retried one was confirmed, so nothing is left.
  EXPECT_EQ(pendingLines(), 0u);

  live_->ordersPerCall = 0;
  w->executeSyncCycle();
  EXPECT_EQ(confirmCalls().size(), 2u) << "nothing left to confirm: no call";
}

TEST_F(WorkerConfirm, testModeNeverConfirmsAndAFailedHandOverConfirmsNothing) {
  struct Case {
    const char* name;
    std::string mode;
    std::vector<CloudAnswer> orders;
  };
  // The TEST case has the cloud accept the orders; the PROD case has it answer 503 to the
  // hand-over.
  const std::vector<Case> cases{
      {"TEST", "TEST", {CloudAnswer::json(200, R"({"inserted":4})")}},
      {"PROD, the cloud down", "PROD", {CloudAnswer::text(503, "down"), CloudAnswer::text(503, "down")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without orders left by the one before. The journal from the last case, PROD
    // with the cloud down, is kept on purpose for the check below.
    std::filesystem::remove(dir_ / "pending_orders.jsonl");
    cloud_.scriptOrders(c.orders);
    auto w = makeWorker(c.mode);
    w->executeSyncCycle();
    EXPECT_TRUE(confirmCalls().empty());
    EXPECT_EQ(pendingLines(), 0u);
  }
  // The orders the cloud refused stay in the journal; once it takes them, they are confirmed.
  cloud_.scriptOrders({CloudAnswer::json(200, R"({"inserted":4})")});
  // With no new orders fetched, the three keys confirmed here can only be the lines the failed
  // PROD case left in the journal.
  live_->ordersPerCall = 0;
  auto w = makeWorker("PROD");
  w->executeSyncCycle();
  ASSERT_EQ(confirmCalls().size(), 1u);
  EXPECT_EQ(confirmCalls()[0].size(), 3u);
}

TEST_F(WorkerConfirm, ordersTakenInATestCycleOrRefusedByAccountWaitAcrossARestart) {
  // Collected in PROD but handed over by a TEST cycle (the cloud was down first): they wait.
  cloud_.scriptOrders({CloudAnswer::text(503, "down"), CloudAnswer::text(503, "down")});
  // The hand-over fails here, so the collected orders stay in the journal.
  makeWorker("PROD")->executeSyncCycle();
  cloud_.scriptOrders({CloudAnswer::json(200, "{}")});
  live_->ordersPerCall = 0;
  // This TEST cycle hands those orders over but must not confirm them; their three keys wait in
  // the confirm file.
  makeWorker("TEST")->executeSyncCycle();
  EXPECT_TRUE(confirmCalls().empty());
  EXPECT_EQ(pendingLines(), 3u);

  // The account refused: every line stays, with the account's own error in the log.
  live_->refuseAccount = true;
  {
    // Scoped so this worker is gone before the next one is made, which makes the next one a true
    // restart on the same files.
    auto w = makeWorker("PROD");
    w->executeSyncCycle();
    EXPECT_TRUE(hasLine(*w, "↻ [쿠팡 실연동] 발주 확인 3건은 다음 수집 때 다시 시도합니다: 쿠팡: API 키가 거절되었습니다."));
  }
  EXPECT_EQ(pendingLines(), 3u);

  live_->refuseAccount = false;
  auto restarted = makeWorker("PROD");
  restarted->executeSyncCycle();
  ASSERT_EQ(confirmCalls().size(), 2u);
  // The keys are those of the very first fetch, read back from the confirm file by the new worker.
  EXPECT_EQ(confirmCalls()[1], (std::vector<std::string>{"box0-1", "box0-1", "box0-2"}));
  EXPECT_EQ(pendingLines(), 0u);
}
