// The product master as the page reads and edits it: the paged list with its filters, one
// product's detail and saving a product.
#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <map>

#include "devcloud/products/codes.h"
#include "devcloud/products/warehouse_rules.h"
#include "devcloud/server/columns.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// Products that match the keyword (code, model, name or brand) and the exact brand, newest first,
// with their totals over options and channels.
std::vector<Row> matchingProducts(Services& s, const std::string& keyword, const std::string& brand) {
  // The subqueries count options and channel prices. Stock is 0 when a product has no option, and
  // min_channel_price is NULL when it has no channel. ?1 is the raw keyword, so an empty keyword
  // skips the text match. ?2 is the pattern from likeContaining, matched with backslash as escape.
  return s.db.query(
      "SELECT p.*, "
      "(SELECT COUNT(*) FROM product_options o WHERE o.gid = p.gid) AS option_count, "
      "(SELECT COALESCE(SUM(stock), 0) FROM product_options o WHERE o.gid = p.gid) AS stock, "
      "(SELECT COUNT(*) FROM channel_prices c WHERE c.gid = p.gid) AS channel_count, "
      "(SELECT MIN(price) FROM channel_prices c WHERE c.gid = p.gid) AS min_channel_price "
      "FROM products p WHERE (?1 = '' OR p.gid LIKE ?2 ESCAPE '\\' OR p.gmodel LIKE ?2 ESCAPE '\\' "
      "OR p.gname LIKE ?2 ESCAPE '\\' OR p.gbrand LIKE ?2 ESCAPE '\\') AND (?3 = '' OR p.gbrand = ?3) "
      "ORDER BY p.reg_day DESC, p.gid",
      {keyword, likeContaining(keyword), brand});
}

// The detail page as a short text; a page of little text but pictures names them, so the image
// inspection counts the pictures as content.
std::string descriptionPreview(const std::string& html) {
  std::string text = plainTextPreview(html, 60);
  // The text counts as little only when its previews at 6 and 5 come out the same size. Any page
  // without an <img tag keeps its text unmarked.
  if (html.find("<img") == std::string::npos || plainTextPreview(text, 6).size() > plainTextPreview(text, 5).size()) {
    return text;
  }
  // A page of pictures and no text gets the marker alone.
  return text.empty() ? "[이미지]" : "[이미지] " + text;
}

struct Paging {
  std::int64_t page = 1;
  std::int64_t limit = 50;
};

// An unparsable or non-positive page becomes 1, since atoll gives 0. limit is clamped to 1..200,
// so 0 gives 1 and 500 gives 200.
Paging paging(const Call& call) {
  Paging p;
  p.page = std::max<std::int64_t>(1, std::atoll(call.query("page", "1").c_str()));
  p.limit = std::clamp<std::int64_t>(std::atoll(call.query("limit", "50").c_str()), 1, 200);
  return p;
}

template <class T>
std::vector<T> pageOf(std::vector<T> all, const Paging& p) {
  // A page past the end clamps to the size and yields an empty list. For example 120 items with
  // page 3 and limit 50 gives from 100 and to 120.
  const auto from = std::min<std::size_t>(all.size(), static_cast<std::size_t>((p.page - 1) * p.limit));
  const auto to = std::min<std::size_t>(all.size(), from + static_cast<std::size_t>(p.limit));
  return {std::make_move_iterator(all.begin() + from), std::make_move_iterator(all.begin() + to)};
}

net::Response listProducts(Services& s, Call& call) {
  const std::string keyword(util::trim(call.query("keyword")));
  const std::string brand(util::trim(call.query("brand")));
  std::string warehouse = call.query("warehouse_code");
  // "ALL" acts as no warehouse filter.
  if (warehouse == "ALL") warehouse.clear();
  const std::string stockFilter = call.query("stock_filter");
  std::vector<json::Ordered> items;
  // Stock and warehouse filters run here, after the query, so the total and the paging both count
  // only the rows that pass them.
  for (const auto& p : matchingProducts(s, keyword, brand)) {
    const std::int64_t stock = p.integer("stock");
    if (stockFilter == "IN_STOCK" && stock <= 0) continue;
    if (stockFilter == "OUT_OF_STOCK" && stock > 0) continue;
    const std::string stored = p.text("warehouse_code");
    // The filter takes the warehouse the rules give when none is on file, as the screens do.
    const std::string effective = stored.empty() ? inferWarehouse(p.text("gid"), p.text("gmodel"), p.text("gbrand")) : stored;
    if (!warehouse.empty() && effective != warehouse) continue;
    json::Ordered j;
    copyColumns(j, p, {"gid", "gmodel", "gbrand", "gname", asInteger("price_retail"), asInteger("price_selling")});
    j["stock"] = stock;
    copyColumns(j, p, {asInteger("option_count"), asInteger("channel_count"), "reg_day"});
    // The answer carries the stored code, not the inferred one, so a product with none on file
    // shows an empty code even when it passed the filter.
    j["warehouse_code"] = stored;
    j["state"] = p.text("state");
    j["photo_url"] = s.withImageHost(p.text("photo_path"));
    j["desc_preview"] = descriptionPreview(p.text("desc_html"));
    items.push_back(std::move(j));
  }
  const auto pg = paging(call);
  json::Ordered doc;
  // total counts every row that passed the filters, before paging.
  doc["total"] = items.size();
  doc["page"] = pg.page;
  doc["limit"] = pg.limit;
  doc["items"] = pageOf(std::move(items), pg);
  return jsonAnswer(doc);
}

net::Response productDetail(Services& s, Call& call) {
  const std::string code(util::trim(call.query("gid")));
  if (code.empty()) return errorAnswer(400, "상품코드(gid)를 입력해 주세요.");
  // Staff type either our code or the model number.
  auto p = s.db.queryOne("SELECT * FROM products WHERE gid = ?1 OR gmodel = ?1 COLLATE NOCASE ORDER BY gid = ?1 DESC "
                         "LIMIT 1",
                         {code});
  if (!p) return errorAnswer(404, "해당 상품코드를 찾을 수 없습니다.");
  json::Ordered master;
  copyColumns(master, *p, {"gid", "gbrand", "gname", "gmodel", "warehouse_code"});
  master["photo_url"] = s.withImageHost(p->text("photo_path"));
  master["full_desc_html"] = s.withImageHost(p->text("desc_html"));
  copyColumns(
      master, *p,
      {asInteger("price_retail"), asInteger("price_selling"), asInteger("price_cost"), "category_code", "state"});
  json::Ordered::array_t options;
  // Options are fetched by the found row's gid, so a lookup by model still returns that product's
  // options, in position order.
  for (const auto& o : s.db.query("SELECT * FROM product_options WHERE gid = ? ORDER BY position", {p->text("gid")})) {
    json::Ordered j;
    copyColumns(j, o, {"goid", "goname", "goption", "barcode", asInteger("stock")});
    options.push_back(std::move(j));
  }
  json::Ordered doc;
  doc["master"] = master;
  doc["options"] = options;
  return jsonAnswer(doc);
}

net::Response saveProduct(Services& s, Call&, Fields& f) {
  std::string gid(util::trim(f.text("gid")));
  const std::string brand(util::trim(f.text("gbrand")));
  const std::string model(util::trim(f.text("gmodel")));
  const std::string name(util::trim(f.text("gname")));
  std::string warehouse(util::trim(f.text("warehouse_code")));
  const auto retail = f.integer("price_retail"), selling = f.integer("price_selling"), cost = f.integer("price_cost");
  const std::string desc = f.text("full_desc_html");
  // All fields are read first, then one check rejects the request with the error Fields reports.
  if (!f.ok()) return errorAnswer(400, f.error());
  if (name.empty()) return errorAnswer(400, "상품명(gname)은 필수입니다.");
  // Warehouse codes are stored upper-case, so "trg" is saved as "TRG", the form inferWarehouse
  // returns and the list filter compares against.
  for (char& c : warehouse) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The model lookup, the existence check, the counter draws and both inserts all run inside this
  // transaction, committed only at the end.
  Db::Transaction tx(s.db);
  // With no code but a known model, the product with that model is updated instead of a second one
  // being created.
  if (gid.empty() && !model.empty()) {
    if (auto byModel = s.db.queryOne("SELECT gid FROM products WHERE gmodel = ?", {model})) gid = byModel->text("gid");
  }
  // A code that is given but not on file creates a product under that code.
  const bool exists = !gid.empty() && s.db.queryOne("SELECT 1 FROM products WHERE gid = ?", {gid});
  if (exists) {
    // Every edited field is overwritten, blanks included. state, category, photo and reg_day are
    // left as they are.
    s.db.run("UPDATE products SET gbrand = ?, gmodel = ?, gname = ?, warehouse_code = ?, price_retail = ?, "
             "price_selling = ?, price_cost = ?, desc_html = ? WHERE gid = ?",
             {brand, model, name, warehouse, retail, selling, cost, desc, gid});
  } else {
    // New codes are zero-padded to ten digits; a counter value of 60001 becomes "0000060001".
    if (gid.empty()) gid = util::format("%010lld", static_cast<long long>(nextCounter(s.db, "next_gid", 60001)));
    s.db.run("INSERT INTO products (gid, gmodel, gbrand, gname, price_retail, price_selling, price_cost, "
             "warehouse_code, desc_html, reg_day) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {gid, model, brand, name, retail, selling, cost, warehouse, desc, wireDate(s.now())});
    // Each new product gets one default option, at position 1 with stock 0, so detail and stock
    // totals have an option row to read.
    s.db.run("INSERT INTO product_options (goid, gid, goname, goption, barcode, stock, position) "
             "VALUES (?, ?, '기본', 'FREE', ?, 0, 1)",
             {nextOptionId(s.db, gid), gid, nextBarcode(s.db)});
  }
  tx.commit();
  json::Ordered extra;
  extra["gid"] = gid;
  // created is false when an existing product was updated, including one found by its model.
  extra["created"] = !exists;
  return okAnswer(extra);
}

}  // namespace

std::span<const Route> productRoutes() {
  // Only saving needs staff access. withBody hands the parsed fields to saveProduct.
  static constexpr Route kRoutes[] = {
      {"GET", "/api/v1/products/manage/list", Access::Open, listProducts},
      {"GET", "/api/v1/products/manage/detail", Access::Open, productDetail},
      {"POST", "/api/v1/products/manage/save", Access::Staff, withBody<saveProduct>},
  };
  return kRoutes;
}

}  // namespace devcloud
