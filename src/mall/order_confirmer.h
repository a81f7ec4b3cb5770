// Moving collected orders out of a marketplace's "new" state, the way a seller takes them on
// (Coupang 발주서 acknowledgement, Naver 발주 확인, 11st 발주확인): only the live adapters can, so it
// is an interface of its own beside `MallAdapter`, which the simulated adapters do not implement.
#pragma once

#include <string>
#include <vector>

#include "mall/mall_adapter.h"

namespace mall {

enum class ConfirmState {
  Confirmed,  // out of the new state, also when the marketplace says it already was
  Retry,      // not done, and trying again later can help (the marketplace's limit, no answer, deadline)
  Failed,     // refused for good (cancelled, unknown, wrong state): not sent again
};

struct ConfirmResult {
  std::string confirmKey;
  ConfirmState state = ConfirmState::Retry;
  std::string message;  // why, in the seller's words, when not confirmed
};

class OrderConfirmer {
 public:
  virtual ~OrderConfirmer() = default;

  // Confirms the orders whose `OrderItem::confirmKey`s are given: one result per distinct key. An
  // error instead of results only when nothing could be sent (no keys on this PC); an account
  // refused on the way (keys, address, call limit) gives its remaining keys `Retry`.
  [[nodiscard]] virtual Outcome<std::vector<ConfirmResult>> confirmOrders(
      const util::Context& ctx, const Mall& account, const std::vector<std::string>& confirmKeys) = 0;
};

// The distinct keys in the order they first appear, in runs of at most `batch` (1 or more).
[[nodiscard]] std::vector<std::vector<std::string>> confirmBatches(const std::vector<std::string>& keys,
                                                                   std::size_t batch);

}  // namespace mall
