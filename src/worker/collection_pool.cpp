// Bounded parallel runner for the per-account tasks of a collection cycle.
#include "worker/collection_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace worker {

void runWithSlots(std::size_t count, int slots, const util::Context& ctx,
                  const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      // Waiting for a slot ends with the cycle: accounts not yet started are left out.
      if (ctx.done()) continue;
      try {
        task(i);
      } catch (...) {
        // A fault in one account's task costs only that account.
      }
    }
  };
  const std::size_t threads = std::min(count, static_cast<std::size_t>(std::max(slots, 1)));
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    try {
      pool.emplace_back(drain);
    } catch (const std::system_error&) {
      break;  // out of threads: the ones running take the rest of the queue
    }
  }
  if (pool.empty()) drain();
  for (auto& t : pool) t.join();
}

}  // namespace worker
