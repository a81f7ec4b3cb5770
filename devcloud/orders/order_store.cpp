/*
 * Stores and reads orders in the shared Db. insertOrder writes an order, its settlement amount and
 * its item lines in one transaction. The settlement is the total less the mall's fee from feeRate.
 * listOrders reads orders back with their lines and their marketplace upload state from
 * invoice_uploads. takeStock lowers the stock of one product option for a sale.
 */
#include "devcloud/orders/order_store.h"

#include <cmath>
#include <map>

#include "devcloud/server/columns.h"

namespace devcloud {

// Substrings are tried in the order written and the first hit wins. Each spelling variant is
// listed separately because the search is case-sensitive. A name matching none gets 0.12.
double feeRate(std::string_view mallName) {
  auto has = [&](std::string_view s) { return mallName.find(s) != std::string_view::npos; };
  if (has("쿠팡") || has("Coupang") || has("COUPANG")) return 0.108;
  if (has("스마트스토어") || has("네이버") || has("Naver") || has("NAVER")) return 0.0585;
  if (has("11번가") || has("11st") || has("11ST")) return 0.13;
  return 0.12;
}

bool insertOrder(Db& db, const NewOrder& o) {
  Db::Transaction tx(db);
  // The duplicate check runs inside the transaction and returns before any insert, so a taken id
  // writes nothing.
  if (db.queryOne("SELECT 1 FROM orders WHERE order_id = ?", {o.orderId})) return false;
  // The settlement is rounded to a whole amount. A 10000 total at the default 0.12 settles at
  // 8800; 12345 gives round(10863.6) = 10864.
  const double settle = std::round(o.totalAmount * (1 - feeRate(o.mallName)));
  db.run(
      "INSERT INTO orders (order_id, mall_order_id, mall_name, order_time, buyer_name, receiver_name, receiver_phone, "
      "receiver_addr, total_amount, settle_amount, order_status, order_memo, courier_code, tracking_number, "
      "shipped_at, mode, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {o.orderId, o.mallOrderId, o.mallName, o.orderTime, o.buyerName, o.receiverName, o.receiverPhone, o.receiverAddr,
       o.totalAmount, settle, o.status, o.memo, o.courierCode, o.trackingNumber, o.shippedAt, o.mode, o.source});
  for (const auto& it : o.items) {
    db.run(
        "INSERT INTO order_items (order_id, product_code, product_name, option_name, quantity, unit_price, is_gift) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {o.orderId, it.productCode, it.productName, it.optionName, it.quantity, it.unitPrice, it.gift});
  }
  tx.commit();
  return true;
}

json::Ordered::array_t listOrders(Db& db, std::string_view status) {
  const bool all = status.empty() || status == "ALL";
  // The same filter and parameters serve both queries, so items are read only for the orders being
  // listed.
  const std::string filter = all ? "" : " WHERE order_status = ?";
  std::vector<Value> params;
  if (!all) params.emplace_back(std::string(status));
  auto orders = db.query("SELECT orders.*, u.state AS upload_state, u.message AS upload_message FROM orders "
                         "LEFT JOIN invoice_uploads u USING (order_id)" + filter +
                             " ORDER BY order_time DESC, order_id DESC",
                         params);
  auto items = db.query(
      "SELECT order_items.* FROM order_items JOIN orders USING (order_id)" + filter + " ORDER BY order_items.id", params);
  // Items arrive in order_items.id order, so each order's lines keep their insertion order within
  // its group.
  std::map<std::string, json::Ordered::array_t> itemsOf;
  for (const auto& it : items) {
    json::Ordered j;
    copyColumns(j, it,
                {"product_code", "product_name", "option_name", asInteger("quantity"), asReal("unit_price"),
                 asFlag("is_gift")});
    itemsOf[it.text("order_id")].push_back(std::move(j));
  }
  json::Ordered::array_t out;
  for (const auto& o : orders) {
    json::Ordered j;
    const std::string id = o.text("order_id");
    copyColumns(j, o,
                {"order_id", "mall_order_id", "mall_name", "order_time", "buyer_name", "receiver_name",
                 "receiver_phone", "receiver_addr", asReal("total_amount"), asReal("settle_amount"), "order_status",
                 "order_memo", "courier_code", "tracking_number", "mode"});
    // Where its tracking number stands with the marketplace, once one was to be sent.
    if (!o.text("upload_state").empty()) {
      j["mall_upload_state"] = o.text("upload_state");
      j["mall_upload_message"] = o.text("upload_message");
    }
    // operator[] creates an empty list for an order without lines, so every order carries an items
    // array.
    j["items"] = itemsOf[id];
    out.push_back(std::move(j));
  }
  return out;
}

void takeStock(Db& db, std::string_view productCode, std::string_view optionText, std::int64_t quantity) {
  auto options = db.query("SELECT goid, goption FROM product_options WHERE gid = ? ORDER BY position",
                          {std::string(productCode)});
  std::string goid;
  for (const auto& o : options) {
    const std::string text = o.text("goption");
    // The first option by position whose non-empty text appears inside the ordered text wins. An
    // option with empty text never matches.
    if (!text.empty() && optionText.find(text) != std::string_view::npos) {
      goid = o.text("goid");
      break;
    }
  }
  // A product with exactly one option takes that option even when the text does not match.
  if (goid.empty() && options.size() == 1) goid = options.front().text("goid");
  if (goid.empty()) return;
  // MAX clamps at zero: stock 3 less quantity 5 leaves 0, not -2.
  db.run("UPDATE product_options SET stock = MAX(stock - ?, 0) WHERE goid = ?", {quantity, goid});
}

}  // namespace devcloud
