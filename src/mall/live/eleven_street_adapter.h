// The live 11st adapter: paid orders awaiting confirmation, read window by window with the
// account's `openapikey`, answers in EUC-KR XML.
//
// Not yet verified against the live service: 11st's seller guide is behind its Open API Center
// login, so the paths, element names, result codes and the absence of paging follow public client
// code and are checked only against the local stand-in.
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

// Public clients read at most 7 days per call; no paging parameter is known, so each call answers
// the whole window.
inline constexpr std::chrono::hours kElevenStreetMaxWindow{7 * 24};
// How far back a fetch that catches up after a long pause reaches (no limit known): four windows.
inline constexpr std::chrono::days kElevenStreetMaxLookback{28};
// dlvMthdCd of a parcel delivery (택배).
inline constexpr std::string_view kElevenStreetParcelMethod = "01";

class ElevenStreetLiveAdapter final : public MallAdapter, public WindowedOrderSource, public OrderConfirmer {
 public:
  explicit ElevenStreetLiveAdapter(LiveSettings settings);

  Outcome<std::vector<OrderItem>> fetchOrders(const util::Context& ctx, const Mall& account, TimePoint since) override;
  Outcome<WindowedOrders> fetchOrdersFrom(const util::Context& ctx, const Mall& account, TimePoint since,
                                          const std::optional<ResumePoint>& resumed) override;
  TimePoint::duration maxLookback() const override { return kElevenStreetMaxLookback; }
  std::string getMallType() const override { return "11ST"; }
  Outcome<std::vector<SyncResult>> syncStock(const util::Context& ctx, const Mall& account,
                                             const std::vector<StockItemToSync>& items) override;
  Outcome<std::vector<InvoiceResult>> uploadInvoices(const util::Context& ctx, const Mall& account,
                                                     const std::vector<InvoiceItem>& items) override;
  // Confirms order lines (발주확인, `reqpackaging`), one call a line; the keys are
  // "ordNo/ordPrdSeq/addPrdYn/addPrdNo/dlvNo", the path's own segments.
  Outcome<std::vector<ConfirmResult>> confirmOrders(const util::Context& ctx, const Mall& account,
                                                    const std::vector<std::string>& confirmKeys) override;

 private:
  LiveSettings settings_;
  MarketCaller caller_;
  ResumePoints resume_;  // the place for callers of fetchOrders
};

// The confirm key of an order row: "ordNo/ordPrdSeq/addPrdYn/addPrdNo/dlvNo"; an add-on flag or
// number the row leaves out is "N" / "0" (a main line). Empty when a part is missing or would not
// fit in a path.
[[nodiscard]] std::string elevenStreetConfirmKey(std::string_view ordNo, std::string_view ordPrdSeq,
                                                 std::string_view addPrdYn, std::string_view addPrdNo,
                                                 std::string_view dlvNo);

// "YYYYMMDDhhmm" in KST, as the order paths take it.
[[nodiscard]] std::string elevenStreetPathTime(TimePoint t);

// The order lines of one `ordservices/complete` answer (raw bytes, EUC-KR unless the declaration
// says UTF-8); `fault` is set instead when the answer is a refusal or cannot be read.
[[nodiscard]] std::optional<std::vector<OrderItem>> readElevenStreetOrders(std::string_view body, const Mall& account,
                                                                           MarketFault& fault);

}  // namespace mall::live
