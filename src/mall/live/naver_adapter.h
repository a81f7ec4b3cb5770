// The live Naver SmartStore (Naver Commerce API) adapter: a bcrypt-signed token, then changed
// product orders page by page (`more`) and their details in batches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mall/live/live_settings.h"
#include "mall/live/market_call.h"
#include "mall/live/naver_token_cache.h"
#include "mall/live/resume_points.h"
#include "mall/mall_adapter.h"
#include "mall/order_confirmer.h"

namespace mall::live {

inline constexpr int kNaverPageSize = 300;         // limitCount and the details batch both top out at 300
inline constexpr std::chrono::hours kNaverSpan{24};  // one lastChangedFrom..lastChangedTo span
// How far back a fetch that catches up after a long pause reaches (Naver publishes no limit): a month
// of 24-hour spans, read over as many cycles as the account's deadline needs.
inline constexpr std::chrono::days kNaverMaxLookback{30};
inline constexpr std::size_t kNaverDispatchBatch = 30;  // product orders per dispatch call

class NaverLiveAdapter final : public MallAdapter, public WindowedOrderSource, public OrderConfirmer {
 public:
  explicit NaverLiveAdapter(LiveSettings settings);

  Outcome<std::vector<OrderItem>> fetchOrders(const util::Context& ctx, const Mall& account, TimePoint since) override;
  Outcome<WindowedOrders> fetchOrdersFrom(const util::Context& ctx, const Mall& account, TimePoint since,
                                          const std::optional<ResumePoint>& resumed) override;
  TimePoint::duration maxLookback() const override { return kNaverMaxLookback; }
  std::string getMallType() const override { return "NAVER_SMARTSTORE"; }
  Outcome<std::vector<SyncResult>> syncStock(const util::Context& ctx, const Mall& account,
                                             const std::vector<StockItemToSync>& items) override;
  Outcome<std::vector<InvoiceResult>> uploadInvoices(const util::Context& ctx, const Mall& account,
                                                     const std::vector<InvoiceItem>& items) override;
  // Confirms product orders (발주 확인); the keys are `productOrderId`s.
  Outcome<std::vector<ConfirmResult>> confirmOrders(const util::Context& ctx, const Mall& account,
                                                    const std::vector<std::string>& confirmKeys) override;

 private:
  // A token call's result: the token, or the outcome that stands in its place.
  struct TokenOutcome {
    std::optional<std::string> token;
    CallOutcome failed;
    std::optional<MarketFault> fault;
  };
  TokenOutcome token(const util::Context& ctx, const Mall& account);
  // One API call with the account's token; a token the marketplace no longer knows (401 GW.AUTHN)
  // is renewed once and the call made again.
  CallOutcome call(const util::Context& ctx, const Mall& account, CallKind kind, const std::string& method,
                   const std::string& pathAndQuery, const std::string& body, std::optional<MarketFault>& fault);

  LiveSettings settings_;
  MarketCaller caller_;
  NaverTokenCache tokens_;
  ResumePoints resume_;  // the place for callers of fetchOrders
};

// "2026-05-13T10:02:03.000+09:00" with the '+' sent as %2B (a literal '+' would arrive as a space).
[[nodiscard]] std::string naverQueryTime(TimePoint t);

// The fault a non-200 Naver answer stands for (token call or API call).
[[nodiscard]] MarketFault naverFault(int status, std::string_view body);

// The order lines in one product-orders/query answer; every id asked for must be answered.
// nullopt when any part cannot be read.
[[nodiscard]] std::optional<std::vector<OrderItem>> readNaverProductOrders(std::string_view body, const Mall& account,
                                                                           const std::vector<std::string>& asked);

}  // namespace mall::live
