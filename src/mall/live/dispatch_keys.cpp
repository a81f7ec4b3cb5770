/*
 * Keeps per-account dispatch keys by mall order ID under one mutex. Each account's deque records
 * IDs in first-seen order, so once it holds more than kDispatchKeysKept the oldest ID is dropped
 * from both the deque and the map.
 */
#include "mall/live/dispatch_keys.h"

namespace mall::live {

void DispatchKeys::put(const std::string& account, const std::string& mallOrderID, std::vector<std::string> keys) {
  std::lock_guard lock(mu_);
  Account& a = accounts_[account];
  const auto [it, fresh] = a.keys.insert_or_assign(mallOrderID, std::move(keys));
  // A replaced entry keeps its old place in the deque. Only new IDs are queued, which keeps the
  // deque and the map the same size.
  if (!fresh) return;
  a.order.push_back(mallOrderID);
  if (a.order.size() > kDispatchKeysKept) {
    a.keys.erase(a.order.front());
    a.order.pop_front();
  }
}

std::optional<std::vector<std::string>> DispatchKeys::find(const std::string& account,
                                                           const std::string& mallOrderID) const {
  std::lock_guard lock(mu_);
  const auto a = accounts_.find(account);
  if (a == accounts_.end()) return std::nullopt;
  const auto it = a->second.keys.find(mallOrderID);
  if (it == a->second.keys.end()) return std::nullopt;
  // A copy is returned, so the caller holds nothing that points into the map after the lock is
  // released.
  return it->second;
}

}  // namespace mall::live
