// Back-office calls of the page: the sales summary, the design team's records and the settings
// (warehouses, the shared sales sheet, staff accounts).
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "devcloud/order_store.h"
#include "devcloud/passwords.h"
#include "devcloud/records.h"
#include "devcloud/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// An empty part matches every text, so a missing brand or mall filter keeps every line.
bool contains(std::string_view text, std::string_view part) { return part.empty() || text.find(part) != std::string_view::npos; }

// Sales per day, mall and brand. Gift lines (price 0) and test orders are left out; the list
// amount is the house selling price before coupons, the fee the marketplace's commission.
net::Response salesSummary(Services& s, Call& call) {
  // Dates are compared as text against the first ten characters of order_time. The default range
  // is the 30 days (2,592,000 seconds) up to today.
  const std::string to = call.query("date_to", wireDate(s.now()));
  const std::string from = call.query("date_from", wireDate(s.now() - 30 * 24 * 3600));
  const std::string brand(util::trim(call.query("brand")));
  const std::string mall(util::trim(call.query("mall")));
  const std::string status = call.query("status", "ALL");
  std::map<std::string, std::int64_t> claimsOf;
  // Claim counts per order are loaded once up front, then added per group below.
  for (const auto& c : s.db.query("SELECT order_id, COUNT(*) AS n FROM claims GROUP BY order_id")) {
    claimsOf[c.text("order_id")] = c.integer("n");
  }
  // The status is bound twice because two placeholders use it; 'ALL' turns the status filter off.
  // Products are left-joined, so an unknown product code still counts, with the fallback brand and
  // a list price of 0.
  auto lines = s.db.query(
      "SELECT o.order_id, o.mall_name, substr(o.order_time, 1, 10) AS day, i.quantity, i.unit_price, "
      "COALESCE(p.gbrand, '기타') AS brand, COALESCE(p.price_selling, 0) AS list_price "
      "FROM orders o JOIN order_items i USING (order_id) LEFT JOIN products p ON p.gid = i.product_code "
      "WHERE i.is_gift = 0 AND i.unit_price > 0 AND substr(o.order_time, 1, 10) BETWEEN ? AND ? "
      "AND o.order_status <> 'TEST_COLLECTED' AND (? = 'ALL' OR o.order_status = ?) "
      "ORDER BY day DESC, o.mall_name, brand, o.order_id",
      {from, to, status, status});
  // The order set removes duplicate order ids, so an order with several lines in the same group
  // counts once in order_count.
  struct Group {
    std::set<std::string> orders;
    std::int64_t qty = 0, claims = 0;
    double list = 0, paid = 0, fee = 0;
  };
  // keys keeps groups in first-seen order, which follows the query's sort (day descending, then
  // mall, brand). Iterating the map alone would sort days ascending.
  std::vector<std::tuple<std::string, std::string, std::string>> keys;
  std::map<std::tuple<std::string, std::string, std::string>, Group> groups;
  for (const auto& l : lines) {
    // The brand and mall filters are substring matches applied to the rows after the query.
    if (!contains(l.text("brand"), brand) || !contains(l.text("mall_name"), mall)) continue;
    auto key = std::make_tuple(l.text("day"), l.text("mall_name"), l.text("brand"));
    if (!groups.count(key)) keys.push_back(key);
    auto& g = groups[key];
    const auto qty = l.integer("quantity");
    const double paid = static_cast<double>(qty) * l.real("unit_price");
    // The list amount uses the larger of the paid and list unit prices. Example: 2 units paid at
    // 9,000 with a list price of 10,000 give paid 18,000 and list 20,000. With no product row,
    // list equals paid.
    const double list = static_cast<double>(qty) * std::max(l.real("unit_price"), l.real("list_price"));
    // Claims are added only the first time an order appears in this group. An order whose lines
    // fall under two brands adds its claims to both groups.
    if (g.orders.insert(l.text("order_id")).second) g.claims += claimsOf[l.text("order_id")];
    g.qty += qty;
    g.paid += paid;
    g.list += list;
    // The fee is rounded per line before summing. Example: a line paid 18,000 at a rate of 0.1
    // adds 1,800.
    g.fee += std::round(paid * feeRate(l.text("mall_name")));
  }
  json::Ordered::array_t rows;
  double tList = 0, tPaid = 0, tFee = 0;
  std::int64_t tClaims = 0;
  for (const auto& key : keys) {
    // Every key in keys was inserted above, so this lookup never creates a group.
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
    // The settlement is what customers paid minus the marketplace fee.
    r["settle_amount"] = g.paid - g.fee;
    r["claim_count"] = g.claims;
    rows.push_back(std::move(r));
    tList += g.list;
    tPaid += g.paid;
    tFee += g.fee;
    tClaims += g.claims;
  }
  // Totals cover only the groups that survived the filters; they carry no order or quantity
  // totals.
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

// bodyFields fills refusal when the body cannot be taken as fields. Field errors are checked once,
// after every field is read.
net::Response chooseThumbnail(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  const std::string gid(util::trim(f->text("gid")));
  std::string url(util::trim(f->text("selected_url")));
  const std::string actor = call.actor(f->text("actor"));
  if (!f->ok()) return errorAnswer(400, f->error());
  if (gid.empty() || url.empty()) return errorAnswer(400, "상품코드와 선택한 이미지 주소가 필요합니다.");
  // Pictures of our own image host are stored without the host, so they survive a port change.
  const std::string& ownHost = s.config.publicBaseUrl;
  if (util::startsWith(url, ownHost)) url = "{{IMG}}" + url.substr(ownHost.size());
  // run returns the changed row count; 0 means no product has this gid.
  if (s.db.run("UPDATE products SET photo_path = ? WHERE gid = ?", {url, gid}) == 0) {
    return errorAnswer(404, "해당 상품코드를 찾을 수 없습니다.");
  }
  // The record keeps the raw request body, not the rewritten URL.
  saveRecord(s.db, "thumbnail", gid, call.body, call.mode(), actor, wireTime(s.now()));
  return okAnswer();
}

net::Response designRequest(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  const std::string gid(util::trim(f->text("gid")));
  const std::string detail(util::trim(f->text("req_detail")));
  const std::string actor = f->text("requested_by");
  if (!f->ok()) return errorAnswer(400, f->error());
  if (gid.empty() || detail.empty()) return errorAnswer(400, "품번과 요청 상세 내용을 입력해 주세요.");
  // A string req_id is used as the key as is, and any other non-null value by its JSON text (the
  // number 42 becomes "42"). A missing or null req_id gets a random key.
  auto id = f->doc().find("req_id");
  const std::string key = id != f->doc().end() && !id->is_null() ? (id->is_string() ? id->get<std::string>() : id->dump())
                                                                 : randomHex(6);
  saveRecord(s.db, "design_request", key, call.body, call.mode(), call.actor(actor), wireTime(s.now()));
  return okAnswer();
}

// A new picture for a deal puts the deal's other active pictures into the 30-day bin.
net::Response dealUrl(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  const std::string deal(util::trim(f->text("deal_code")));
  const std::string mallName(util::trim(f->text("mall_name")));
  const std::string url(util::trim(f->text("image_url")));
  if (!f->ok()) return errorAnswer(400, f->error());
  if (deal.empty() || url.empty()) return errorAnswer(400, "딜코드와 새 프로모션 이미지 URL을 입력해 주세요.");
  const std::string now = wireTime(s.now());
  // Expired pictures get a date 30 days ahead, not a time.
  const std::string expiry = wireDate(s.now() + 30 * 24 * 3600);
  int expired = 0;
  // Expiring the old pictures and saving the new one happen in one transaction, so they are stored
  // together or not at all.
  Db::Transaction tx(s.db);
  // Keys are "deal|url". The escaped deal plus "|%" matches only this deal: "D1" matches "D1|…"
  // but not "D10|…".
  for (const auto& r : s.db.query("SELECT record_key, body, mode, actor FROM records WHERE kind = 'deal_url' AND "
                                  "record_key LIKE ? ESCAPE '\\'",
                                  {likeEscape(deal) + "|%"})) {
    auto body = nlohmann::json::parse(r.text("body"), nullptr, false);
    // Unparseable bodies, records that are not ACTIVE, and the record for the same URL are left
    // alone. Re-posting the current picture therefore expires only the others.
    if (!body.is_object() || body.value("status", "") != "ACTIVE" || body.value("image_url", "") == url) continue;
    body["status"] = "EXPIRING_TRASH";
    body["expire_at"] = expiry;
    s.db.run("UPDATE records SET body = ?, updated_at = ? WHERE kind = 'deal_url' AND record_key = ?",
             {body.dump(), now, r.text("record_key")});
    ++expired;
  }
  nlohmann::json record{{"deal_code", deal}, {"mall_name", mallName}, {"image_url", url}, {"status", "ACTIVE"},
                        {"expire_at", "-"}, {"created_at", now}};
  // The same deal and URL always give the same key.
  saveRecord(s.db, "deal_url", deal + "|" + url, record.dump(), call.mode(), call.actor(), now);
  tx.commit();
  json::Ordered extra;
  extra["expired"] = expired;
  return okAnswer(extra);
}

net::Response addWarehouse(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  std::string code(util::trim(f->text("warehouse_code")));
  const std::string name(util::trim(f->text("warehouse_name")));
  const std::string system(util::trim(f->text("system_name", "수동/엑셀")));
  const std::string syncType = f->text("sync_type", "MANUAL_EXCEL");
  const std::string cutoff = f->text("cutoff_time", "10:30");
  const std::string suffix = f->text("suffix_rule");
  const std::string notes = f->text("notes");
  if (!f->ok()) return errorAnswer(400, f->error());
  // Codes are upper-cased before the empty check, so "ab-1" and "AB-1" name one warehouse.
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (code.empty() || name.empty()) return errorAnswer(400, "물류처 코드와 명칭을 입력해 주세요.");
  Db::Transaction tx(s.db);
  // The new position is one past the highest, or 1 in an empty table.
  const auto position = s.db.queryOne("SELECT COALESCE(MAX(position), 0) + 1 AS n FROM warehouses")->integer("n");
  // On conflict, position and notes are not in the update list, so an existing warehouse keeps its
  // place and notes.
  s.db.run("INSERT INTO warehouses (warehouse_code, warehouse_name, system_name, sync_type, cutoff_time, suffix_rule, "
           "notes, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(warehouse_code) DO UPDATE SET "
           "warehouse_name = excluded.warehouse_name, system_name = excluded.system_name, sync_type = excluded.sync_type, "
           "cutoff_time = excluded.cutoff_time, suffix_rule = excluded.suffix_rule",
           {code, name, system, syncType, cutoff, suffix, notes, position});
  tx.commit();
  return okAnswer();
}

// The cloud writes no sheet, so of the service-account key it keeps only a fingerprint: a copy
// of the database must not carry a working credential.
net::Response sheetConfig(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  const std::string url(util::trim(f->text("sheet_url")));
  // A tab name that is blank after trimming also falls back to the default below.
  const std::string tab(util::trim(f->text("tab_name", "일매출_자동취합")));
  const std::string key(util::trim(f->text("service_account_json")));
  if (!f->ok()) return errorAnswer(400, f->error());
  // An empty key is stored as an empty fingerprint rather than the hash of an empty string.
  nlohmann::json kept{{"sheet_url", url},
                      {"tab_name", tab.empty() ? "일매출_자동취합" : tab},
                      {"service_account_sha256", key.empty() ? "" : sha256Hex(key)}};
  saveRecord(s.db, "gsheet_config", "default", kept.dump(), call.mode(), call.actor(), wireTime(s.now()));
  return okAnswer();
}

net::Response saveStaffUser(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  const std::string id(util::trim(f->text("user_id")));
  const std::string password = f->text("password");
  std::string name(util::trim(f->text("display_name")));
  const std::string department = f->text("department", "SALES");
  const std::string company = f->text("company_name", "(주)오르벡스");
  // Without an explicit role, department ADMIN gives TENANT_ADMIN and any other department gives
  // STAFF.
  const std::string role = f->text("role", department == "ADMIN" ? "TENANT_ADMIN" : "STAFF");
  const bool canEdit = f->boolean("can_edit", true);
  const auto menus = f->textList("allowed_menus");
  if (!f->ok()) return errorAnswer(400, f->error());
  if (id.empty()) return errorAnswer(400, "직원 로그인 아이디를 입력해 주세요.");
  if (menus.empty()) return errorAnswer(400, "최소 1개 이상의 메뉴 권한을 체크해 주세요.");
  static const std::set<std::string> roles{"SUPER_ADMIN", "TENANT_ADMIN", "STAFF"};
  if (!roles.count(role)) return errorAnswer(400, "알 수 없는 역할입니다: " + role);
  // Only a caller who is SUPER_ADMIN may grant SUPER_ADMIN; the other two roles need no such
  // check.
  if (role == "SUPER_ADMIN" && call.user->role != "SUPER_ADMIN") {
    return errorAnswer(403, "최고관리자 역할은 최고관리자만 부여할 수 있습니다.");
  }
  // The display name falls back to the login id.
  if (name.empty()) name = id;
  const std::string menusText = nlohmann::json(menus).dump();
  // Hashing is slow on purpose; it runs before the database is held.
  const std::string hash = password.empty() ? "" : hashPassword(password, s.config.passwordIterations);
  Db::Transaction tx(s.db);
  // The existence check and the write share one transaction, so the created flag matches what was
  // written.
  const bool exists = s.db.queryOne("SELECT 1 FROM users WHERE user_id = ?", {id}).has_value();
  if (exists) {
    s.db.run("UPDATE users SET display_name = ?, department = ?, role = ?, company_name = ?, can_edit = ?, "
             "allowed_menus = ? WHERE user_id = ?",
             {name, department, role, company, canEdit, menusText, id});
  } else {
    s.db.run("INSERT INTO users (user_id, display_name, department, role, company_name, can_edit, allowed_menus) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
             {id, name, department, role, company, canEdit, menusText});
  }
  // The hash is written separately, so an update without a password keeps the old one.
  if (!hash.empty()) {
    s.db.run("UPDATE users SET password_hash = ? WHERE user_id = ?", {hash, id});
    // A new password ends the account's other sessions; an administrator keeps their own.
    if (id != call.user->userId) s.db.run("DELETE FROM sessions WHERE user_id = ?", {id});
  }
  tx.commit();
  json::Ordered extra;
  extra["user_id"] = id;
  // created is true only when this call inserted the account.
  extra["created"] = !exists;
  return okAnswer(extra);
}

}  // namespace

// The sales summary is open, staff accounts need Admin, and the rest need Staff. Each handler
// captures the Services by reference, so they must outlive the routes.
std::vector<Route> officeRoutes(Services& s) {
  return {
      {"GET", "/api/v1/erp/sales/summary", Access::Open, [&s](Call& c) { return salesSummary(s, c); }},
      {"POST", "/api/v1/erp/design/thumbnails", Access::Staff, [&s](Call& c) { return chooseThumbnail(s, c); }},
      {"POST", "/api/v1/erp/design/requests", Access::Staff, [&s](Call& c) { return designRequest(s, c); }},
      {"POST", "/api/v1/erp/design/deal-urls", Access::Staff, [&s](Call& c) { return dealUrl(s, c); }},
      {"POST", "/api/v1/erp/warehouses", Access::Staff, [&s](Call& c) { return addWarehouse(s, c); }},
      {"POST", "/api/v1/erp/sales/gsheet-config", Access::Staff, [&s](Call& c) { return sheetConfig(s, c); }},
      {"POST", "/api/v1/erp/admin/users", Access::Admin, [&s](Call& c) { return saveStaffUser(s, c); }},
  };
}

}  // namespace devcloud
