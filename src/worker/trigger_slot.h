// The worker's trigger slot: a signal queue of one place between the control routes and the
// scheduler, with a wait that also ends at a timer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace worker {

class TriggerSlot {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Wake { Signal, Timer, Stopped };

  // Puts a signal in without waiting; false when one was already waiting. `announce` runs first,
  // with the slot held, so what it logs comes before anything the woken scheduler logs.
  template <typename Announce>
  bool offer(Announce&& announce) {
    {
      std::lock_guard lock(mu_);
      if (signal_) return false;
      announce();
      signal_ = true;
    }
    changed_.notify_all();
    return true;
  }
  bool offer() {
    return offer([] {});
  }

  // Waits until a signal is there (and takes it), until `timerEnds` (never when unset), or until
  // stop(). A signal that is there when the timer also ran out is taken.
  Wake waitAndTake(std::optional<Clock::time_point> timerEnds);

  // Ends every wait for good. Only tests stop a worker; the product's scheduler runs for ever.
  void stop();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool signal_ = false;
  bool stopped_ = false;
};

}  // namespace worker
