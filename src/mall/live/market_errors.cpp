/*
 * Turns marketplace failures into seller-facing Korean text, and maps each marketplace's per-line
 * refusal codes onto one shared set of refusal kinds. Account-wide faults get their advice from
 * the local `advice` table, and per-line faults are worded by `itemErrorText`. Both results start
 * with the marketplace's display name and ": ". `refusalText` words a refusal kind and appends the
 * marketplace's code when one is given. `coupangRefusal` and `naverRefusal` share one table scan
 * that falls back to `LineRefusal::Other`.
 */
#include "mall/live/market_errors.h"

namespace mall::live {

namespace {

// Every enumerator has a case, so the empty string after the switch is returned only for a value
// outside the enum.
std::string_view advice(MarketFault fault) {
  switch (fault) {
    case MarketFault::MissingKeys:
      return "API 키가 입력되지 않았습니다. 설정의 '마켓 API 키'에서 이 계정의 키를 입력해 주세요.";
    case MarketFault::KeysRefused:
      return "API 키가 거절되었습니다. 판매자센터에서 발급받은 키를 확인해 '마켓 API 키'에 다시 입력해 주세요.";
    case MarketFault::ClockRejected:
      return "이 PC의 시계가 맞지 않아 요청이 거절되었습니다. Windows 설정에서 시간을 자동으로 맞추도록 해 주세요.";
    case MarketFault::KeyExpired:
      return "API 키가 만료되었습니다. 판매자센터에서 키를 새로 발급받아 '마켓 API 키'에 입력해 주세요.";
    case MarketFault::IpNotAllowed:
      return "이 PC의 IP 주소가 허용되지 않았습니다. 판매자센터의 API 허용 IP에 이 PC의 주소를 등록해 주세요.";
    case MarketFault::AccountMismatch:
      return "업체코드가 API 키와 맞지 않습니다. 판매자센터의 업체코드를 확인해 '마켓 API 키'에 다시 입력해 주세요.";
    case MarketFault::RateLimited:
      return "호출 한도를 넘어 잠시 요청이 제한되었습니다. 다른 프로그램이 같은 키를 쓰고 있는지 확인해 주세요. 다음 수집에서 다시 시도합니다.";
    case MarketFault::Unavailable:
      return "서버가 응답하지 않습니다. 다음 수집에서 다시 시도합니다. 계속되면 인터넷 연결을 확인해 주세요.";
    case MarketFault::Refused:
      return "요청이 거절되었습니다. 다음 수집에서 다시 시도합니다. 계속되면 고객센터에 문의해 주세요.";
    case MarketFault::Unreadable:
      return "응답을 읽을 수 없습니다. 다음 수집에서 다시 시도합니다. 계속되면 고객센터에 문의해 주세요.";
  }
  return "";
}

}  // namespace

// The result is the marketplace name, ": ", then the advice. For example, `kNaverName` with
// `RateLimited` gives the SmartStore name followed by the rate-limit advice.
std::string marketErrorText(std::string_view market, MarketFault fault) {
  std::string text(market);
  text.append(": ").append(advice(fault));
  return text;
}

// Uses the same "market: " prefix as `marketErrorText`; a value outside the enum leaves only the
// prefix.
std::string itemErrorText(std::string_view market, ItemFault fault) {
  std::string text(market);
  text.append(": ");
  switch (fault) {
    case ItemFault::MissingId:
      text.append("마켓 상품/옵션 번호가 없어 보내지 못했습니다. 상품 연동 정보를 확인해 주세요.");
      break;
    case ItemFault::MayHaveLanded:
      text.append("응답을 받지 못했습니다. 반영되었을 수 있으니 판매자센터에서 확인해 주세요.");
      break;
    case ItemFault::NotReached:
      text.append("시간 안에 보내지 못했습니다. 다음 동기화에서 다시 보냅니다.");
      break;
    case ItemFault::Refused:
      text.append("마켓이 요청을 거절했습니다. 판매자센터에서 상품/주문 상태를 확인해 주세요.");
      break;
    case ItemFault::UnknownOrder:
      text.append("수집할 때 받은 출고 정보가 없는 주문이어서 보낼 수 없습니다. 마켓에서 직접 송장을 입력해 주세요.");
      break;
    case ItemFault::TryAgainLater:
      text.append("마켓이 지금 처리하지 못했습니다. 다음 수집에서 다시 보냅니다.");
      break;
  }
  return text;
}

// `Other` reuses the general item refusal, so its wording matches `itemErrorText(market,
// ItemFault::Refused)`. Every other kind spells out its own text after the same "market: " prefix.
std::string refusalText(std::string_view market, LineRefusal why, std::string_view marketCode) {
  std::string text;
  switch (why) {
    case LineRefusal::Other:
      text = itemErrorText(market, ItemFault::Refused);
      break;
    case LineRefusal::DuplicateTracking:
      text = std::string(market) + ": 이미 사용된 송장번호라서 마켓이 받지 않았습니다. 송장번호를 확인해 주세요.";
      break;
    case LineRefusal::InvalidTracking:
      text = std::string(market) + ": 택배사의 송장번호 형식과 맞지 않아 마켓이 받지 않았습니다. 택배사와 송장번호를 확인해 주세요.";
      break;
    case LineRefusal::OrderCancelled:
      text = std::string(market) + ": 취소되었거나 취소 요청 중인 주문이어서 발송 처리되지 않았습니다. 클레임을 확인해 주세요.";
      break;
    case LineRefusal::WrongState:
      text = std::string(market) +
             ": 발송 처리할 수 있는 주문 상태가 아닙니다 (이미 발송되었거나 발주 확인 전). 판매자센터에서 주문 상태를 확인해 주세요.";
      break;
    case LineRefusal::CourierRefused:
      text = std::string(market) + ": 마켓이 택배사 코드를 받지 않았습니다. 택배사를 확인해 주세요.";
      break;
    case LineRefusal::NotFound:
      text = std::string(market) + ": 마켓에서 이 주문이나 상품을 찾을 수 없습니다. 판매자센터에서 연동 정보를 확인해 주세요.";
      break;
  }
  // The code is appended in parentheses only when it is non-empty, so passing "" yields the bare
  // text. Callers pass codes such as "104121" or "HTTP 500".
  if (!marketCode.empty()) text.append(" (마켓 코드: ").append(marketCode).append(")");
  return text;
}

namespace {

// One row of a code table; `code` views a string literal, so the tables need no storage of their
// own.
struct RefusalCode {
  std::string_view code;
  LineRefusal why;
};

// A linear scan over a fixed array whose size is deduced. The first exact match wins, and an
// unknown or empty code yields `Other`.
template <std::size_t N>
LineRefusal refusalOf(const RefusalCode (&table)[N], std::string_view code) {
  for (const auto& e : table) {
    if (e.code == code) return e.why;
  }
  return LineRefusal::Other;
}

}  // namespace

// Matching is exact and case-sensitive. The three cancellation codes all become `OrderCancelled`,
// and a refused re-upload counts as `WrongState`.
LineRefusal coupangRefusal(std::string_view resultCode) {
  static constexpr RefusalCode kCodes[] = {
      {"DUPLICATE_INVOICE_NUMBER", LineRefusal::DuplicateTracking},
      {"INVALID_INVOICE_NUMBER", LineRefusal::InvalidTracking},
      {"ORDER_DELIVERY_CANCELED", LineRefusal::OrderCancelled},
      {"ORDER_DELIVERY_CANCELED_HOLDING_FOR_CANCEL", LineRefusal::OrderCancelled},
      {"ORDER_DELIVERY_PARTIAL_STOP_REQUESTED", LineRefusal::OrderCancelled},
      {"INVALID_STATUS", LineRefusal::WrongState},
      {"NOT_ALLOW_INVOICE_NUMBER_RE_UPLOAD", LineRefusal::WrongState},
      {"NOT_FOUND_SHIPMENT_BOX", LineRefusal::NotFound},
      {"NOT_FOUND_VENDOR_ITEM", LineRefusal::NotFound},
      {"NOT_FOUND_INVOICE_NUMBER", LineRefusal::NotFound},
  };
  return refusalOf(kCodes, resultCode);
}

// Naver's codes are matched as text, so a numeric code must be passed as its digits (for example
// "104442" gives `WrongState`).
LineRefusal naverRefusal(std::string_view code) {
  static constexpr RefusalCode kCodes[] = {
      {"104121", LineRefusal::DuplicateTracking}, {"104122", LineRefusal::InvalidTracking},
      {"104118", LineRefusal::CourierRefused},    {"104119", LineRefusal::CourierRefused},
      {"100001", LineRefusal::NotFound},          {"105306", LineRefusal::WrongState},
      {"104442", LineRefusal::WrongState},
  };
  return refusalOf(kCodes, code);
}

}  // namespace mall::live
