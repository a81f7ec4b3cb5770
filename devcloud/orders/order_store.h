// Orders in the development cloud's database: adding them (seed, collector hand-over), reading them
// as the order answers carry them, and the stock that live orders take off.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devcloud/server/db.h"
#include "json/encode.h"

namespace devcloud {

struct NewOrderItem {
  std::string productCode;
  std::string productName;
  std::string optionName;
  std::int64_t quantity = 1;
  double unitPrice = 0;
  bool gift = false;
};

struct NewOrder {
  std::string orderId;
  std::string mallOrderId;
  std::string mallName;
  std::string orderTime;  // "YYYY-MM-DD HH:MM:SS"
  std::string buyerName;
  std::string receiverName;
  std::string receiverPhone;
  std::string receiverAddr;
  double totalAmount = 0;
  std::string status;  // NEW, SHIPPED, CANCELLED, TEST_COLLECTED ...
  std::string memo;
  std::string courierCode;
  std::string trackingNumber;
  std::string shippedAt;
  std::string mode;    // TEST or PROD
  std::string source;  // SEED, COLLECTOR
  std::vector<NewOrderItem> items;
};

// The marketplace's commission on a sale, by the mall's name.
[[nodiscard]] double feeRate(std::string_view mallName);

// Adds the order with its items; false (and nothing written) when its order id is already taken.
bool insertOrder(Db& db, const NewOrder& order);

// Orders newest first with their items, as the order list answers carry them; "ALL" or "" for all.
[[nodiscard]] json::Ordered::array_t listOrders(Db& db, std::string_view status);

// A live sale takes its quantity off the option the order names: the product's option whose text
// appears in the ordered option text, else the product's only option. Nothing when none fits.
void takeStock(Db& db, std::string_view productCode, std::string_view optionText, std::int64_t quantity);

}  // namespace devcloud
