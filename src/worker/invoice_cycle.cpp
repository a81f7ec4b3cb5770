// The live mode's last step of a cycle: the tracking numbers staff sent "to the mall" go out through
// the live accounts' marketplaces, and what each marketplace said goes back to the cloud.
#include "util/strings.h"
#include "worker/invoice_uploads.h"
#include "worker/live_queue.h"
#include "worker/mall_collector_worker.h"

namespace worker {

void MallCollectorWorker::sendInvoices(const util::Context& ctx, const std::vector<mall::Mall>& malls) {
  if (!liveAccounts_) return;  // only live accounts send; a simulated marketplace has nowhere to send to
  auto pending = intake_.fetchInvoiceUploads(ctx);
  if (!pending.ok()) {
    addLog("⚠️ 송장 전송 목록 조회 실패 (중앙 서버 연동): " + *pending.error);
    return;
  }
  std::vector<UploadResult> results;
  std::int64_t sent = 0;
  for (auto& group : linesByLiveAccount(malls, pending.value, liveAccounts_, &PendingUpload::mallName)) {
    InvoiceBatch batch = prepareInvoices(group.live.adapter->getMallType(), group.lines);
    std::vector<UploadResult> mine = std::move(batch.settled);
    if (!batch.items.empty()) {
      const auto answer = group.live.adapter->uploadInvoices(ctx, group.live.account, batch.items);
      for (auto& r : resultsPerLine<UploadResult>(batch.sent, answer, uploadResultOf, unsentUpload,
                                                  "마켓 응답에 이 주문의 결과가 없습니다.")) {
        mine.push_back(std::move(r));
      }
    }
    const LineTally tally = tallyLines(mine, "SENT");
    sent += tally.done;
    if (tally.failed > 0) {
      addLog(util::format("⚠️ [%s] 송장 전송 실패 %lld건: ", group.listed->mName.c_str(), static_cast<long long>(tally.failed)) +
             tally.firstWhy);
    }
    results.insert(results.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
  }
  if (sent > 0) addLog(util::format("🚚 송장 %lld건을 마켓에 전송했습니다", static_cast<long long>(sent)));
  if (results.empty()) return;
  if (auto error = intake_.postUploadResults(ctx, results)) {
    // The marketplace has them; the next cycle sends the still pending ones again, and each
    // marketplace refuses a tracking number it already holds, which is then recorded.
    addLog("⚠️ 송장 전송 결과 기록 실패 (중앙 서버 연동): " + *error);
  }
}

}  // namespace worker
