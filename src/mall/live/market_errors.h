// What went wrong at a marketplace, as the seller reads it: one Korean text per kind, saying what to
// do. No text ever carries a key, secret, token or signature, nor the marketplace's own message
// (it may echo what was sent).
#pragma once

#include <string>
#include <string_view>

namespace mall::live {

enum class MarketFault {
  MissingKeys,      // the account has no keys for this marketplace on this PC
  KeysRefused,      // signature, key or secret refused
  ClockRejected,    // signed date / timestamp outside the marketplace's window
  KeyExpired,       // the key's validity ended
  IpNotAllowed,     // this PC's address is not on the key's allow list
  AccountMismatch,  // the vendor id does not belong to the key
  RateLimited,      // the marketplace's call limit was hit and retries did not help
  Unavailable,      // no answer, 5xx, or no answer before the account's deadline
  Refused,          // the marketplace called the request itself wrong (400)
  Unreadable,       // an answer this program cannot read
};

// The text for the account's error; `market` is the marketplace's display name ("쿠팡").
[[nodiscard]] std::string marketErrorText(std::string_view market, MarketFault fault);

// Why one line of a write (stock figure, tracking number) did not go through.
enum class ItemFault {
  MissingId,      // the line lacks the marketplace's id the call needs
  MayHaveLanded,  // no answer or 5xx: the write may have been applied, so it is not sent again
  NotReached,     // the deadline or the rate limit came before this line was sent
  Refused,        // the marketplace answered no for this line
  UnknownOrder,   // the order was not collected by this program since it started
  TryAgainLater,  // not done now (limit, no answer, 5xx) on a write that is safe to send again
};

[[nodiscard]] std::string itemErrorText(std::string_view market, ItemFault fault);

// What a marketplace's refusal of one line means, for the refusals staff can act on.
enum class LineRefusal {
  Other,              // no code this program knows: the general refusal text
  DuplicateTracking,  // the tracking number is already used for another order
  InvalidTracking,    // the tracking number does not fit the courier
  OrderCancelled,     // cancelled, or a cancellation is pending
  WrongState,         // already shipped, or not yet confirmed
  CourierRefused,     // the courier code was not taken
  NotFound,           // the order, product or option is unknown to the marketplace
};

// The refusal in Korean, followed by the marketplace's code (never its message) when there is one,
// so support can look it up.
[[nodiscard]] std::string refusalText(std::string_view market, LineRefusal why, std::string_view marketCode);
// Coupang's per-box result codes of the tracking-number call.
[[nodiscard]] LineRefusal coupangRefusal(std::string_view resultCode);
// Naver's per-order failure codes.
[[nodiscard]] LineRefusal naverRefusal(std::string_view code);

inline constexpr std::string_view kCoupangName = "쿠팡";
inline constexpr std::string_view kNaverName = "스마트스토어";
inline constexpr std::string_view kElevenStreetName = "11번가";

}  // namespace mall::live
