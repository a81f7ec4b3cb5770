/*
 * Builds the sales summary and the sell-through list from stored orders. salesFigures loads claim
 * counts per order, then reads the filtered item lines sorted by day, mall, brand and order. It
 * folds them in one pass into a row per group, adding each group to the totals as it closes.
 * sellThroughItems sums 30 days of sold lines per product and attaches them to the products
 * matching the keyword.
 */
#include "devcloud/sales/sales_figures.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include "devcloud/orders/order_store.h"
#include "devcloud/server/api.h"

namespace devcloud {

namespace {

// An empty part matches anything, so an empty brand or mall filter keeps every line. The match is
// a case-sensitive substring test.
bool contains(std::string_view text, std::string_view part) { return part.empty() || text.find(part) != std::string_view::npos; }

// Orders that ended without a sale.
bool closedWithoutSale(std::string_view status) { return status == "CANCELLED" || status == "SOLDOUT_CLOSED"; }

}  // namespace

SalesFigures salesFigures(Db& db, const SalesQuery& q) {
  std::unordered_map<std::string, std::int64_t> claimsOnFile;
  for (const auto& c : db.query("SELECT order_id, COUNT(*) AS n FROM claims GROUP BY order_id")) {
    claimsOnFile[c.text("order_id")] = c.integer("n");
  }
  // "ALL" becomes "" so the status test in the query is dropped.
  const std::string status = q.status == "ALL" ? "" : q.status;
  auto lines = db.query(
      "SELECT o.order_id, o.mall_name, o.order_status, substr(o.order_time, 1, 10) AS day, i.quantity, i.unit_price, "
      "COALESCE(p.gbrand, '기타') AS brand, COALESCE(p.price_selling, 0) AS list_price "
      "FROM orders o JOIN order_items i USING (order_id) LEFT JOIN products p ON p.gid = i.product_code "
      "WHERE i.is_gift = 0 AND i.unit_price > 0 AND o.mode = 'PROD' AND o.order_status <> 'TEST_COLLECTED' "
      "AND (?1 = '' OR substr(o.order_time, 1, 10) >= ?1) AND (?2 = '' OR substr(o.order_time, 1, 10) <= ?2) "
      "AND (?3 = '' OR o.order_status = ?3) "
      "ORDER BY day DESC, o.mall_name, brand, o.order_id",
      {q.dateFrom, q.dateTo, status});
  // The lines come sorted by day, mall, brand and order, so a group's lines and an order's lines
  // within a group are runs: no lookup per line.
  SalesFigures out;
  SalesRow g;
  std::string lastOrder;
  std::unordered_map<std::string, std::int64_t> claimsOfOrder;  // every order in the answer, once
  auto closeGroup = [&] {
    // A group holding only closed orders has orderCount 0 but at least one claim, so it still gets
    // a row.
    if (g.orderCount == 0 && g.claims == 0) return;
    // Claims are not added here: one order can span several groups, so the total claims are summed
    // once per order at the end.
    out.totals.orderCount += g.orderCount;
    out.totals.soldQty += g.soldQty;
    out.totals.list += g.list;
    out.totals.paid += g.paid;
    out.totals.fee += g.fee;
    out.rows.push_back(std::move(g));
  };
  bool open = false;
  for (const auto& l : lines) {
    const std::string brand = l.text("brand"), mall = l.text("mall_name");
    // The brand and mall filters run after the query, so skipped lines never break a group's run.
    if (!contains(brand, q.brand) || !contains(mall, q.mall)) continue;
    std::string day = l.text("day");
    if (!open || day != g.day || mall != g.mall || brand != g.brand) {
      if (open) closeGroup();
      g = SalesRow{};
      g.day = std::move(day);
      g.mall = mall;
      g.brand = brand;
      // lastOrder resets with each group, so an order whose lines fall under two brands is counted
      // in both groups.
      lastOrder.clear();
      open = true;
    }
    std::string id = l.text("order_id");
    const bool closed = closedWithoutSale(l.text("order_status"));
    if (id != lastOrder) {
      // A cancellation counts once, whether or not a claim for it is on file.
      const auto onFile = claimsOnFile.find(id);
      // A closed order with no claim on file counts 1, a closed order with 2 claims counts 2, and
      // an open order with none counts 0.
      const std::int64_t claims = std::max<std::int64_t>(onFile == claimsOnFile.end() ? 0 : onFile->second, closed ? 1 : 0);
      g.claims += claims;
      // An assignment, not a sum, so an order seen in several groups adds its claims to the total
      // only once.
      claimsOfOrder[id] = claims;
      if (!closed) ++g.orderCount;
      lastOrder = std::move(id);
    }
    if (closed) continue;
    const auto qty = l.integer("quantity");
    const double paid = static_cast<double>(qty) * l.real("unit_price");
    g.soldQty += qty;
    g.paid += paid;
    // The list amount takes the higher of the paid price and the selling price, so a unit sold
    // above list counts at what was paid.
    g.list += static_cast<double>(qty) * std::max(l.real("unit_price"), l.real("list_price"));
    // The fee is rounded per line. For example 2 units at 15000 with a rate of 0.11 give 3300.
    g.fee += std::round(paid * feeRate(mall));
  }
  if (open) closeGroup();
  for (const auto& [id, claims] : claimsOfOrder) out.totals.claims += claims;
  return out;
}

std::vector<SellThrough> sellThroughItems(Db& db, const std::string& keyword, std::time_t now) {
  struct Sold {
    std::int64_t qty = 0;
    double amount = 0;
  };
  std::map<std::string, Sold> soldOf;
  for (const auto& r : db.query("SELECT i.product_code, SUM(i.quantity) AS qty, SUM(i.quantity * i.unit_price) AS amount "
                                "FROM order_items i JOIN orders o USING (order_id) WHERE i.is_gift = 0 AND "
                                "i.unit_price > 0 AND o.order_time >= ? AND o.mode = 'PROD' AND o.order_status NOT IN "
                                "('CANCELLED', 'SOLDOUT_CLOSED', 'TEST_COLLECTED') GROUP BY i.product_code",
                                {wireTime(now - 30 * 24 * 3600)})) {
    soldOf[r.text("product_code")] = {r.integer("qty"), r.real("amount")};
  }
  std::vector<SellThrough> out;
  // Sales of codes with no product row are never reported, because only products are iterated.
  for (const auto& p : db.query(
           "SELECT p.gid, p.gbrand, p.gname, p.price_selling, "
           "(SELECT COALESCE(SUM(stock), 0) FROM product_options o WHERE o.gid = p.gid) AS stock "
           "FROM products p WHERE (?1 = '' OR p.gid LIKE ?2 ESCAPE '\\' OR p.gmodel LIKE ?2 ESCAPE '\\' "
           "OR p.gname LIKE ?2 ESCAPE '\\' OR p.gbrand LIKE ?2 ESCAPE '\\') ORDER BY p.reg_day DESC, p.gid",
           {keyword, likeContaining(keyword)})) {
    SellThrough it;
    it.gid = p.text("gid");
    it.brand = p.text("gbrand");
    it.name = p.text("gname");
    it.originPrice = p.integer("price_selling");
    it.stock = p.integer("stock");
    if (auto s = soldOf.find(it.gid); s != soldOf.end() && s->second.qty > 0) {
      it.sold = s->second.qty;
      // The average is rounded to the nearest unit: 3 units for 10000 give 3333. It is left empty
      // when nothing sold.
      it.averagePrice = std::llround(s->second.amount / static_cast<double>(s->second.qty));
    }
    out.push_back(std::move(it));
  }
  return out;
}

}  // namespace devcloud
