// The sales summary of the page: sales per day, mall and brand from the stored orders.
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "devcloud/orders/order_store.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

bool contains(std::string_view text, std::string_view part) { return part.empty() || text.find(part) != std::string_view::npos; }

// Sales per day, mall and brand. Gift lines (price 0) and test orders are left out; the list
// amount is the house selling price before coupons, the fee the marketplace's commission.
net::Response salesSummary(Services& s, Call& call) {
  const std::string to = call.query("date_to", wireDate(s.now()));
  const std::string from = call.query("date_from", wireDate(s.now() - 30 * 24 * 3600));
  const std::string brand(util::trim(call.query("brand")));
  const std::string mall(util::trim(call.query("mall")));
  const std::string status = call.query("status", "ALL");
  std::map<std::string, std::int64_t> claimsOf;
  for (const auto& c : s.db.query("SELECT order_id, COUNT(*) AS n FROM claims GROUP BY order_id")) {
    claimsOf[c.text("order_id")] = c.integer("n");
  }
  auto lines = s.db.query(
      "SELECT o.order_id, o.mall_name, substr(o.order_time, 1, 10) AS day, i.quantity, i.unit_price, "
      "COALESCE(p.gbrand, '기타') AS brand, COALESCE(p.price_selling, 0) AS list_price "
      "FROM orders o JOIN order_items i USING (order_id) LEFT JOIN products p ON p.gid = i.product_code "
      "WHERE i.is_gift = 0 AND i.unit_price > 0 AND substr(o.order_time, 1, 10) BETWEEN ? AND ? "
      "AND o.order_status <> 'TEST_COLLECTED' AND (? = 'ALL' OR o.order_status = ?) "
      "ORDER BY day DESC, o.mall_name, brand, o.order_id",
      {from, to, status, status});
  struct Group {
    std::set<std::string> orders;
    std::int64_t qty = 0, claims = 0;
    double list = 0, paid = 0, fee = 0;
  };
  std::vector<std::tuple<std::string, std::string, std::string>> keys;
  std::map<std::tuple<std::string, std::string, std::string>, Group> groups;
  for (const auto& l : lines) {
    if (!contains(l.text("brand"), brand) || !contains(l.text("mall_name"), mall)) continue;
    auto key = std::make_tuple(l.text("day"), l.text("mall_name"), l.text("brand"));
    if (!groups.count(key)) keys.push_back(key);
    auto& g = groups[key];
    const auto qty = l.integer("quantity");
    const double paid = static_cast<double>(qty) * l.real("unit_price");
    const double list = static_cast<double>(qty) * std::max(l.real("unit_price"), l.real("list_price"));
    if (g.orders.insert(l.text("order_id")).second) g.claims += claimsOf[l.text("order_id")];
    g.qty += qty;
    g.paid += paid;
    g.list += list;
    g.fee += std::round(paid * feeRate(l.text("mall_name")));
  }
  json::Ordered::array_t rows;
  double tList = 0, tPaid = 0, tFee = 0;
  std::int64_t tClaims = 0;
  for (const auto& key : keys) {
    const auto& g = groups[key];
    json::Ordered r;
    r["sale_date"] = std::get<0>(key);
    r["mall_name"] = std::get<1>(key);
    r["brand"] = std::get<2>(key);
    r["order_count"] = g.orders.size();
    r["sold_qty"] = g.qty;
    r["list_selling_amount"] = g.list;
    r["customer_paid_amount"] = g.paid;
    r["mall_fee_amount"] = g.fee;
    r["settle_amount"] = g.paid - g.fee;
    r["claim_count"] = g.claims;
    rows.push_back(std::move(r));
    tList += g.list;
    tPaid += g.paid;
    tFee += g.fee;
    tClaims += g.claims;
  }
  json::Ordered totals;
  totals["list_selling_amount"] = tList;
  totals["customer_paid_amount"] = tPaid;
  totals["mall_fee_amount"] = tFee;
  totals["settle_amount"] = tPaid - tFee;
  totals["claim_count"] = tClaims;
  json::Ordered doc;
  doc["rows"] = rows;
  doc["totals"] = totals;
  return jsonAnswer(doc);
}

}  // namespace

std::vector<Route> salesRoutes(Services& s) {
  return {
      {"GET", "/api/v1/erp/sales/summary", Access::Open, [&s](Call& c) { return salesSummary(s, c); }},
  };
}

}  // namespace devcloud
