// Stock figures the cloud wants published, made ready for one account's adapter, and each
// marketplace answer turned into the state the cloud keeps. No I/O here.
#pragma once

#include <string>
#include <vector>

#include "mall/mall_adapter.h"
#include "worker/intake_client.h"

namespace worker {

// The adapter's lines, in the order of `pushes`.
[[nodiscard]] std::vector<mall::StockItemToSync> stockItemsOf(const std::vector<const StockPush*>& pushes);

// The cloud's state for one answered line: SENT, PENDING (not answered: the same figure goes again
// next cycle) or FAILED (refused: offered again after a wait).
[[nodiscard]] StockPushResult stockResultOf(const StockPush& push, const mall::SyncResult& answer);
// Every line of an account whose call failed as a whole: PENDING, with why.
[[nodiscard]] StockPushResult unsentStock(const StockPush& push, const std::string& why);

}  // namespace worker
