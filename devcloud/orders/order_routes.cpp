// Order desk calls of the page: the order list and day figures, invoices, status actions, memos,
// gift lines and claims.
#include <map>
#include <set>

#include "devcloud/orders/order_store.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

net::Response listOrdersRoute(Services& s, Call& call) {
  json::Ordered doc;
  doc["orders"] = listOrders(s.db, call.query("status", "ALL"));
  return jsonAnswer(doc);
}

net::Response dashboard(Services& s) {
  const std::string today = wireDate(s.now()) + "%";
  json::Ordered doc;
  // Test collections count too: they are today's orders as the collector saw them.
  doc["today_orders"] = s.db.queryOne("SELECT COUNT(*) AS n FROM orders WHERE order_time LIKE ?", {today})->integer("n");
  doc["today_dispatches"] =
      s.db.queryOne("SELECT COUNT(*) AS n FROM orders WHERE shipped_at LIKE ?", {today})->integer("n");
  doc["pending_cs"] =
      s.db.queryOne("SELECT COUNT(*) AS n FROM claims WHERE claim_status <> 'COMPLETED'")->integer("n");
  return jsonAnswer(doc);
}

struct InvoiceLine {
  std::string orderId;
  std::string courier;
  std::string tracking;
};

// Applies invoice lines to the orders they name (by order id or the mall's order number).
// Answers 404 when no line names a known order, so a mistyped scan reads as a failure.
net::Response applyInvoices(Services& s, const std::string& action, const std::vector<InvoiceLine>& lines) {
  int updated = 0;
  json::Ordered::array_t missing;
  const std::string now = wireTime(s.now());
  Db::Transaction tx(s.db);
  for (const auto& line : lines) {
    auto order = s.db.queryOne("SELECT order_id FROM orders WHERE order_id = ? OR mall_order_id = ? LIMIT 1",
                               {line.orderId, line.orderId});
    if (!order) {
      missing.push_back(line.orderId);
      continue;
    }
    const std::string id = order->text("order_id");
    if (action == "CANCEL_INVOICE") {
      s.db.run("UPDATE orders SET courier_code = '', tracking_number = '', shipped_at = '', order_status = 'NEW' "
               "WHERE order_id = ?",
               {id});
    } else if (action == "MODIFY_INVOICE") {
      s.db.run("UPDATE orders SET courier_code = ?, tracking_number = ? WHERE order_id = ?",
               {line.courier, line.tracking, id});
    } else {
      s.db.run("UPDATE orders SET courier_code = ?, tracking_number = ?, order_status = 'SHIPPED', shipped_at = ? "
               "WHERE order_id = ?",
               {line.courier, line.tracking, now, id});
    }
    ++updated;
  }
  tx.commit();
  if (updated == 0 && !lines.empty()) {
    return errorAnswer(404, "일치하는 주문을 찾을 수 없습니다: " + lines.front().orderId);
  }
  json::Ordered extra;
  extra["updated"] = updated;
  extra["not_found"] = missing;
  return okAnswer(extra);
}

std::optional<std::vector<InvoiceLine>> invoiceLines(Fields& f, bool needTracking, std::string* error) {
  std::vector<InvoiceLine> lines;
  for (auto& inv : f.objects("invoices")) {
    InvoiceLine l{std::string(util::trim(inv.text("order_id"))), std::string(util::trim(inv.text("courier_code"))),
                  std::string(util::trim(inv.text("tracking_number")))};
    if (!f.ok()) break;
    if (l.orderId.empty()) {
      *error = "주문번호가 없는 송장 줄이 있습니다.";
      return std::nullopt;
    }
    if (needTracking && l.tracking.empty()) {
      *error = "운송장 번호가 없습니다: " + l.orderId;
      return std::nullopt;
    }
    lines.push_back(std::move(l));
  }
  if (!f.ok()) {
    *error = f.error();
    return std::nullopt;
  }
  if (lines.empty()) {
    *error = "등록할 송장이 없습니다.";
    return std::nullopt;
  }
  return lines;
}

net::Response invoiceBatch(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  std::string error;
  auto lines = invoiceLines(*f, true, &error);
  if (!lines) return errorAnswer(400, error);
  return applyInvoices(s, "REGISTER_AND_SEND", *lines);
}

net::Response invoiceOneStep(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  const std::string action = f->text("action");
  static const std::set<std::string> known{"REGISTER_AND_SEND", "MODIFY_INVOICE", "CANCEL_INVOICE"};
  if (f->ok() && !known.count(action)) return errorAnswer(400, "알 수 없는 송장 작업입니다: " + action);
  std::string error;
  auto lines = invoiceLines(*f, false, &error);
  if (!lines) return errorAnswer(400, error);
  return applyInvoices(s, action, *lines);
}

net::Response statusAction(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  const std::string action = f->text("action");
  const auto ids = f->textList("order_ids");
  const std::string warehouse = f->text("warehouse_code");
  const std::string bodyActor = f->text("actor");
  if (!f->ok()) return errorAnswer(400, f->error());
  static const std::map<std::string, std::string> statusOf{{"SOLDOUT_CLOSE", "SOLDOUT_CLOSED"},
                                                          {"DISPATCH_CONFIRM", "DISPATCHED"},
                                                          {"WITHDRAW_CANCEL", "NEW"},
                                                          {"CANCEL_ORDER", "CANCELLED"}};
  auto target = statusOf.find(action);
  if (target == statusOf.end()) return errorAnswer(400, "알 수 없는 주문 상태 작업입니다: " + action);
  if (ids.empty()) return errorAnswer(400, "처리할 주문번호가 없습니다.");
  Db::Transaction tx(s.db);
  std::int64_t changed = 0;
  for (const auto& id : ids) {
    changed += s.db.run("UPDATE orders SET order_status = ? WHERE order_id = ? OR mall_order_id = ?",
                        {target->second, id, id});
  }
  s.db.run("INSERT INTO order_actions (action, order_ids, warehouse_code, changed, mode, actor, received_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           {action, nlohmann::json(ids).dump(), warehouse, changed, call.mode(), call.actor(bodyActor),
            wireTime(s.now())});
  tx.commit();
  json::Ordered extra;
  extra["updated"] = changed;
  return okAnswer(extra);
}

net::Response memoBulk(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  std::vector<std::pair<std::string, std::string>> rows;
  for (auto& r : f->objects("rows")) rows.emplace_back(r.text("order_id"), r.text("memo"));
  if (!f->ok()) return errorAnswer(400, f->error());
  Db::Transaction tx(s.db);
  std::int64_t updated = 0;
  for (const auto& [id, memo] : rows) updated += s.db.run("UPDATE orders SET order_memo = ? WHERE order_id = ?", {memo, id});
  tx.commit();
  json::Ordered extra;
  extra["updated"] = updated;
  return okAnswer(extra);
}

// A gift is a zero-price line on the order; in live mode it also takes the gift's stock.
net::Response giftBulk(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  const auto ids = f->textList("order_ids");
  const std::string gid(util::trim(f->text("gift_gid")));
  const std::string option(util::trim(f->text("gift_option", "FREE")));
  std::int64_t qty = f->integer("quantity", 1);
  const std::string mode = f->text("mode", call.mode()) == "PROD" ? "PROD" : "TEST";
  if (!f->ok()) return errorAnswer(400, f->error());
  if (ids.empty() || gid.empty()) return errorAnswer(400, "대상 주문번호 목록과 사은품 상품코드를 모두 입력해 주세요.");
  if (qty < 1) qty = 1;
  Db::Transaction tx(s.db);
  auto product = s.db.queryOne("SELECT gname FROM products WHERE gid = ?", {gid});
  const std::string name = "[사은품] " + (product ? product->text("gname") : gid);
  int added = 0;
  json::Ordered::array_t missing;
  for (const auto& id : ids) {
    if (!s.db.queryOne("SELECT 1 FROM orders WHERE order_id = ?", {id})) {
      missing.push_back(id);
      continue;
    }
    s.db.run("INSERT INTO order_items (order_id, product_code, product_name, option_name, quantity, unit_price, is_gift) "
             "VALUES (?, ?, ?, ?, ?, 0, 1)",
             {id, gid, name, option, qty});
    if (mode == "PROD") takeStock(s.db, gid, option, qty);
    ++added;
  }
  tx.commit();
  json::Ordered extra;
  extra["added"] = added;
  extra["not_found"] = missing;
  return okAnswer(extra);
}

net::Response listClaims(Services& s) {
  json::Ordered::array_t claims;
  for (const auto& c : s.db.query("SELECT * FROM claims ORDER BY requested_at DESC, claim_id DESC")) {
    json::Ordered j;
    for (auto key : {"claim_id", "order_id", "mall_name", "buyer_name", "claim_type", "claim_reason", "claim_status",
                     "requested_at"}) {
      j[key] = c.text(key);
    }
    claims.push_back(std::move(j));
  }
  json::Ordered doc;
  doc["claims"] = claims;
  return jsonAnswer(doc);
}

net::Response receiveReturns(Services& s, Call& call) {
  net::Response refusal;
  auto f = bodyFields(call, &refusal);
  if (!f) return refusal;
  struct Line {
    std::string orderId, type, reason;
  };
  std::vector<Line> lines;
  for (auto& r : f->objects("rows")) {
    lines.push_back({std::string(util::trim(r.text("order_id"))), r.text("claim_type", "RETURN_PICKUP"),
                     r.text("claim_reason", "고객변심 회수")});
  }
  if (!f->ok()) return errorAnswer(400, f->error());
  std::erase_if(lines, [](const Line& l) { return l.orderId.empty(); });
  if (lines.empty()) return errorAnswer(400, "접수할 원주문번호를 입력해 주세요.");
  Db::Transaction tx(s.db);
  const std::string now = wireTime(s.now());
  auto next = s.db.queryOne("SELECT COUNT(*) AS n FROM claims")->integer("n") + 1;
  json::Ordered::array_t ids;
  for (const auto& l : lines) {
    // The original order lends its mall and buyer, found by our id, the mall's or its tracking number.
    auto order = s.db.queryOne(
        "SELECT order_id, mall_name, buyer_name FROM orders WHERE order_id = ? OR mall_order_id = ? OR "
        "(tracking_number <> '' AND tracking_number = ?) LIMIT 1",
        {l.orderId, l.orderId, l.orderId});
    std::string id;
    do {
      id = util::format("CLM-%06lld", static_cast<long long>(next++));
    } while (s.db.queryOne("SELECT 1 FROM claims WHERE claim_id = ?", {id}));
    s.db.run("INSERT INTO claims (claim_id, order_id, mall_name, buyer_name, claim_type, claim_reason, claim_status, "
             "requested_at) VALUES (?, ?, ?, ?, ?, ?, 'RECEIVED', ?)",
             {id, order ? order->text("order_id") : l.orderId, order ? order->text("mall_name") : "미확인",
              order ? order->text("buyer_name") : "", l.type, l.reason, now});
    ids.push_back(id);
  }
  tx.commit();
  json::Ordered extra;
  extra["claim_ids"] = ids;
  return okAnswer(extra);
}

}  // namespace

std::vector<Route> orderRoutes(Services& s) {
  return {
      {"GET", "/api/v1/orders", Access::Open, [&s](Call& c) { return listOrdersRoute(s, c); }},
      {"GET", "/api/v1/dashboard/stats", Access::Open, [&s](Call&) { return dashboard(s); }},
      {"POST", "/api/v1/invoices/batch", Access::Staff, [&s](Call& c) { return invoiceBatch(s, c); }},
      {"POST", "/api/v1/erp/invoices/onestep", Access::Staff, [&s](Call& c) { return invoiceOneStep(s, c); }},
      {"POST", "/api/v1/erp/orders/status-action", Access::Staff, [&s](Call& c) { return statusAction(s, c); }},
      {"POST", "/api/v1/erp/orders/memo-bulk", Access::Staff, [&s](Call& c) { return memoBulk(s, c); }},
      {"POST", "/api/v1/erp/orders/gift-bulk", Access::Staff, [&s](Call& c) { return giftBulk(s, c); }},
      {"GET", "/api/v1/claims", Access::Open, [&s](Call&) { return listClaims(s); }},
      {"POST", "/api/v1/erp/claims/returns", Access::Staff, [&s](Call& c) { return receiveReturns(s, c); }},
  };
}

}  // namespace devcloud
