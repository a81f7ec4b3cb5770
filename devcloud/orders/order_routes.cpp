// Order desk calls of the page: the order list and day figures, invoices, status actions, memos,
// gift lines, matching rules and claims.
#include <map>
#include <set>

#include "devcloud/orders/invoice_uploads.h"
#include "devcloud/orders/order_rules.h"
#include "devcloud/orders/order_store.h"
#include "devcloud/server/columns.h"
#include "devcloud/server/records.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

net::Response listOrdersRoute(Services& s, Call& call) {
  json::Ordered doc;
  doc["orders"] = listOrders(s.db, call.query("status", "ALL"));
  return jsonAnswer(doc);
}

net::Response dashboard(Services& s, Call&) {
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

// One invoice line on its order. With `sendMall` the marketplace hears of it from the collecting
// workstation, which takes the queued upload; a cancelled invoice not yet sent no longer goes.
void applyInvoiceLine(Db& db, const std::string& action, const std::string& id, const InvoiceLine& line,
                      const std::string& now, bool sendMall) {
  if (action == "CANCEL_INVOICE") {
    db.run("UPDATE orders SET courier_code = '', tracking_number = '', shipped_at = '', order_status = 'NEW' "
           "WHERE order_id = ?",
           {id});
    if (sendMall) dropPendingInvoiceUpload(db, id);
    return;
  }
  if (action == "MODIFY_INVOICE") {
    db.run("UPDATE orders SET courier_code = ?, tracking_number = ? WHERE order_id = ?", {line.courier, line.tracking, id});
  } else {
    db.run("UPDATE orders SET courier_code = ?, tracking_number = ?, order_status = 'SHIPPED', shipped_at = ? "
           "WHERE order_id = ?",
           {line.courier, line.tracking, now, id});
  }
  if (sendMall) queueInvoiceUpload(db, id, line.courier, line.tracking, now);
}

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
    // The barcode scan ships and tells the marketplace in one step.
    applyInvoiceLine(s.db, action, order->text("order_id"), line, now, true);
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

net::Response invoiceBatch(Services& s, Call&, Fields& f) {
  std::string error;
  auto lines = invoiceLines(f, true, &error);
  if (!lines) return errorAnswer(400, error);
  return applyInvoices(s, "REGISTER_AND_SEND", *lines);
}

// One refused order of a batch: its id and why.
void addRefusal(json::Ordered::array_t& failed, const std::string& orderId, const std::string& why) {
  json::Ordered f;
  f["order_id"] = orderId;
  f["error"] = why;
  failed.push_back(std::move(f));
}

// A batch with refused orders changes nothing: 422, a summary and each refused order with its reason.
net::Response refusedBatch(const json::Ordered::array_t& failed) {
  json::Ordered doc;
  doc["error"] = util::format("%zu건의 주문이 처리되지 않았습니다.", failed.size());
  doc["failed"] = failed;
  return jsonAnswer(doc, 422);
}

// The one-step invoice screen: every line must name an order whose state allows the action, or the
// whole batch is refused; what was sent (actor, whether the malls are told) goes to the action log.
net::Response invoiceOneStep(Services& s, Call& call, Fields& f) {
  const std::string action = f.text("action");
  const bool sendMall = f.boolean("send_mall", false);
  const std::string bodyActor = f.text("actor");
  static const std::set<std::string> known{"REGISTER_AND_SEND", "MODIFY_INVOICE", "CANCEL_INVOICE"};
  if (f.ok() && !known.count(action)) return errorAnswer(400, "알 수 없는 송장 작업입니다: " + action);
  std::string error;
  auto lines = invoiceLines(f, false, &error);
  if (!lines) return errorAnswer(400, error);
  Db::Transaction tx(s.db);
  json::Ordered::array_t failed;
  std::vector<std::string> ids;
  for (const auto& line : *lines) {
    auto order = s.db.queryOne(
        "SELECT order_id, order_status, tracking_number FROM orders WHERE order_id = ? OR mall_order_id = ? LIMIT 1",
        {line.orderId, line.orderId});
    if (!order) {
      addRefusal(failed, line.orderId, "주문을 찾을 수 없습니다.");
      continue;
    }
    if (auto why = refuseInvoiceAction(action, order->text("order_status"), order->text("tracking_number"), line.tracking)) {
      addRefusal(failed, line.orderId, *why);
      continue;
    }
    ids.push_back(order->text("order_id"));
  }
  if (!failed.empty()) return refusedBatch(failed);
  const std::string now = wireTime(s.now());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    applyInvoiceLine(s.db, action, ids[i], (*lines)[i], now, sendMall);
  }
  nlohmann::json sent = nlohmann::json::array();
  for (const auto& l : *lines) sent.push_back({{"order_id", l.orderId}, {"courier_code", l.courier}, {"tracking_number", l.tracking}});
  s.db.run("INSERT INTO invoice_actions (action, invoices, send_mall, changed, mode, actor, received_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           {action, sent.dump(), std::int64_t{sendMall ? 1 : 0}, static_cast<std::int64_t>(ids.size()), call.mode(),
            call.actor(bodyActor), now});
  tx.commit();
  json::Ordered extra;
  extra["updated"] = static_cast<std::int64_t>(ids.size());
  return okAnswer(extra);
}

// Status actions of the dispatch and cancel screens: every order must exist and its state allow the
// action, or the whole batch is refused with each refused order named.
net::Response statusAction(Services& s, Call& call, Fields& f) {
  const std::string action = f.text("action");
  const auto ids = f.textList("order_ids");
  const std::string warehouse = f.text("warehouse_code");
  const std::string bodyActor = f.text("actor");
  if (!f.ok()) return errorAnswer(400, f.error());
  if (!statusAfter(action, "NEW")) return errorAnswer(400, "알 수 없는 주문 상태 작업입니다: " + action);
  if (ids.empty()) return errorAnswer(400, "처리할 주문번호가 없습니다.");
  Db::Transaction tx(s.db);
  json::Ordered::array_t failed;
  std::vector<std::pair<std::string, std::string>> changes;  // order id, new status
  for (const auto& id : ids) {
    auto order = s.db.queryOne("SELECT order_id, order_status FROM orders WHERE order_id = ? OR mall_order_id = ? LIMIT 1",
                               {id, id});
    if (!order) {
      addRefusal(failed, id, "주문을 찾을 수 없습니다.");
      continue;
    }
    const std::string current = order->text("order_status");
    if (auto why = refuseStatusAction(action, current)) {
      addRefusal(failed, id, *why);
      continue;
    }
    changes.emplace_back(order->text("order_id"), *statusAfter(action, current));
  }
  if (!failed.empty()) return refusedBatch(failed);
  std::int64_t changed = 0;
  for (const auto& [id, status] : changes) {
    changed += s.db.run("UPDATE orders SET order_status = ? WHERE order_id = ? AND order_status <> ?", {status, id, status});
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

net::Response memoBulk(Services& s, Call&, Fields& f) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (auto& r : f.objects("rows")) rows.emplace_back(r.text("order_id"), r.text("memo"));
  if (!f.ok()) return errorAnswer(400, f.error());
  Db::Transaction tx(s.db);
  std::int64_t updated = 0;
  for (const auto& [id, memo] : rows) updated += s.db.run("UPDATE orders SET order_memo = ? WHERE order_id = ?", {memo, id});
  tx.commit();
  json::Ordered extra;
  extra["updated"] = updated;
  return okAnswer(extra);
}

// A gift is a zero-price line on the order; in live mode it also takes the gift's stock.
net::Response giftBulk(Services& s, Call& call, Fields& f) {
  const auto ids = f.textList("order_ids");
  const std::string gid(util::trim(f.text("gift_gid")));
  const std::string option(util::trim(f.text("gift_option", "FREE")));
  std::int64_t qty = f.integer("quantity", 1);
  // Stock is taken only when both the header and the body say PROD (the run-mode rule: TEST takes none).
  const std::string mode = f.text("mode", call.mode()) == "PROD" && call.mode() == "PROD" ? "PROD" : "TEST";
  if (!f.ok()) return errorAnswer(400, f.error());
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

constexpr const char* kMatchRuleKind = "order_match_rule";

// Order lines still waiting for a rule: in "CODE" mode lines whose product code is no product of
// ours, in "OPTION" mode lines of a known product whose option text names none of its options; a
// saved rule for the line's code (or option text) counts as matched. Closed orders are left out.
std::int64_t unmatchedLines(Db& db, const std::string& mode) {
  const std::string open =
      "FROM order_items i JOIN orders o USING (order_id) WHERE i.is_gift = 0 AND o.order_status NOT IN "
      "('CANCELLED', 'SHIPPED', 'SOLDOUT_CLOSED') ";
  const std::string ruled =
      "AND NOT EXISTS (SELECT 1 FROM records r WHERE r.kind = ? AND json_extract(r.body, '$.mode') = ? AND "
      "json_extract(r.body, '$.mall_code') = ";
  if (mode == "OPTION") {
    return db.queryOne("SELECT COUNT(*) AS n " + open +
                           "AND EXISTS (SELECT 1 FROM products p WHERE p.gid = i.product_code) "
                           "AND NOT EXISTS (SELECT 1 FROM product_options po WHERE po.gid = i.product_code AND "
                           "po.goption <> '' AND instr(i.option_name, po.goption) > 0) " +
                           ruled + "i.option_name)",
                       {kMatchRuleKind, mode})
        ->integer("n");
  }
  return db.queryOne("SELECT COUNT(*) AS n " + open +
                         "AND NOT EXISTS (SELECT 1 FROM products p WHERE p.gid = i.product_code) " + ruled +
                         "i.product_code)",
                     {kMatchRuleKind, mode})
      ->integer("n");
}

std::string matchMode(std::string_view mode) { return mode == "OPTION" ? "OPTION" : "CODE"; }

net::Response listMatchRules(Services& s, Call& call) {
  const std::string mode = matchMode(call.query("mode", "CODE"));
  json::Ordered::array_t rules;
  for (const auto& r : s.db.query("SELECT body FROM records WHERE kind = ? AND json_extract(body, '$.mode') = ? "
                                  "ORDER BY updated_at, record_key",
                                  {kMatchRuleKind, mode})) {
    rules.push_back(json::Ordered::parse(r.text("body")));
  }
  json::Ordered doc;
  doc["rules"] = rules;
  doc["unmatched_count"] = unmatchedLines(s.db, mode);
  return jsonAnswer(doc);
}

// A matching rule of the code or option form: one per mode, mall and mall code; saving it again
// replaces the target.
net::Response saveMatchRule(Services& s, Call& call, Fields& f) {
  const std::string mode = f.text("mode");
  const std::string mall(util::trim(f.text("mall_name")));
  const std::string code(util::trim(f.text("mall_code")));
  const std::string target(util::trim(f.text("target")));
  const std::string bodyActor = f.text("actor");
  if (!f.ok()) return errorAnswer(400, f.error());
  if (mode != "CODE" && mode != "OPTION") return errorAnswer(400, "알 수 없는 매칭 종류입니다: " + mode);
  if (code.empty() || target.empty()) return errorAnswer(400, "쇼핑몰 코드(옵션명)와 연결 대상을 모두 입력해 주세요.");
  const std::string now = wireTime(s.now());
  json::Ordered rule;
  rule["mode"] = mode;
  rule["mall_name"] = mall;
  rule["mall_code"] = code;
  rule["target"] = target;
  rule["saved_at"] = now;
  const auto version = saveRecord(s.db, kMatchRuleKind, mode + "|" + mall + "|" + code, rule.dump(), call.mode(),
                                  call.actor(bodyActor), now);
  json::Ordered extra;
  extra["version"] = version;
  return okAnswer(extra);
}

net::Response listClaims(Services& s, Call&) {
  json::Ordered::array_t claims;
  for (const auto& c : s.db.query("SELECT * FROM claims ORDER BY requested_at DESC, claim_id DESC")) {
    json::Ordered j;
    copyColumns(j, c,
                {"claim_id", "order_id", "mall_name", "buyer_name", "claim_type", "claim_reason", "claim_status",
                 "requested_at"});
    claims.push_back(std::move(j));
  }
  json::Ordered doc;
  doc["claims"] = claims;
  return jsonAnswer(doc);
}

net::Response receiveReturns(Services& s, Call&, Fields& f) {
  struct Line {
    std::string orderId, type, reason;
  };
  std::vector<Line> lines;
  for (auto& r : f.objects("rows")) {
    lines.push_back({std::string(util::trim(r.text("order_id"))), r.text("claim_type", "RETURN_PICKUP"),
                     r.text("claim_reason", "고객변심 회수")});
  }
  if (!f.ok()) return errorAnswer(400, f.error());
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

std::span<const Route> orderRoutes() {
  static constexpr Route kRoutes[] = {
      {"GET", "/api/v1/orders", Access::Open, listOrdersRoute},
      {"GET", "/api/v1/dashboard/stats", Access::Open, dashboard},
      {"POST", "/api/v1/invoices/batch", Access::Staff, withBody<invoiceBatch>},
      {"POST", "/api/v1/erp/invoices/onestep", Access::Staff, withBody<invoiceOneStep>},
      {"POST", "/api/v1/erp/orders/status-action", Access::Staff, withBody<statusAction>},
      {"POST", "/api/v1/erp/orders/memo-bulk", Access::Staff, withBody<memoBulk>},
      {"POST", "/api/v1/erp/orders/gift-bulk", Access::Staff, withBody<giftBulk>},
      {"GET", "/api/v1/erp/orders/match-rules", Access::Open, listMatchRules},
      {"POST", "/api/v1/erp/orders/match-rules", Access::Staff, withBody<saveMatchRule>},
      {"GET", "/api/v1/claims", Access::Open, listClaims},
      {"POST", "/api/v1/erp/claims/returns", Access::Staff, withBody<receiveReturns>},
  };
  return kRoutes;
}

}  // namespace devcloud
