// One-slot trigger queue of the collector worker.
#include "worker/trigger_slot.h"

namespace worker {

TriggerSlot::Wake TriggerSlot::waitAndTake(std::optional<Clock::time_point> timerEnds) {
  std::unique_lock lock(mu_);
  auto ready = [&] { return signal_ || stopped_; };
  if (timerEnds) {
    // The predicate form rechecks after each wake-up, so a spurious wake never ends the wait
    // early.
    changed_.wait_until(lock, *timerEnds, ready);
  } else {
    changed_.wait(lock, ready);
  }
  // Stopping wins over a waiting signal, which stays in the slot.
  if (stopped_) return Wake::Stopped;
  if (signal_) {
    signal_ = false;
    return Wake::Signal;
  }
  return Wake::Timer;
}

void TriggerSlot::stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace worker
