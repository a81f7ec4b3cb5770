/*
 * Turns the cloud's stock pushes into one adapter item each, in the same order, and maps each
 * answer to the cloud's state: a success is SENT with no message, a retryable failure PENDING and
 * any other failure FAILED, both carrying the marketplace's message.
 */
#include "worker/stock_pushes.h"

namespace worker {

std::vector<mall::StockItemToSync> stockItemsOf(const std::vector<const StockPush*>& pushes) {
  std::vector<mall::StockItemToSync> items;
  items.reserve(pushes.size());
  for (const auto* p : pushes) items.push_back({p->gid, p->mallGid, p->mallOptId, p->quantity, p->soldOut});
  return items;
}

StockPushResult stockResultOf(const StockPush& push, const mall::SyncResult& answer) {
  if (answer.success) return {push.pushId, "SENT", ""};
  return {push.pushId, answer.retry ? "PENDING" : "FAILED", answer.message};
}

StockPushResult unsentStock(const StockPush& push, const std::string& why) { return {push.pushId, "PENDING", why}; }

}  // namespace worker
