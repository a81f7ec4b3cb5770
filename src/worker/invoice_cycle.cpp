// The live mode's last step of a cycle: the tracking numbers staff sent "to the mall" go out through
// the live accounts' marketplaces, and what each marketplace said goes back to the cloud.
#include <map>

#include "util/strings.h"
#include "worker/invoice_uploads.h"
#include "worker/mall_collector_worker.h"

namespace worker {

void MallCollectorWorker::sendInvoices(const util::Context& ctx, const std::vector<mall::Mall>& malls) {
  if (!liveAccounts_) return;  // only live accounts send; a simulated marketplace has nowhere to send to
  auto pending = intake_.fetchInvoiceUploads(ctx);
  if (!pending.ok()) {
    addLog("⚠️ 송장 전송 목록 조회 실패 (중앙 서버 연동): " + *pending.error);
    return;
  }
  std::map<std::string, std::vector<const PendingUpload*>> byAccount;
  for (const auto& u : pending.value) byAccount[u.mallName].push_back(&u);

  std::vector<UploadResult> results;
  std::int64_t sent = 0;
  for (const auto& account : malls) {
    const auto it = byAccount.find(account.mName);
    if (it == byAccount.end()) continue;
    const std::optional<LiveAccount> live = liveAccounts_(account);
    if (!live) continue;  // waits for keys on a collecting PC
    InvoiceBatch batch = prepareInvoices(live->adapter->getMallType(), it->second);
    std::vector<UploadResult> mine = std::move(batch.settled);
    if (!batch.items.empty()) {
      const auto answer = live->adapter->uploadInvoices(ctx, live->account, batch.items);
      for (std::size_t i = 0; i < batch.sent.size(); ++i) {
        if (answer.ok() && i < answer.value.size()) {
          mine.push_back(uploadResultOf(*batch.sent[i], answer.value[i]));
        } else {
          mine.push_back(unsentUpload(*batch.sent[i], answer.ok() ? "마켓 응답에 이 주문의 결과가 없습니다." : *answer.error));
        }
      }
    }
    std::int64_t failed = 0;
    const std::string* firstWhy = nullptr;
    for (const auto& r : mine) {
      if (r.state == "SENT") {
        ++sent;
      } else {
        ++failed;
        if (!firstWhy) firstWhy = &r.message;
      }
    }
    if (failed > 0) {
      addLog(util::format("⚠️ [%s] 송장 전송 실패 %lld건: ", account.mName.c_str(), static_cast<long long>(failed)) +
             *firstWhy);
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
