/*
 * Pure rules on order state strings, with no database access. statusAfter maps a status action to
 * the status it sets. The two refuse functions return the first refusal text that applies, or
 * nullopt when the action may go ahead. The order routes call a refuse function before
 * statusAfter. They also call statusAfter with "NEW" to tell known status actions from unknown
 * ones.
 */
#include "devcloud/orders/order_rules.h"

namespace devcloud {

// Only WITHDRAW_CANCEL reads `current`; each other known action sets its status whatever the
// order's state.
std::optional<std::string> statusAfter(std::string_view action, std::string_view current) {
  if (action == "SOLDOUT_CLOSE") return "SOLDOUT_CLOSED";
  if (action == "DISPATCH_CONFIRM") return "DISPATCHED";
  if (action == "CANCEL_ORDER") return "CANCELLED";
  // A withdrawal restores a cancelled order; an order that is not cancelled stays as it is.
  if (action == "WITHDRAW_CANCEL") return current == "CANCELLED" ? std::string("NEW") : std::string(current);
  return std::nullopt;
}

// An unknown action is never refused here, so callers must reject it first with statusAfter.
// States other than the ones named below pass every action, including states this file does not
// know.
std::optional<std::string> refuseStatusAction(std::string_view action, std::string_view current) {
  const bool shipped = current == "SHIPPED";
  const bool cancelled = current == "CANCELLED";
  if (action == "SOLDOUT_CLOSE") {
    if (shipped) return "이미 배송된 주문은 품절종결할 수 없습니다.";
    if (cancelled) return "취소된 주문은 품절종결할 수 없습니다.";
  } else if (action == "DISPATCH_CONFIRM") {
    if (shipped) return "이미 배송된 주문은 발주 확정할 수 없습니다.";
    if (cancelled) return "취소된 주문은 발주 확정할 수 없습니다.";
    if (current == "SOLDOUT_CLOSED") return "품절종결된 주문은 발주 확정할 수 없습니다.";
  } else if (action == "WITHDRAW_CANCEL") {
    if (shipped) return "이미 배송된 주문은 취소철회할 수 없습니다.";
  } else if (action == "CANCEL_ORDER") {
    if (shipped) return "이미 배송된 주문은 취소할 수 없습니다. 반품으로 접수해 주세요.";
  }
  return std::nullopt;
}

std::optional<std::string> refuseInvoiceAction(std::string_view action, std::string_view current,
                                               std::string_view stored, std::string_view tracking) {
  const bool cancelled = current == "CANCELLED";
  // Checks run top to bottom. A line with no tracking number is refused for that before the
  // order's state is looked at. A shipped order may be registered again.
  if (action == "REGISTER_AND_SEND") {
    if (tracking.empty()) return "운송장 번호가 없습니다.";
    if (cancelled) return "취소된 주문에는 송장을 등록할 수 없습니다.";
    if (current == "SOLDOUT_CLOSED") return "품절종결된 주문에는 송장을 등록할 수 없습니다.";
  } else if (action == "MODIFY_INVOICE") {
    if (tracking.empty()) return "운송장 번호가 없습니다.";
    if (cancelled) return "취소된 주문의 송장은 수정할 수 없습니다.";
    if (stored.empty()) return "등록된 송장이 없습니다.";
  } else if (action == "CANCEL_INVOICE") {
    if (cancelled) return "취소된 주문의 송장은 취소할 수 없습니다.";
    if (stored.empty()) return "등록된 송장이 없습니다.";
  }
  return std::nullopt;
}

}  // namespace devcloud
