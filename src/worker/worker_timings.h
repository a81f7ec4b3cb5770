// Every fixed duration of the collector worker in one place, with the product's values as
// defaults, so tests can run the scheduler, the watchdog and the deadlines in milliseconds.
#pragma once

#include <chrono>
#include <string>

namespace worker {

struct WorkerTimings {
  std::chrono::milliseconds startTrigger{2'000};    // first trigger after Start
  std::chrono::milliseconds watchdogEvery{10'000};  // watchdog check period
  std::chrono::milliseconds watchdogGiveUp{75'000};  // a cycle older than this is given up
  std::chrono::milliseconds cycleLimit{60'000};     // a cycle's own deadline
  std::chrono::milliseconds mallFetchLimit{5'000};  // one account's fetch, inside the cycle's deadline
  // One account's order confirmations after the hand-over, inside the cycle's deadline: longer than
  // a fetch, since 11st takes one call a line; what it leaves goes next cycle.
  std::chrono::milliseconds mallConfirmLimit{10'000};
  std::chrono::milliseconds mallListTimeout{10'000};  // GET /api/v1/malls, whole exchange
  std::chrono::milliseconds orderPostTimeout{8'000};  // each POST /api/v1/orders attempt
  std::chrono::milliseconds orderRetryPause{1'000};   // after each failed hand-over attempt
  std::chrono::milliseconds intervalUnit{60'000};     // one minute of intervalMin
  std::chrono::hours orderLookback{24};               // `since` given to the adapters
};

// At most this many accounts are collected at the same time.
inline constexpr int kCollectSlots = 24;

// Intervals are capped here for time arithmetic (about 100 years), so a huge stored interval
// neither overflows a clock nor wraps round to a timer that runs out at once.
inline constexpr long long kLongestIntervalMin = 100LL * 366 * 24 * 60;

// "75" for 75 s, "0.2" for 200 ms: the give-up limit as the watchdog's texts show it.
[[nodiscard]] std::string limitSeconds(std::chrono::milliseconds limit);
// The worker log line of the watchdog giving up, with the configured limit.
[[nodiscard]] std::string watchdogLine(std::chrono::milliseconds giveUp);
// The status record's "last_error" for a cycle the watchdog gave up on.
[[nodiscard]] std::string giveUpError(std::chrono::milliseconds giveUp);

}  // namespace worker
