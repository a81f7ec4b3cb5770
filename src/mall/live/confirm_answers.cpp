/*
 * Turns each marketplace's answer to an order confirmation into exactly one ConfirmResult per
 * asked key, in the order asked. The Coupang and Naver readers first collect what the answer says
 * per key into a map of Fate, later entries for the same key overwriting earlier ones; resultsFrom
 * then walks `asked`, so keys the answer names but were not asked are dropped. confirmResultsAll
 * and unansweredConfirm give every key of a call one shared fate.
 */
#include "mall/live/confirm_answers.h"

#include <map>

#include "mall/live/live_json.h"

namespace mall::live {

namespace {

// The fault is only turned into a message when the state is not Confirmed, so the fault paired
// with Confirmed is never shown.
struct Fate {
  ConfirmState state;
  ItemFault fault;
};

// Results for `asked` from what the answer said per key; keys it did not mention are tried again.
std::vector<ConfirmResult> resultsFrom(const std::map<std::string, Fate>& said, const std::vector<std::string>& asked,
                                       std::string_view market) {
  std::vector<ConfirmResult> out;
  out.reserve(asked.size());
  for (const auto& key : asked) {
    const auto it = said.find(key);
    // A key the answer left out, or every key when no list could be read, becomes Retry with
    // TryAgainLater.
    const Fate fate = it == said.end() ? Fate{ConfirmState::Retry, ItemFault::TryAgainLater} : it->second;
    out.push_back({key, fate.state, fate.state == ConfirmState::Confirmed ? "" : itemErrorText(market, fate.fault)});
  }
  return out;
}

}  // namespace

std::vector<ConfirmResult> confirmResultsAll(const std::vector<std::string>& keys, ConfirmState state,
                                             const std::string& message) {
  std::vector<ConfirmResult> out;
  out.reserve(keys.size());
  for (const auto& key : keys) out.push_back({key, state, state == ConfirmState::Confirmed ? "" : message});
  return out;
}

std::vector<ConfirmResult> unansweredConfirm(const std::vector<std::string>& keys, std::string_view market,
                                             const CallOutcome& call) {
  // Stopped and Failed calls are both Retry; they differ only in the message shown.
  const ItemFault fault = call.kind == CallOutcome::Kind::Stopped ? ItemFault::NotReached : ItemFault::TryAgainLater;
  return confirmResultsAll(keys, ConfirmState::Retry, itemErrorText(market, fault));
}

std::vector<ConfirmResult> readCoupangAcknowledgement(std::string_view body, const std::vector<std::string>& asked) {
  std::map<std::string, Fate> said;
  const auto v = parseJson(body);
  for (const auto& entry : memberOf(memberOf(v, "data"), "responseList")) {
    const auto box = exactIdAt(entry, "shipmentBoxId");
    if (!box) continue;
    // Only a JSON boolean true counts; a string "true" falls through to the retry or failure
    // branches.
    if (memberOf(entry, "succeed") == true) {
      said[*box] = {ConfirmState::Confirmed, ItemFault::Refused};
    } else if (memberOf(entry, "retryRequired") == true) {
      said[*box] = {ConfirmState::Retry, ItemFault::TryAgainLater};
    } else {
      said[*box] = {ConfirmState::Failed, ItemFault::Refused};
    }
  }
  return resultsFrom(said, asked, kCoupangName);
}

std::vector<ConfirmResult> readNaverConfirm(std::string_view body, const std::vector<std::string>& asked) {
  std::map<std::string, Fate> said;
  const auto v = parseJson(body);
  const auto& data = memberOf(v, "data");
  for (const auto& info : memberOf(data, "failProductOrderInfos")) {
    const auto id = exactIdAt(info, "productOrderId");
    if (!id) continue;
    // The code arrives as text; a number is read the same.
    const auto code = wholeNumber(memberOf(info, "code"));
    // The code is compared as decimal text, so both "105306" and 105306 count as same state.
    const bool sameState = code && std::to_string(*code) == kNaverSameStateCode;
    said[*id] = sameState ? Fate{ConfirmState::Confirmed, ItemFault::Refused} : Fate{ConfirmState::Failed, ItemFault::Refused};
  }
  // A success outweighs a failure of the same id (an id sent twice in one call fails as a duplicate).
  for (const auto& info : memberOf(data, "successProductOrderInfos")) {
    const auto id = info.is_object() ? exactIdAt(info, "productOrderId") : exactId(info);
    if (id) said[*id] = {ConfirmState::Confirmed, ItemFault::Refused};
  }
  return resultsFrom(said, asked, kNaverName);
}

// For example, 0 and -3308 give Confirmed, -999 gives Retry, and -1 gives Failed.
ConfirmState elevenStreetConfirmState(long long resultCode) {
  if (resultCode == 0 || resultCode == kElevenStreetAlreadyDoneCode) return ConfirmState::Confirmed;
  if (resultCode == kElevenStreetRateLimitCode) return ConfirmState::Retry;
  return ConfirmState::Failed;
}

}  // namespace mall::live
