// Calls per second per account, kept by spacing: each call gets the next free slot of its key,
// 1/rate apart. Thread-safe; the clock and the sleep are injected so tests never wait.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "util/context.h"

namespace mall::live {

using SteadyClock = util::Context::Clock;
// Sleeps for the duration or until the context ends; true when the full time passed.
using Sleeper = std::function<bool(const util::Context&, SteadyClock::duration)>;

class RateLimiter {
 public:
  RateLimiter(double callsPerSecond, std::function<SteadyClock::time_point()> now, Sleeper sleep);

  // Waits for the key's next slot. False, with no slot taken, when the slot lies past the context's
  // deadline or the context ends while waiting: the caller stops rather than overrun its account.
  [[nodiscard]] bool acquire(const util::Context& ctx, const std::string& key);

 private:
  SteadyClock::duration spacing_;
  std::function<SteadyClock::time_point()> now_;
  Sleeper sleep_;
  std::mutex mu_;
  std::map<std::string, SteadyClock::time_point> nextFree_;
};

}  // namespace mall::live
