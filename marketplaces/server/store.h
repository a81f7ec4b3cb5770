// What the stand-in keeps in its SQLite file: the seller accounts with their keys, and the order
// lines of every account with the state each marketplace shows them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devcloud/server/db.h"
#include "mall/adapter_manager.h"

namespace marketplaces {

// The marketplaces by the product's own keys for them.
inline constexpr std::string_view kCoupang = mall::kCoupangKey;
inline constexpr std::string_view kNaver = mall::kNaverKey;
inline constexpr std::string_view kElevenSt = mall::kElevenStreetKey;

struct Account {
  std::string marketplace;
  std::string mName;
  std::string vendorId, accessKey, secretKey;     // COUPANG
  std::string clientId, clientSecret, accountId;  // NAVER_SMARTSTORE
  std::string apiKey;                             // 11ST
};

// One order line. The grouping keys carry each marketplace's own meaning:
//   COUPANG:          boxId = shipmentBoxId, orderId = orderId, lineId = vendorItemId
//   NAVER_SMARTSTORE: boxId = orderId,       orderId = orderId, lineId = productOrderId
//   11ST:             boxId = dlvNo,         orderId = ordNo,   lineId = ordPrdSeq
struct OrderLine {
  std::int64_t seq = 0;
  std::string marketplace, mName;
  std::string boxId, orderId, lineId;
  std::string productId, sku, productName, optionName;
  int qty = 1;
  int cancelCount = 0;
  std::int64_t price = 0;
  std::string buyer, buyerPhone, receiver, phone, addr1, addr2, postCode, memo;
  std::int64_t paidAt = 0;  // epoch seconds
  // ACCEPT -> INSTRUCT -> DEPARTURE (Coupang), PAYED -> PLACED (confirmed: still PAYED to the
  // seller, placeOrderStatus OK) -> DELIVERING, or CANCELED (Naver), COMPLETE -> PACKAGING ->
  // SHIPPING (11st)
  std::string status;
  std::string courier, invoiceNumber;  // once dispatched
};

class Store {
 public:
  explicit Store(devcloud::Db& db) : db_(db) {}

  void createSchema();
  void dropSchema();

  void addAccount(const Account& a);
  [[nodiscard]] std::vector<Account> accounts(std::string_view marketplace = "");
  [[nodiscard]] std::optional<Account> accountByName(std::string_view marketplace, std::string_view mName);
  [[nodiscard]] std::optional<Account> coupangByAccessKey(std::string_view accessKey);
  [[nodiscard]] std::optional<Account> naverByClientId(std::string_view clientId);
  [[nodiscard]] std::optional<Account> elevenStByApiKey(std::string_view apiKey);

  // Writes the lines in one transaction, numbering them after the last stored one; returns them numbered.
  std::vector<OrderLine> addLines(std::vector<OrderLine> lines);
  [[nodiscard]] std::int64_t lastSeq();
  // An account's lines of one state paid inside [from, to] (epoch seconds), by payment time, then box, then line.
  [[nodiscard]] std::vector<OrderLine> paidLines(std::string_view marketplace, std::string_view mName,
                                                 std::string_view status, std::int64_t from, std::int64_t to);
  [[nodiscard]] std::vector<OrderLine> linesByLineIds(std::string_view marketplace, std::string_view mName,
                                                      const std::vector<std::string>& lineIds);
  // The lines of one shipment box (Coupang), order (Naver) or delivery (11st).
  [[nodiscard]] std::vector<OrderLine> linesOfBox(std::string_view marketplace, std::string_view mName, std::string_view boxId);
  // Moves the lines of a box, or one line (lineId not empty), to `status`, with the invoice when given.
  void setStatus(std::string_view marketplace, std::string_view mName, std::string_view boxId, std::string_view lineId,
                 std::string_view status, std::string_view courier = "", std::string_view invoiceNumber = "");
  // Whether the account sells this product (sellerProductId / originProductNo / prdNo).
  [[nodiscard]] bool hasProduct(std::string_view marketplace, std::string_view mName, std::string_view productId);
  // The receiver of a tracking number already used on this marketplace, if any.
  [[nodiscard]] std::optional<std::string> receiverOfInvoice(std::string_view marketplace, std::string_view courier,
                                                             std::string_view invoiceNumber);
  // Every line, optionally of one marketplace (the test-control view).
  [[nodiscard]] std::vector<OrderLine> allLines(std::string_view marketplace = "");

 private:
  std::optional<Account> accountWhere(std::string_view column, std::string_view value, std::string_view marketplace);
  devcloud::Db& db_;
};

}  // namespace marketplaces
