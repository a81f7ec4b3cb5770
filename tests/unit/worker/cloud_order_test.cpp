// Cloud orders built from order lines and the bytes of the hand-over body.
#include "worker/cloud_order.h"

#include <gtest/gtest.h>

#include "worker/worker_status.h"

namespace {

// A sample order line with < > & in the mall name and brackets and parentheses in the option name.
// Quantity 2 at 11900 gives the expected total_amount of 23800.
mall::OrderItem sampleLine() {
  mall::OrderItem line;
  line.mallOrderID = "20261216-CP-48213";
  line.mallName = "쿠팡 <본점> & 직영";
  line.productCode = "0000042185";
  line.optionName = "[특제소스 증정] 한돈 돈마호크 2kg (01.돈마호크 2kg+(증정 특제소스 300g))";
  line.quantity = 2;
  line.orderPrice = 11900;
  line.buyerName = "최유나";
  line.receiver = "최유나";
  line.phone = "010-6620-4417";
  line.address = "인천광역시 연수구 컨벤시아대로 165";
  line.orderedAt = std::chrono::system_clock::from_time_t(1700000000);
  return line;
}

}  // namespace

TEST(CloudOrder, fourteenMembersInKeyOrderWithEscapes) {
  // order_id repeats mallOrderID and product_name repeats productCode, so both come from the line
  // and not from separate fields.
  const auto order = worker::makeCloudOrder(sampleLine());
  // order_time is compared with whatever wireTime makes of the same instant, so this test fixes
  // only its place among the keys.
  const std::string time = worker::wireTime(std::chrono::system_clock::from_time_t(1700000000));
  EXPECT_EQ(json::encode(worker::toJson(order)),
            "{\"buyer_name\":\"최유나\",\"mall_name\":\"쿠팡 \\u003c본점\\u003e \\u0026 직영\","
            "\"mall_order_id\":\"20261216-CP-48213\",\"option_name\":\"[특제소스 증정] 한돈 돈마호크 2kg "
            "(01.돈마호크 2kg+(증정 특제소스 300g))\",\"order_id\":\"20261216-CP-48213\",\"order_time\":\"" +
                time +
                "\",\"product_code\":\"0000042185\",\"product_name\":\"0000042185\",\"quantity\":2,"
                "\"receiver_addr\":\"인천광역시 연수구 컨벤시아대로 165\",\"receiver_name\":\"최유나\","
                "\"receiver_phone\":\"010-6620-4417\",\"total_amount\":23800,\"unit_price\":11900}");
  // The count catches a member added to toJson but missing from the expected text above.
  EXPECT_EQ(worker::toJson(order).size(), 14u);
}

TEST(CloudOrder, totalIsQuantityTimesPriceAsFloat) {
  auto line = sampleLine();
  line.quantity = 3;
  // The total is multiplied in double, so 3 × 0.1 prints as 0.30000000000000004 and is not rounded
  // to 0.3.
  line.orderPrice = 0.1;
  const auto order = worker::makeCloudOrder(line);
  EXPECT_EQ(json::encode(worker::toJson(order)["total_amount"]), "0.30000000000000004");
  EXPECT_EQ(json::encode(worker::toJson(order)["unit_price"]), "0.1");
}

TEST(CloudOrder, handOverBodyHasModeThenOrders) {
  const std::vector<worker::CloudOrder> orders{worker::makeCloudOrder(sampleLine())};
  const std::string body = worker::encodeHandOverBody("PROD", orders);
  // mode comes before orders, and an empty order list is written as [].
  EXPECT_TRUE(body.starts_with("{\"mode\":\"PROD\",\"orders\":[{\"buyer_name\":")) << body;
  EXPECT_EQ(worker::encodeHandOverBody("TEST", {}), "{\"mode\":\"TEST\",\"orders\":[]}");
}
