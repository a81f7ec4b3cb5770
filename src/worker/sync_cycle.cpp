// One collection cycle: accounts from the cloud, every account's orders in parallel through its
// adapter, the hand-over to the cloud, totals, and the story of it all in the worker log.
#include <mutex>
#include <set>
#include <vector>

#include "json/encode.h"
#include "util/strings.h"
#include "worker/account_fetch.h"
#include "worker/collection_pool.h"
#include "worker/journal_writer.h"
#include "worker/mall_collector_worker.h"
#include "worker/order_confirm.h"

namespace worker {

namespace {

constexpr const char* kSeparator = "==================================================";

// What the per-account tasks of one cycle share, under the cycle lock.
struct CycleData {
  std::mutex mu;
  std::int64_t collected = 0;                 // order lines the adapters gave this cycle
  std::vector<JournalEntry> notJournalled;    // lines the journal could not take: sent from memory
  std::string journalError;                   // why, the first time
  std::int64_t okMalls = 0;
  std::int64_t okSimulatedMalls = 0;  // the simulated accounts among them, which push the sample stock
  std::int64_t newCs = 0;
  std::int64_t newReturns = 0;
  std::int64_t newRefunds = 0;
  std::vector<MallResult> results;  // one per account, in list order
  CursorNotes cursorNotes;
};

struct AccountTask {
  const mall::AdapterManager& adapters;
  const LiveAccountResolver& liveAccounts;
  JournalWriter& journal;
  const CollectCursors& cursors;
  const std::string& mode;
  mall::RandomSource& random;
  const WorkerTimings& timings;
  const util::Context& cycleCtx;
  bool prod;
};

// One account's collection. Writes nothing to the worker log and takes no worker lock.
void collectAccount(const AccountTask& t, const mall::Mall& account, std::size_t position, CycleData& data) {
  const std::optional<LiveAccount> live = t.liveAccounts ? t.liveAccounts(account) : std::nullopt;
  const auto adapter = live ? live->adapter : t.adapters.resolveAdapter(account);
  const std::string marketplace(mall::adapterKeyFor(account.scmName, account.mType));
  // Each run mode reads on from its own place: orders collected in a test run must still come in as
  // live orders once the PC runs live.
  const std::string cursorKey = marketplace + ":" + account.mName + (t.prod ? "" : "@TEST");
  const util::Context mallCtx = t.cycleCtx.withTimeout(t.timings.mallFetchLimit);
  AccountFetch read = fetchAccountOrders(mallCtx, *adapter, live ? live->account : account, t.cursors.find(cursorKey),
                                         std::chrono::system_clock::now(), t.timings.orderLookback);
  auto& fetched = read.orders;
  mallCtx.cancel();
  if (read.clippedTo) {
    std::lock_guard lock(data.mu);
    data.cursorNotes.clipped.emplace_back(account.mName, *read.clippedTo);
  }
  if (!fetched.ok()) {
    // Left out of the cycle's orders; the account's own entry says why.
    std::lock_guard lock(data.mu);
    data.results[position].live = live.has_value();
    data.results[position].error = *fetched.error;
    return;
  }

  // A live marketplace tells nothing of claims here, so only the simulated accounts make them up.
  const std::int64_t cs = live ? 0 : t.random.nextBelow(2);
  const std::int64_t returns = live ? 0 : t.random.nextBelow(2);
  const std::int64_t refunds = live ? 0 : t.random.nextBelow(2);
  // The account's orders go to the journal, on disk, before any hand-over.
  std::vector<JournalEntry> entries;
  entries.reserve(fetched.value.size());
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  for (const auto& line : fetched.value) {
    entries.push_back({marketplace + ":" + line.mallOrderID, t.mode, now, json::encode(toJson(makeCloudOrder(line))),
                       live ? adapter->getMallType() : "", live ? account.mName : "", live ? line.confirmKey : ""});
  }
  const auto collected = static_cast<std::int64_t>(entries.size());
  // The account's place moves on only once its orders are on disk.
  t.journal.add(std::move(entries), read.next ? std::optional(std::pair(cursorKey, *read.next)) : std::nullopt);
  {
    std::lock_guard lock(data.mu);
    ++data.okMalls;
    if (!live) ++data.okSimulatedMalls;
    data.newCs += cs;
    data.newReturns += returns;
    data.newRefunds += refunds;
    data.collected += collected;
    data.results[position].fetchOk = true;
    data.results[position].live = live.has_value();
    data.results[position].orders = static_cast<std::int64_t>(fetched.value.size());
  }

  // The sample stock line is the simulation's; a live marketplace never gets an invented figure.
  if (t.prod && !live) {
    const mall::StockItemToSync sample{"GD-SAMPLE", "MALL-PRD-01", "MALL-OPT-01", 10 + t.random.nextBelow(50), false};
    // Bound to the cycle, not to the account's fetch deadline; the answer is not used.
    (void)adapter->syncStock(t.cycleCtx, account, {sample});
  }
}

}  // namespace

void MallCollectorWorker::executeSyncCycle() {
  util::Context cycleCtx = util::Context::background();
  std::string mode;
  std::uint64_t cycleId = 0;
  {
    std::unique_lock lock(mu_);
    if (fields_.state == kStateRunning) return;  // silently: one cycle at a time
    cycleCtx = util::Context::background().withTimeout(timings_.cycleLimit);
    cycleId = ++cycleSerial_;
    cycleCancel_ = cycleCtx;
    cycleCancelOwner_ = cycleId;
    cycleStarted_ = std::chrono::steady_clock::now();
    fields_.state = kStateRunning;
    mode = fields_.mode;  // a mode change during the cycle waits for the next one
  }
  struct ExitSteps {
    MallCollectorWorker& w;
    const util::Context& ctx;
    std::uint64_t id;
    ~ExitSteps() {
      ctx.cancel();
      std::unique_lock lock(w.mu_);
      // A cycle the watchdog gave up on may end after a newer one began; that one keeps its handle.
      if (w.cycleCancelOwner_ == id) w.cycleCancel_.reset();
    }
  } exitSteps{*this, cycleCtx, cycleId};

  const auto started = std::chrono::steady_clock::now();
  const bool prod = mode == kModeProd;
  addLog(kSeparator);
  addLog(prod ? "▶ [실서버 운영 모드] PC 로컬 쇼핑몰 API 수집 및 재고 동기화 사이클 시작"
              : "▶ [가상 테스트 모드] PC 로컬 쇼핑몰 API 수집 사이클 시작 (재고 변동 차단됨)");

  auto accounts = intake_.fetchActiveMallsWithContext(cycleCtx);
  if (!accounts.ok()) {
    {
      std::unique_lock lock(mu_);
      fields_.lastCycleMalls.clear();
    }
    const std::string failure = "쇼핑몰 계정 조회 실패 (중앙 서버 연동): " + *accounts.error;
    addLog("⚠️ " + failure);
    finishCycle(cycleId, started, failure);
    return;
  }
  const std::vector<mall::Mall>& malls = accounts.value;
  const auto count = static_cast<long long>(malls.size());
  addLog(util::format("✓ 활성 연동 쇼핑몰 계정 %lld개 로드 완료 (쿠팡, 스마트스토어, 11번가 등)", count));

  CycleData data;
  data.results.resize(malls.size());
  for (std::size_t i = 0; i < malls.size(); ++i) {
    data.results[i].position = static_cast<std::int64_t>(i + 1);
    data.results[i].adapter = std::string(mall::adapterKeyFor(malls[i].scmName, malls[i].mType));
    data.results[i].mName = malls[i].mName;
  }
  addLog(util::format("⚡ Go 고루틴 병렬 수집 엔진 가동: %lld개 쇼핑몰 API 동시 비차단(Non-Blocking) 호출 시작...",
                      count));
  const std::size_t backlog = journal_.pending();
  JournalWriter writer(journal_, cursors_);
  const AccountTask task{*adapterMgr_, liveAccounts_, writer, cursors_, mode, random_, timings_, cycleCtx, prod};
  runWithSlots(malls.size(), kCollectSlots, cycleCtx,
               [&](std::size_t i) { collectAccount(task, malls[i], i, data); });
  // Every account's orders on disk (or kept to be sent from memory) before any hand-over.
  JournalWriter::Result written = writer.finish();
  data.notJournalled = std::move(written.notJournalled);
  data.journalError = std::move(written.journalError);
  data.cursorNotes.writeError = std::move(written.cursorError);

  // Every per-account task has ended: the cycle data is this thread's alone from here on.
  const auto orderCount = static_cast<long long>(data.collected);
  addLog(util::format("✓ %lld/%lld개 쇼핑몰 API 고루틴 동시 응답 완료 (감지 주문 %lld건 / 재고변동 차단: %s)",
                      static_cast<long long>(data.okMalls), count, orderCount, prod ? "false" : "true"));
  logLiveFailures(data.results);
  for (const auto& line : data.cursorNotes.lines()) addLog(line);
  {
    std::unique_lock lock(mu_);
    fields_.csCount += data.newCs;
    fields_.returnsCount += data.newReturns;
    fields_.refundsCount += data.newRefunds;
    fields_.lastCycleMalls = std::move(data.results);
  }

  std::string failure;
  if (orderCount > 0) {
    addLog(prod ? util::format("📤 [실서버 운영 모드] 수집된 %lld건의 주문을 중앙 서버로 전송 및 가용재고 자동 차감...",
                               orderCount)
                : util::format("📥 [가상 테스트 모드] 수집된 %lld건의 주문을 안전 모드로 서버에 기록합니다 (재고 차감 "
                               "차단)...",
                               orderCount));
  } else {
    addLog("✓ 신규 주문 없음 (전 채널 최신 상태 유지 중)");
  }
  if (!data.journalError.empty()) addLog("⚠️ 미전송 주문 기록 실패 (이번 주문은 메모리에서 바로 전송): " + data.journalError);
  if (backlog > 0) addLog(util::format("↻ 이전에 전송하지 못한 주문 %lld건을 먼저 전송합니다", static_cast<long long>(backlog)));
  // Journal first (the backlog, then this cycle's orders), then what the journal could not take.
  if (orderCount > 0 || backlog > 0) {
    const HandOverTotals sent = handOver(cycleCtx, data.notJournalled);
    {
      std::unique_lock lock(mu_);
      fields_.ordersCount += sent.inserted;
    }
    if (sent.error) {
      failure = "중앙 서버 통신 오류: " + *sent.error;
      addLog("⚠️ " + failure);
    } else if (orderCount > 0) {
      addLog(prod ? "✓ 실서버 주문 적재 및 재고 차감 완료!" : "✓ 가상 테스트 수집 적재 완료! (실제 판매 및 재고 영향 없음 - 안전)");
    }
  }
  {
    std::unique_lock lock(mu_);
    fields_.pendingOrders = static_cast<std::int64_t>(journal_.pending());
  }

  // Orders the cloud has, out of the marketplaces' "new" state; TEST cycles leave the marketplaces alone.
  if (prod) confirmTaken(cycleCtx, malls);

  if (prod) {
    // The simulated accounts' sample pushes, counted whatever they answered, and after a failed
    // hand-over too; the live accounts' figures only as far as their marketplaces took them.
    const std::int64_t published = pushStock(cycleCtx, malls);
    std::unique_lock lock(mu_);
    fields_.stockUpdated += 3 * data.okSimulatedMalls + published;
  }
  if (prod) sendInvoices(cycleCtx, malls);
  finishCycle(cycleId, started, failure);
}

MallCollectorWorker::HandOverTotals MallCollectorWorker::handOver(const util::Context& ctx,
                                                                  const std::vector<JournalEntry>& fromMemory) {
  HandOverTotals totals;
  std::set<std::string> taken;
  std::vector<PendingConfirm> toConfirm;  // taken orders of live accounts collected in PROD
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  // One post per run of orders of the same mode, at most kHandOverBatch orders each.
  auto post = [&](std::vector<JournalEntry>& batch) {
    std::size_t from = 0;
    while (from < batch.size()) {
      std::size_t to = from;
      std::vector<std::string> texts;
      while (to < batch.size() && batch[to].mode == batch[from].mode) texts.push_back(std::move(batch[to++].order));
      const HandOverAnswer answer = intake_.postOrderTexts(ctx, texts, batch[from].mode);
      if (answer.error) {
        totals.error = answer.error;
        return false;
      }
      totals.inserted += answer.inserted.value_or(static_cast<std::int64_t>(texts.size()));
      for (std::size_t i = from; i < to; ++i) {
        taken.insert(batch[i].key);
        const JournalEntry& e = batch[i];
        if (confirmsWhenTaken(e.mode, e.confirmKey)) {
          toConfirm.push_back({e.confirmMarket, e.confirmAccount, e.key.substr(e.key.find(':') + 1), e.confirmKey, now});
        }
      }
      from = to;
    }
    return true;
  };
  if (auto error = journal_.forEachBatch(kHandOverBatch, post)) totals.error = "미전송 주문 기록을 읽지 못했습니다: " + *error;
  if (!totals.error && !fromMemory.empty()) {
    for (std::size_t at = 0; at < fromMemory.size() && !totals.error; at += kHandOverBatch) {
      std::vector<JournalEntry> batch(fromMemory.begin() + static_cast<std::ptrdiff_t>(at),
                                      fromMemory.begin() + static_cast<std::ptrdiff_t>(std::min(at + kHandOverBatch, fromMemory.size())));
      (void)post(batch);
    }
  }
  // Waiting for confirmation before leaving the journal: a restart in between loses neither.
  queueConfirms(toConfirm);
  std::size_t dropped = 0;
  if (auto error = journal_.remove(taken, now, &dropped)) {
    // The cloud has them; offered again next cycle, it answers them as known.
    addLog("⚠️ 미전송 주문 기록 정리 실패 (다음 수집 때 다시 확인): " + *error);
  }
  if (dropped > 0) addLog(util::format("⚠️ 보관 기간(30일) 또는 한도(10만 건)를 넘은 미전송 주문 %lld건을 지웠습니다", static_cast<long long>(dropped)));
  return totals;
}

void MallCollectorWorker::logLiveFailures(const std::vector<MallResult>& results) {
  // Only live accounts: a simulated account's failure stays as quiet as it always was. At most a
  // few lines, so that a bad day at one marketplace does not push the cycle out of the short log.
  constexpr std::size_t kShown = 5;
  std::size_t failed = 0;
  for (const auto& r : results) {
    if (!r.live || r.fetchOk) continue;
    if (++failed <= kShown) addLog("⚠️ [" + r.mName + "] 주문 수집 실패: " + r.error);
  }
  if (failed > kShown) addLog(util::format("⚠️ 그 밖에 %lld개 계정 수집 실패 (계정별 결과는 설정 > 쇼핑몰 관리)", static_cast<long long>(failed - kShown)));
}

void MallCollectorWorker::finishCycle(std::uint64_t cycleId, std::chrono::steady_clock::time_point started,
                                      const std::string& failure) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::int64_t interval = 0;
  std::optional<TimePoint> next;
  {
    std::unique_lock lock(mu_);
    // A cycle the watchdog gave up on has been closed already: its late end changes no status
    // (a newer cycle may be running by now), it only writes its closing lines.
    if (abandonedCycle_ != cycleId) {
      const auto now = std::chrono::system_clock::now();
      fields_.lastSync = now;
      fields_.lastError = failure;
      if (fields_.intervalMin > 0) fields_.nextSync = now + intervalLength(fields_.intervalMin);
      fields_.state = kStateIdle;
    }
    interval = fields_.intervalMin;
    next = fields_.nextSync;
  }
  addLog(util::format("■ 수집 사이클 완료 (소요 시간: %.2f초)", elapsed));
  if (interval > 0 && next) {
    addLog(util::format("다음 정기 수집 예정: %s (%lld분 후)", clockTime(*next).c_str(),
                        static_cast<long long>(interval)));
  }
  addLog(kSeparator);
}

}  // namespace worker
