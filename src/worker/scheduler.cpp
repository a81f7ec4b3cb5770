// The worker's background threads: the first trigger, the scheduler that starts a cycle on each
// timer run-out or trigger, and the watchdog that gives up on a cycle running far too long.
#include "worker/mall_collector_worker.h"

#include "net/client/http_client.h"

namespace worker {

using SteadyClock = std::chrono::steady_clock;

void MallCollectorWorker::start() {
  {
    std::lock_guard lock(lifeMu_);
    if (started_ || stopping_) return;
    started_ = true;
  }
  startTimer_ = std::thread([this] {
    if (pauseFor(timings_.startTrigger)) triggerSync();
  });
  watchdog_ = std::thread([this] { runWatchdog(); });
  scheduler_ = std::thread([this] { runScheduler(); });
  // The first wait has begun with the interval as it stands now, so a change made right after
  // Start applies to the next wait, as every later change does.
  std::unique_lock lock(lifeMu_);
  lifeChanged_.wait(lock, [&] { return schedulerArmed_ || stopping_; });
}

MallCollectorWorker::~MallCollectorWorker() {
  {
    std::lock_guard lock(lifeMu_);
    stopping_ = true;
  }
  lifeChanged_.notify_all();
  triggerChan_.stop();
  for (std::thread* t : {&startTimer_, &watchdog_, &scheduler_}) {
    if (t->joinable()) t->join();
  }
  {
    std::unique_lock lock(mu_);
    if (cycleCancel_) cycleCancel_->cancel();
  }
  std::unique_lock lock(lifeMu_);
  lifeChanged_.wait(lock, [&] { return cyclesRunning_ == 0; });
}

bool MallCollectorWorker::pauseFor(SteadyClock::duration d) {
  std::unique_lock lock(lifeMu_);
  return !lifeChanged_.wait_for(lock, d, [&] { return stopping_; });
}

void MallCollectorWorker::launchCycle() {
  {
    std::lock_guard lock(lifeMu_);
    if (stopping_) return;
    ++cyclesRunning_;
  }
  auto done = [this] {
    // Notified under the lock: once it is released the worker may be gone (a test's destructor).
    std::lock_guard lock(lifeMu_);
    --cyclesRunning_;
    lifeChanged_.notify_all();
  };
  try {
    // The scheduler does not wait for the cycle: its next wait begins now.
    std::thread([this, done] {
      try {
        executeSyncCycle();
      } catch (...) {
        // Out of memory or the like: the watchdog brings the state back to IDLE.
      }
      // The next cycle is minutes away: the HTTP client's libraries (several MB) need not wait
      // for it unless another call is using them.
      net::releaseIdleHttpClient();
      done();
    }).detach();
  } catch (const std::system_error&) {
    done();  // no thread to be had: this cycle is skipped, the next timer or trigger tries again
  }
}

void MallCollectorWorker::runScheduler() {
  for (;;) {
    // The interval is read when a wait begins; a change takes effect with the next wait.
    std::int64_t interval;
    {
      std::shared_lock lock(mu_);
      interval = fields_.intervalMin;
    }
    std::optional<SteadyClock::time_point> timerEnds;
    if (interval > 0) timerEnds = SteadyClock::now() + intervalLength(interval);
    {
      std::lock_guard lock(lifeMu_);
      if (!schedulerArmed_) {
        schedulerArmed_ = true;
        lifeChanged_.notify_all();
      }
    }
    if (triggerChan_.waitAndTake(timerEnds) == TriggerSlot::Wake::Stopped) return;
    launchCycle();
  }
}

void MallCollectorWorker::runWatchdog() {
  while (pauseFor(timings_.watchdogEvery)) {
    bool gaveUp = false;
    {
      std::unique_lock lock(mu_);
      if (fields_.state == kStateRunning && SteadyClock::now() - cycleStarted_ > timings_.watchdogGiveUp) {
        // The cycle clears the handle itself when its thread gets to the end.
        if (cycleCancel_) cycleCancel_->cancel();
        const auto now = std::chrono::system_clock::now();
        fields_.state = kStateIdle;
        // `lastSync` keeps the end of the last cycle that finished: this one collected nothing.
        fields_.lastError = giveUpError(timings_.watchdogGiveUp);
        abandonedCycle_ = cycleSerial_;
        if (fields_.intervalMin > 0) fields_.nextSync = now + intervalLength(fields_.intervalMin);
        gaveUp = true;
      }
    }
    if (gaveUp) addLog(watchdogLine(timings_.watchdogGiveUp));
  }
}

}  // namespace worker
