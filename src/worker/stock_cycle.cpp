// The live mode's stock step of a cycle: the stock figures the cloud queued for the live accounts
// (staff changed an option's stock or sold a product out) go to their marketplaces, what each
// marketplace said goes back to the cloud, and the figures it took count as stock updates.
#include "util/strings.h"
#include "worker/live_queue.h"
#include "worker/mall_collector_worker.h"
#include "worker/stock_pushes.h"

namespace worker {

std::int64_t MallCollectorWorker::pushStock(const util::Context& ctx, const std::vector<mall::Mall>& malls) {
  if (!liveAccounts_) return 0;
  auto due = intake_.fetchStockPushes(ctx);
  if (!due.ok()) {
    addLog("⚠️ 재고 전송 목록 조회 실패 (중앙 서버 연동): " + *due.error);
    return 0;
  }
  std::vector<StockPushResult> results;
  std::int64_t accepted = 0;
  for (auto& group : linesByLiveAccount(malls, due.value, liveAccounts_, &StockPush::mallName)) {
    const auto answer = group.live.adapter->syncStock(ctx, group.live.account, stockItemsOf(group.lines));
    auto mine = resultsPerLine<StockPushResult>(group.lines, answer, stockResultOf, unsentStock,
                                                "마켓 응답에 이 상품의 결과가 없습니다.");
    const LineTally tally = tallyLines(mine, "SENT");
    accepted += tally.done;
    if (tally.failed > 0) {
      addLog(util::format("⚠️ [%s] 재고 반영 실패 %lld건: ", group.listed->mName.c_str(), static_cast<long long>(tally.failed)) +
             tally.firstWhy);
    }
    results.insert(results.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
  }
  if (accepted > 0) addLog(util::format("📦 재고 %lld건을 마켓에 반영했습니다", static_cast<long long>(accepted)));
  if (!results.empty()) {
    if (auto error = intake_.postStockResults(ctx, results)) {
      // The figures are at the marketplaces; the cloud offers them again and they are set once more.
      addLog("⚠️ 재고 전송 결과 기록 실패 (중앙 서버 연동): " + *error);
    }
  }
  return accepted;
}

}  // namespace worker
