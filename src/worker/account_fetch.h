// One account's fetch as the cycle makes it: through the account's cursor when its adapter reads in
// windows (the live marketplaces), else from the fixed look-back, as the simulated accounts always
// have. The new cursor comes back to the cycle, which commits it once the orders are journalled.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mall/mall_adapter.h"
#include "worker/collect_cursor.h"

namespace worker {

struct AccountFetch {
  mall::Outcome<std::vector<mall::OrderItem>> orders;
  std::optional<CollectCursor> next;  // to commit after the journal took the orders; none: no cursor
  std::optional<std::chrono::days> clippedTo;  // the cursor was older than this, the marketplace's reach
};

[[nodiscard]] AccountFetch fetchAccountOrders(const util::Context& ctx, mall::MallAdapter& adapter,
                                              const mall::Mall& account, const std::optional<CollectCursor>& cursor,
                                              mall::TimePoint now, std::chrono::hours lookback);

// What a cycle's cursors have to tell staff: accounts whose pause outlasted the marketplace's reach,
// and the first failure to write the cursor file.
struct CursorNotes {
  std::vector<std::pair<std::string, std::chrono::days>> clipped;  // account name, reach
  std::string writeError;

  // The worker log lines, in order.
  [[nodiscard]] std::vector<std::string> lines() const;
};

}  // namespace worker
