// The contract between the collector worker and a marketplace: the adapter interface and the line
// records that pass through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mall/mall.h"
#include "util/context.h"

namespace mall {

using TimePoint = std::chrono::system_clock::time_point;

// One order line as an adapter reports it.
struct OrderItem {
  std::string mallOrderID;  // the marketplace's order number
  std::string mallName;     // display name of the account the order belongs to
  std::string productCode;
  std::string optionName;
  std::int64_t quantity = 0;
  double orderPrice = 0;  // unit price; the line's total is quantity times this
  std::string buyerName;
  std::string receiver;
  std::string phone;
  std::string address;
  TimePoint orderedAt{};
  // What the marketplace's dispatch call needs beyond the order number, read at collection and kept
  // with the order in the cloud until its tracking number goes out: Coupang's "shipmentBoxId/
  // vendorItemId" of every line of the order, space-separated; 11st's delivery number; "" elsewhere.
  std::string dispatchKey;
  // What confirming the line at its marketplace takes, known only at collection (a live adapter's
  // own text; empty from the simulated adapters). It stays on this PC: the cloud never sees it.
  std::string confirmKey;
};

// One stock figure to publish at a marketplace.
struct StockItemToSync {
  std::string gid;        // the ERP's goods id
  std::string mallGID;    // the marketplace's product id
  std::string mallOptID;  // the marketplace's option id
  std::int64_t stockAmount = 0;
  bool isSoldOut = false;
};

// The marketplace's answer to one stock line.
struct SyncResult {
  std::string gid;
  std::string mallGID;
  bool success = false;
  std::int64_t statusCode = 0;
  std::string message;
  TimePoint syncedAt{};
  bool retry = false;  // not answered (time ran out, rate limit, no answer): the same figure may simply go again
};

struct InvoiceItem {
  std::string mallOrderID;
  std::string courierCode;  // the marketplace's own courier code
  std::string trackingNumber;
  std::string dispatchKey;  // as the order line carried it at collection
};

struct InvoiceResult {
  std::string mallOrderID;
  bool success = false;
  std::string message;
  bool retry = false;  // not sent (time ran out, rate limit): worth sending again later
};

// A value or the error that took its place.
template <typename T>
struct Outcome {
  T value{};
  std::optional<std::string> error;

  [[nodiscard]] bool ok() const { return !error.has_value(); }
  static Outcome failure(std::string message) { return Outcome{T{}, std::move(message)}; }
};

// One marketplace. Adapters may be called from several threads at once; the token carries the
// caller's deadline. The simulated adapters keep no state between calls; the live ones keep, per
// account and behind their own locks, their call spacing, tokens and where a window stopped.
class MallAdapter {
 public:
  virtual ~MallAdapter() = default;

  [[nodiscard]] virtual Outcome<std::vector<OrderItem>> fetchOrders(const util::Context& ctx, const Mall& account,
                                                                    TimePoint since) = 0;
  [[nodiscard]] virtual std::string getMallType() const = 0;
  [[nodiscard]] virtual Outcome<std::vector<SyncResult>> syncStock(const util::Context& ctx, const Mall& account,
                                                                   const std::vector<StockItemToSync>& items) = 0;
  [[nodiscard]] virtual Outcome<std::vector<InvoiceResult>> uploadInvoices(const util::Context& ctx,
                                                                           const Mall& account,
                                                                           const std::vector<InvoiceItem>& items) = 0;
};

}  // namespace mall
