// The live Coupang (Wing Open API) adapter: order sheets by KST day with nextToken paging, every
// request signed with the account's HMAC keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mall/live/live_settings.h"
#include "mall/live/market_call.h"
#include "mall/live/resume_points.h"
#include "mall/mall_adapter.h"
#include "mall/order_confirmer.h"

namespace mall::live {

// Day mode takes at most 31 days per call, both ends inclusive.
inline constexpr int kCoupangMaxWindowDays = 31;
inline constexpr int kCoupangPageSize = 50;
// How far back a fetch that catches up after a long pause reaches: Coupang publishes no limit; one
// day-mode call's span.
inline constexpr std::chrono::days kCoupangMaxLookback{kCoupangMaxWindowDays};
// Orders the seller has been paid for and not yet acknowledged.
inline constexpr std::string_view kCoupangNewOrderStatus = "ACCEPT";

class CoupangLiveAdapter final : public MallAdapter, public WindowedOrderSource, public OrderConfirmer {
 public:
  explicit CoupangLiveAdapter(LiveSettings settings);

  Outcome<std::vector<OrderItem>> fetchOrders(const util::Context& ctx, const Mall& account, TimePoint since) override;
  Outcome<WindowedOrders> fetchOrdersFrom(const util::Context& ctx, const Mall& account, TimePoint since,
                                          const std::optional<ResumePoint>& resumed) override;
  TimePoint::duration maxLookback() const override { return kCoupangMaxLookback; }
  std::string getMallType() const override { return "COUPANG"; }
  Outcome<std::vector<SyncResult>> syncStock(const util::Context& ctx, const Mall& account,
                                             const std::vector<StockItemToSync>& items) override;
  Outcome<std::vector<InvoiceResult>> uploadInvoices(const util::Context& ctx, const Mall& account,
                                                     const std::vector<InvoiceItem>& items) override;
  // Acknowledges shipment boxes (ACCEPT -> INSTRUCT); the keys are `shipmentBoxId`s.
  Outcome<std::vector<ConfirmResult>> confirmOrders(const util::Context& ctx, const Mall& account,
                                                    const std::vector<std::string>& confirmKeys) override;

 private:
  // One signed GET/PUT/POST; `query` is sent and signed exactly as given.
  CallOutcome send(const util::Context& ctx, const Mall& account, CallKind kind, const std::string& method,
                   const std::string& path, const std::string& query, const std::string& body);

  LiveSettings settings_;
  MarketCaller caller_;
  ResumePoints resume_;  // the place for callers of fetchOrders
};

// (orderId, "shipmentBoxId/vendorItemId") of every line read, for the invoice call.
using CoupangBoxKeys = std::vector<std::pair<std::string, std::string>>;

// Reads one order-sheet page answer into order lines; the next token ("" on the last page) goes to
// `nextToken`. nullopt when any part cannot be read.
[[nodiscard]] std::optional<std::vector<OrderItem>> readCoupangOrderPage(std::string_view body, const Mall& account,
                                                                         std::string& nextToken,
                                                                         CoupangBoxKeys* keys = nullptr);

// The fault a non-200 Coupang answer stands for.
[[nodiscard]] MarketFault coupangFault(int status, std::string_view body);

}  // namespace mall::live
