// The order object the cycle hands to the cloud server, built from an adapter's order line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/encode.h"
#include "mall/mall_adapter.h"

namespace worker {

// The 14 members the cloud's order intake reads, and a 15th for live lines only.
struct CloudOrder {
  std::string orderId;      // "order_id": the marketplace's order number
  std::string mallName;     // "mall_name"
  std::string mallOrderId;  // "mall_order_id": the same number again
  std::string buyerName;    // "buyer_name"
  std::string receiverName;   // "receiver_name"
  std::string receiverPhone;  // "receiver_phone"
  std::string receiverAddr;   // "receiver_addr"
  double totalAmount = 0;     // "total_amount": quantity times unit price
  std::string productCode;    // "product_code"
  std::string productName;    // "product_name": the product code, since order lines carry no title
  std::string optionName;     // "option_name"
  std::int64_t quantity = 0;  // "quantity"
  double unitPrice = 0;       // "unit_price"
  std::string orderTime;      // "order_time": local "YYYY-MM-DD HH:MM:SS"
  // "mall_dispatch", written only when not empty (a live marketplace's line): what the dispatch call
  // will need, which the cloud keeps with the order and gives back with its tracking number.
  std::string mallDispatch;
};

[[nodiscard]] CloudOrder makeCloudOrder(const mall::OrderItem& line);

// Members in ascending key order, as the hand-over body writes them.
[[nodiscard]] json::Sorted toJson(const CloudOrder& order);

// {"mode":...,"orders":[...]}: the same bytes go out on every attempt.
[[nodiscard]] std::string encodeHandOverBody(const std::string& mode, const std::vector<CloudOrder>& orders);
// The same body from orders already written as JSON text (json::encode of toJson).
[[nodiscard]] std::string handOverBodyOfTexts(const std::string& mode, const std::vector<std::string>& orderTexts);

}  // namespace worker
