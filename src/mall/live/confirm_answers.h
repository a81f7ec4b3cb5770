// Reading the marketplaces' answers to an order confirmation into one result per key: which keys
// went through, which the marketplace refused for good, and which are worth sending again. Pure
// functions of the answer text, so every rule is tested without a connection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mall/live/market_call.h"
#include "mall/order_confirmer.h"

namespace mall::live {

// Keys per call: Coupang takes 50 shipment boxes, Naver 30 product orders, 11st one line a call.
inline constexpr std::size_t kCoupangConfirmBatch = 50;
inline constexpr std::size_t kNaverConfirmBatch = 30;
inline constexpr std::size_t kElevenStreetConfirmBatch = 1;

// Naver's code for a product order already in the state asked for: the order was confirmed
// before (by an earlier call whose answer was lost, or in the seller's centre).
inline constexpr std::string_view kNaverSameStateCode = "105306";
// 11st's result_code for an order already taken on ("이미 처리된 주문입니다"), and the stand-in's
// code for its call limit (11st publishes none).
inline constexpr long long kElevenStreetAlreadyDoneCode = -3308;
inline constexpr long long kElevenStreetRateLimitCode = -999;

// Every key of a call with the same fate.
[[nodiscard]] std::vector<ConfirmResult> confirmResultsAll(const std::vector<std::string>& keys, ConfirmState state,
                                                           const std::string& message);

// A confirmation that got no usable answer: confirming twice does no harm (the second is answered
// "already"), so every such key is tried again next time, whether or not the call was sent.
[[nodiscard]] std::vector<ConfirmResult> unansweredConfirm(const std::vector<std::string>& keys,
                                                           std::string_view market, const CallOutcome& call);

// Coupang's 200 answer to an acknowledgement: `data.responseList[]` per shipment box with
// `succeed` and `retryRequired`. A box the answer leaves out, or an answer that cannot be read,
// is tried again.
[[nodiscard]] std::vector<ConfirmResult> readCoupangAcknowledgement(std::string_view body,
                                                                    const std::vector<std::string>& asked);

// Naver's 200 answer to a confirmation: `data.successProductOrderInfos[]` (objects with
// `productOrderId`, or bare ids) and `data.failProductOrderInfos[] {productOrderId, code}`. A
// failure is final, except "same state", which means it was confirmed already.
[[nodiscard]] std::vector<ConfirmResult> readNaverConfirm(std::string_view body, const std::vector<std::string>& asked);

// 11st's `result_code` of a confirmation answered 200, for one line: 0 or "already processed" is
// done, the call limit is tried again, any other refusal is final.
[[nodiscard]] ConfirmState elevenStreetConfirmState(long long resultCode);

}  // namespace mall::live
