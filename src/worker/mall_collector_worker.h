// The background order collector: run mode, interval, cycle state, totals and its own short log,
// with the operations the control routes call, the scheduler and watchdog, and the cycle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>

#include "mall/adapter_manager.h"
#include "mall/random_source.h"
#include "util/context.h"
#include "worker/collect_cursor.h"
#include "worker/intake_client.h"
#include "worker/live_accounts.h"
#include "worker/order_journal.h"
#include "worker/pending_confirms.h"
#include "worker/trigger_slot.h"
#include "worker/worker_status.h"
#include "worker/worker_timings.h"

namespace worker {

struct WorkerOptions {
  std::string cloudBaseURL;  // prefix of the cloud calls; no path
  WorkerTimings timings;
  std::shared_ptr<mall::AdapterManager> adapters;  // unset: the simulated marketplaces
  LiveAccountResolver liveAccounts;                // unset: no account is collected live
  std::string journalFile;                         // unset: the journal lives in memory only
  std::string cursorFile;                          // unset: the collection cursors live in memory only
  std::string confirmFile;                         // unset: pending confirmations live in memory only
  HttpClientFactory httpClients;                   // unset: libcurl
  mall::RandomSource* random = nullptr;            // unset: the process-wide source
};

class MallCollectorWorker {
 public:
  explicit MallCollectorWorker(WorkerOptions options);
  // The product's worker lives as long as the process. Tests destroy theirs: this stops the
  // background threads, cancels a running cycle and waits for every cycle thread to end.
  ~MallCollectorWorker();
  MallCollectorWorker(const MallCollectorWorker&) = delete;
  MallCollectorWorker& operator=(const MallCollectorWorker&) = delete;

  // Arranges the first trigger, starts the watchdog and the scheduler, and returns. Once only.
  void start();

  // Only the exact text "PROD" selects live mode; anything else selects TEST. Gives the mode now set.
  std::string setMode(std::string_view mode);
  [[nodiscard]] WorkerStatus getStatus() const;
  // 0 or less pauses the timer. Does not shorten a wait of the scheduler already under way.
  void setInterval(std::int64_t minutes);
  // Asks for a cycle now through the one-slot trigger, without waiting.
  void triggerSync();

  // Runs one collection cycle in the calling thread; ends at once when a cycle is running.
  void executeSyncCycle();

 private:
  void addLog(std::string_view message);
  struct HandOverTotals {
    std::optional<std::string> error;  // the first failure; what was not sent stays in the journal
    std::int64_t inserted = 0;         // orders new to the cloud
  };
  // Sends the journal's orders oldest first in batches, then `fromMemory` (orders the journal could
  // not take), and removes from the journal what the cloud answered for.
  HandOverTotals handOver(const util::Context& ctx, const std::vector<JournalEntry>& fromMemory);
  // Adds the orders the cloud has just taken to the confirmations waiting (before they leave the
  // journal), with its worker log lines.
  void queueConfirms(const std::vector<PendingConfirm>& taken);
  // PROD cycles: confirms the waiting orders at their marketplaces, account by account through the
  // live adapters of this cycle's accounts, and keeps what is to be tried again.
  void confirmTaken(const util::Context& cycleCtx, const std::vector<mall::Mall>& malls);
  void logDroppedConfirms(std::size_t dropped);
  // One line per live account whose fetch failed, after the cycle's answered line.
  void logLiveFailures(const std::vector<MallResult>& results);
  // Live mode: the stock figures the cloud queued out through the live accounts, results back; the
  // number of figures the marketplaces took.
  std::int64_t pushStock(const util::Context& ctx, const std::vector<mall::Mall>& malls);
  // Live mode: the cloud's pending tracking numbers out through the live accounts, results back.
  void sendInvoices(const util::Context& ctx, const std::vector<mall::Mall>& malls);
  // Closes cycle `cycleId`: `failure` is empty when it went through, else why it failed.
  void finishCycle(std::uint64_t cycleId, std::chrono::steady_clock::time_point started, const std::string& failure);
  [[nodiscard]] std::chrono::milliseconds intervalLength(std::int64_t minutes) const;

  void runScheduler();
  void runWatchdog();
  void launchCycle();
  // Sleeps for `d`; false when the worker is being stopped.
  bool pauseFor(std::chrono::steady_clock::duration d);

  const std::string cloudBaseURL_;
  const WorkerTimings timings_;
  const std::shared_ptr<mall::AdapterManager> adapterMgr_;
  const LiveAccountResolver liveAccounts_;
  mall::RandomSource& random_;
  const IntakeClient intake_;
  OrderJournal journal_;
  CollectCursors cursors_;
  PendingConfirms confirms_;

  // The worker lock: not re-entrant, so nothing logs while holding it (addLog takes it itself).
  mutable std::shared_mutex mu_;
  WorkerFields fields_;
  std::optional<util::Context> cycleCancel_;  // the running cycle's cancellation
  std::uint64_t cycleCancelOwner_ = 0;        // which cycle put it there
  std::uint64_t cycleSerial_ = 0;
  std::uint64_t abandonedCycle_ = 0;  // the last cycle the watchdog gave up on
  std::chrono::steady_clock::time_point cycleStarted_{};

  TriggerSlot triggerChan_;

  // Lifetime of the background threads (only tests ever end them).
  std::mutex lifeMu_;
  std::condition_variable lifeChanged_;
  bool stopping_ = false;
  bool started_ = false;
  bool schedulerArmed_ = false;  // the scheduler's first wait has begun
  int cyclesRunning_ = 0;
  std::thread startTimer_;
  std::thread watchdog_;
  std::thread scheduler_;
};

// The product's worker: the live accounts given, the simulated marketplaces for every other
// account, libcurl and the fixed timings.
[[nodiscard]] std::shared_ptr<MallCollectorWorker> newMallCollectorWorker(const std::string& cloudBaseURL,
                                                                        LiveAccountResolver liveAccounts = {},
                                                                        std::string journalFile = {},
                                                                        std::string cursorFile = {},
                                                                        std::string confirmFile = {});

// Orders a hand-over post carries at most.
inline constexpr std::size_t kHandOverBatch = 1000;

}  // namespace worker
