// The sales screens' calls: the summary per day, mall and brand from the stored orders, the
// per-product sell-through report, and the rows the shared sales sheet is sent.
#include <algorithm>
#include <cstdlib>

#include "devcloud/products/codes.h"
#include "devcloud/sales/sales_figures.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

constexpr std::string_view kAbsent = "\x01";

// A date bound of the query: absent gives the default, present but empty means no bound.
std::string dateBound(const Call& call, std::string_view name, const std::string& fallback) {
  const std::string value = call.query(name, kAbsent);
  if (value == kAbsent) return fallback;
  return std::string(util::trim(value));
}

// Sales per day, mall and brand. Gift lines (price 0) are left out, and only live (PROD) orders
// count: a TEST collection stays a test whatever status it is moved to later. The list amount is
// the house selling price before coupons, the fee the marketplace's commission.
net::Response salesSummary(Services& s, Call& call) {
  SalesQuery q;
  q.dateTo = dateBound(call, "date_to", wireDate(s.now()));
  q.dateFrom = dateBound(call, "date_from", wireDate(s.now() - 30 * 24 * 3600));
  q.brand = std::string(util::trim(call.query("brand")));
  q.mall = std::string(util::trim(call.query("mall")));
  q.status = std::string(util::trim(call.query("status", "ALL")));
  const auto figures = salesFigures(s.db, q);
  json::Ordered::array_t rows;
  for (const auto& g : figures.rows) {
    json::Ordered r;
    r["sale_date"] = g.day;
    r["mall_name"] = g.mall;
    r["brand"] = g.brand;
    r["order_count"] = g.orderCount;
    r["sold_qty"] = g.soldQty;
    r["list_selling_amount"] = g.list;
    r["customer_paid_amount"] = g.paid;
    r["mall_fee_amount"] = g.fee;
    r["settle_amount"] = g.paid - g.fee;
    r["claim_count"] = g.claims;
    rows.push_back(std::move(r));
  }
  json::Ordered totals;
  totals["list_selling_amount"] = figures.totals.list;
  totals["customer_paid_amount"] = figures.totals.paid;
  totals["mall_fee_amount"] = figures.totals.fee;
  totals["settle_amount"] = figures.totals.paid - figures.totals.fee;
  totals["claim_count"] = figures.totals.claims;
  json::Ordered doc;
  doc["rows"] = rows;
  doc["totals"] = totals;
  return jsonAnswer(doc);
}

// Per product: quantity sold by live orders of the last 30 days, stock, the house price and the
// average price the sold units actually went for.
net::Response sellThrough(Services& s, Call& call) {
  const std::string keyword(util::trim(call.query("keyword")));
  auto items = sellThroughItems(s.db, keyword, s.now());
  if (call.query("sort") == "best") {
    std::stable_sort(items.begin(), items.end(), [](const SellThrough& a, const SellThrough& b) { return a.sold > b.sold; });
  }
  const std::int64_t page = std::max<std::int64_t>(1, std::atoll(call.query("page", "1").c_str()));
  const std::int64_t limit = std::clamp<std::int64_t>(std::atoll(call.query("limit", "50").c_str()), 1, 200);
  const auto from = std::min<std::size_t>(items.size(), static_cast<std::size_t>((page - 1) * limit));
  const auto to = std::min<std::size_t>(items.size(), from + static_cast<std::size_t>(limit));
  json::Ordered::array_t out;
  for (std::size_t i = from; i < to; ++i) {
    const auto& it = items[i];
    json::Ordered j;
    j["gid"] = it.gid;
    j["brand"] = it.brand;
    j["gname"] = it.name;
    j["origin_price"] = it.originPrice;
    // Only where something sold: the page then shows the house price as the ending price.
    if (it.averagePrice) j["min_real_price"] = *it.averagePrice;
    j["total_sold_qty"] = it.sold;
    j["total_stock"] = it.stock;
    out.push_back(std::move(j));
  }
  json::Ordered doc;
  doc["total"] = items.size();
  doc["items"] = out;
  return jsonAnswer(doc);
}

// The shared sales sheet: a real cloud appends the rows to the linked sheet's tab; this one keeps
// each sending whole so that it can be read back.
net::Response appendSheetRows(Services& s, Call& call, Fields& f) {
  const std::string url(util::trim(f.text("sheet_url")));
  const std::string tab(util::trim(f.text("tab_name")));
  const auto rows = f.objects("rows");
  if (!f.ok()) return errorAnswer(400, f.error());
  if (url.empty()) return errorAnswer(400, "연결된 구글 공유시트 URL이 없습니다.");
  if (!util::startsWith(url, "https://")) return errorAnswer(400, "구글 공유시트 URL은 https:// 주소여야 합니다.");
  // A day without sales is still a day the sheet records: an empty list is accepted.
  Db::Transaction tx(s.db);
  s.db.run(
      "INSERT INTO records (kind, record_key, body, version, mode, actor, updated_at) VALUES "
      "('sales_sheet_rows', ?, ?, 1, ?, ?, ?)",
      {util::format("%lld", static_cast<long long>(nextCounter(s.db, "sheet_sending", 1))), call.body, call.mode(),
       call.actor(f.text("actor")), wireTime(s.now())});
  tx.commit();
  json::Ordered extra;
  extra["appended"] = rows.size();
  extra["tab_name"] = tab;
  return okAnswer(extra);
}

net::Response listSheetRows(Services& s, Call&) {
  json::Ordered::array_t sendings;
  for (const auto& r : s.db.query("SELECT body, mode, actor, updated_at FROM records WHERE kind = 'sales_sheet_rows' "
                                  "ORDER BY CAST(record_key AS INTEGER)")) {
    json::Ordered j = json::Ordered::parse(r.text("body"), nullptr, false);
    if (!j.is_object()) continue;
    j["mode"] = r.text("mode");
    j["actor"] = r.text("actor");
    j["received_at"] = r.text("updated_at");
    sendings.push_back(std::move(j));
  }
  json::Ordered doc;
  doc["rows"] = sendings;
  return jsonAnswer(doc);
}

}  // namespace

std::span<const Route> salesRoutes() {
  static constexpr Route kRoutes[] = {
      {"GET", "/api/v1/erp/sales/summary", Access::Open, salesSummary},
      {"GET", "/api/v1/products/omnichannel", Access::Open, sellThrough},
      {"POST", "/api/v1/erp/sales/sheet-rows", Access::Staff, withBody<appendSheetRows>},
      {"GET", "/api/v1/erp/sales/sheet-rows", Access::Open, listSheetRows},
  };
  return kRoutes;
}

}  // namespace devcloud
