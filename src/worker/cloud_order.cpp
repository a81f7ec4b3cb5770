// Cloud order building and the order hand-over body.
#include "worker/cloud_order.h"

#include "worker/worker_status.h"

namespace worker {

// Copies the line field by field. totalAmount is quantity times unit price in double, so 3 at
// 12500 gives 37500.
CloudOrder makeCloudOrder(const mall::OrderItem& line) {
  CloudOrder o;
  o.orderId = line.mallOrderID;
  o.mallName = line.mallName;
  o.mallOrderId = line.mallOrderID;
  o.buyerName = line.buyerName;
  o.receiverName = line.receiver;
  o.receiverPhone = line.phone;
  o.receiverAddr = line.address;
  o.totalAmount = static_cast<double>(line.quantity) * line.orderPrice;
  o.productCode = line.productCode;
  o.productName = line.productCode;
  o.optionName = line.optionName;
  o.quantity = line.quantity;
  o.unitPrice = line.orderPrice;
  o.orderTime = wireTime(line.orderedAt);
  o.mallDispatch = line.dispatchKey;
  return o;
}

// Members are set here in any order, and the Sorted object writes them in ascending key order, so
// the body's bytes do not depend on this order.
json::Sorted toJson(const CloudOrder& o) {
  json::Sorted out;
  out["order_id"] = o.orderId;
  out["mall_name"] = o.mallName;
  out["mall_order_id"] = o.mallOrderId;
  out["buyer_name"] = o.buyerName;
  out["receiver_name"] = o.receiverName;
  out["receiver_phone"] = o.receiverPhone;
  out["receiver_addr"] = o.receiverAddr;
  out["total_amount"] = o.totalAmount;
  out["product_code"] = o.productCode;
  out["product_name"] = o.productName;
  out["option_name"] = o.optionName;
  out["quantity"] = o.quantity;
  out["unit_price"] = o.unitPrice;
  out["order_time"] = o.orderTime;
  // Left out when empty, so lines without a dispatch key carry only the 14 members.
  if (!o.mallDispatch.empty()) out["mall_dispatch"] = o.mallDispatch;
  return out;
}

// Each order is first encoded to its own text and then spliced in by handOverBodyOfTexts, so both
// paths produce the same bytes.
std::string encodeHandOverBody(const std::string& mode, const std::vector<CloudOrder>& orders) {
  std::vector<std::string> texts;
  texts.reserve(orders.size());
  for (const auto& o : orders) texts.push_back(json::encode(toJson(o)));
  return handOverBodyOfTexts(mode, texts);
}

std::string handOverBodyOfTexts(const std::string& mode, const std::vector<std::string>& orderTexts) {
  // The bytes of {"mode":...,"orders":[...]} written order by order: a tree of every order first
  // would take several times the text's memory.
  std::string out = "{\"mode\":" + json::quote(mode) + ",\"orders\":[";
  // Commas go only between entries. Mode "TEST" with texts A and B gives
  // {"mode":"TEST","orders":[A,B]}, and no orders gives "orders":[].
  for (std::size_t i = 0; i < orderTexts.size(); ++i) {
    if (i > 0) out += ',';
    out += orderTexts[i];
  }
  out += "]}";
  return out;
}

}  // namespace worker
