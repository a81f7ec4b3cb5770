/*
 * Spaces calls per key: acquire reserves the later of now and the key's next free slot under the
 * lock, then waits for that slot outside the lock through the injected sleeper.
 */
#include "mall/live/rate_limiter.h"

#include <chrono>

namespace mall::live {

// At 4 calls per second the spacing is 250 ms.
RateLimiter::RateLimiter(double callsPerSecond, std::function<SteadyClock::time_point()> now, Sleeper sleep)
    : spacing_(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / callsPerSecond))),
      now_(std::move(now)),
      sleep_(std::move(sleep)) {}

bool RateLimiter::acquire(const util::Context& ctx, const std::string& key) {
  const auto now = now_();
  SteadyClock::time_point slot;
  {
    std::lock_guard lock(mu_);
    // A new key starts at the clock's zero time point, so its first call gets slot = now.
    auto& next = nextFree_[key];
    slot = std::max(now, next);
    // Returning here leaves next unmoved, so a refused call takes no slot.
    if (slot > ctx.deadline()) return false;
    next = slot + spacing_;
  }
  // No wait is needed, but a context that has already ended still gives false.
  if (slot == now) return !ctx.done();
  return sleep_(ctx, slot - now);
}

}  // namespace mall::live
