// Confirming at the marketplaces the orders the cloud has taken: the pure tally, and the cycle's
// step that runs it for every account with orders waiting (PROD cycles only).
#include "worker/order_confirm.h"

#include <map>

#include "util/strings.h"
#include "worker/collection_pool.h"
#include "worker/mall_collector_worker.h"

namespace worker {

namespace {

constexpr std::string_view kNoAnswerText = "발주 확인 결과를 받지 못했습니다. 다음 수집에서 다시 시도합니다.";

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::vector<std::vector<PendingConfirm>> confirmsByAccount(const std::vector<PendingConfirm>& entries) {
  std::vector<std::vector<PendingConfirm>> groups;
  std::map<std::pair<std::string, std::string>, std::size_t> at;
  for (const auto& p : entries) {
    const auto [it, fresh] = at.emplace(std::make_pair(p.market, p.account), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(p);
  }
  return groups;
}

ConfirmTally tallyConfirms(const std::vector<PendingConfirm>& entries,
                           const mall::Outcome<std::vector<mall::ConfirmResult>>& answer) {
  ConfirmTally t;
  std::map<std::string, const mall::ConfirmResult*> byKey;
  if (answer.ok()) {
    for (const auto& r : answer.value) byKey.emplace(r.confirmKey, &r);
  }
  for (const auto& p : entries) {
    const auto it = byKey.find(p.confirmKey);
    const mall::ConfirmState state = it == byKey.end() ? mall::ConfirmState::Retry : it->second->state;
    const std::string message = it != byKey.end() ? it->second->message
                                : answer.ok()     ? std::string(kNoAnswerText)
                                                  : *answer.error;
    switch (state) {
      case mall::ConfirmState::Confirmed:
        ++t.confirmed;
        t.done.insert(p.identity());
        break;
      case mall::ConfirmState::Failed:
        if (t.failed++ == 0) t.firstFailure = message;
        t.done.insert(p.identity());
        break;
      case mall::ConfirmState::Retry:
        if (t.retry++ == 0) t.firstRetry = message;
        break;
    }
  }
  return t;
}

bool confirmsWhenTaken(const std::string& mode, const std::string& confirmKey) {
  return mode == kModeProd && !confirmKey.empty();
}

void MallCollectorWorker::confirmTaken(const util::Context& cycleCtx, const std::vector<mall::Mall>& malls) {
  const auto groups = confirmsByAccount(confirms_.all());
  if (groups.empty()) return;

  // Each account as this cycle lists it, with this PC's keys and its live adapter. An account no
  // longer listed or keyed, or keyed for another marketplace now, keeps its orders waiting.
  struct Job {
    std::optional<LiveAccount> live;
    mall::OrderConfirmer* confirmer = nullptr;
    std::optional<ConfirmTally> tally;
  };
  std::vector<Job> jobs(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& first = groups[i].front();
    for (const auto& m : malls) {
      if (m.mName != first.account || !liveAccounts_) continue;
      auto live = liveAccounts_(m);
      if (!live || live->adapter->getMallType() != first.market) break;
      // Only the live adapters implement it; a simulated one never confirms anything.
      jobs[i].confirmer = dynamic_cast<mall::OrderConfirmer*>(live->adapter.get());
      jobs[i].live = std::move(live);
      break;
    }
  }
  runWithSlots(groups.size(), kCollectSlots, cycleCtx, [&](std::size_t i) {
    Job& job = jobs[i];
    if (!job.confirmer) return;
    std::vector<std::string> keys;
    keys.reserve(groups[i].size());
    for (const auto& p : groups[i]) keys.push_back(p.confirmKey);
    const util::Context accountCtx = cycleCtx.withTimeout(timings_.mallConfirmLimit);
    const auto answer = job.confirmer->confirmOrders(accountCtx, job.live->account, keys);
    accountCtx.cancel();
    job.tally = tallyConfirms(groups[i], answer);  // each task writes its own slot only
  });

  // Every task has ended: the tallies are this thread's alone.
  std::set<std::string> done;
  std::int64_t confirmed = 0;
  constexpr std::size_t kShown = 5;  // lines per kind, as with the fetch failures
  std::size_t failedShown = 0, retryShown = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].tally) continue;
    const ConfirmTally& t = *jobs[i].tally;
    const std::string& name = groups[i].front().account;
    confirmed += t.confirmed;
    done.insert(t.done.begin(), t.done.end());
    if (t.failed > 0 && failedShown++ < kShown) {
      addLog(util::format("⚠️ [%s] 발주 확인 실패 %lld건: %s", name.c_str(), static_cast<long long>(t.failed),
                          t.firstFailure.c_str()));
    }
    if (t.retry > 0 && retryShown++ < kShown) {
      addLog(util::format("↻ [%s] 발주 확인 %lld건은 다음 수집 때 다시 시도합니다: %s", name.c_str(),
                          static_cast<long long>(t.retry), t.firstRetry.c_str()));
    }
  }
  if (confirmed > 0) addLog(util::format("✓ 마켓 발주 확인 완료 %lld건", static_cast<long long>(confirmed)));
  std::size_t dropped = 0;
  if (auto error = confirms_.settle(done, unixNow(), &dropped)) {
    // Offered again next cycle, a confirmed order is answered "already confirmed".
    addLog("⚠️ 발주 확인 대기 기록 실패: " + *error);
  }
  logDroppedConfirms(dropped);
}

void MallCollectorWorker::queueConfirms(const std::vector<PendingConfirm>& taken) {
  if (taken.empty()) return;
  std::size_t dropped = 0;
  if (auto error = confirms_.add(taken, unixNow(), &dropped)) {
    // Still held in memory: this run confirms them; only a restart before that would lose them.
    addLog("⚠️ 발주 확인 대기 기록 실패: " + *error);
  }
  logDroppedConfirms(dropped);
}

void MallCollectorWorker::logDroppedConfirms(std::size_t dropped) {
  if (dropped == 0) return;
  addLog(util::format("⚠️ 보관 기간(7일) 또는 한도(1만 건)를 넘은 발주 확인 대기 %lld건을 지웠습니다 (판매자센터에서 "
                      "확인해 주세요)",
                      static_cast<long long>(dropped)));
}

}  // namespace worker
