// Stock writes of the stock screens: an option's stock figure and the all-mall forced sell-out.
// In TEST mode, as with orders, nothing touches stock: the write is checked and recorded, and the
// answer says that the stock stayed as it was ("stock_changed": false). A live write queues the new
// figures for the marketplaces that list the options.
#include "devcloud/server/records.h"
#include "devcloud/server/routes.h"
#include "devcloud/stock/stock_pushes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// Reads gid, goid and new_stock, then checks inside one transaction that the option exists. Only
// PROD mode changes the stock and queues marketplace lines; every mode records the request body.
// The answer repeats the figure either way, with stock_changed telling whether it was applied.
net::Response saveOptionStock(Services& s, Call& call, Fields& f) {
  const std::string gid = f.text("gid"), goid = f.text("goid");
  // A missing figure gets its own 400 before new_stock is read as an integer.
  if (!f.has("new_stock")) return errorAnswer(400, "\"new_stock\" 값이 필요합니다.");
  const std::int64_t stock = f.integer("new_stock");
  const std::string actor = call.actor(f.text("actor"));
  // Reading errors are collected by f and checked once, after every field has been read.
  if (!f.ok()) return errorAnswer(400, f.error());
  const bool live = call.mode() == "PROD";
  // The transaction covers the existence check, the update, the queued lines and the record. The
  // early 404 return leaves without commit.
  Db::Transaction tx(s.db);
  if (!s.db.queryOne("SELECT 1 FROM product_options WHERE gid = ? AND goid = ?", {gid, goid})) {
    return errorAnswer(404, "해당 옵션을 찾을 수 없습니다.");
  }
  if (live) {
    s.db.run("UPDATE product_options SET stock = ? WHERE gid = ? AND goid = ?", {stock, gid, goid});
    // The update comes first, so the queued lines carry the new figure. Lines still waiting for
    // the same listing are replaced, not duplicated.
    queueStockPushes(s.db, {goid}, false, wireTime(s.now()));
  }
  (void)saveRecord(s.db, "option_stock", goid, call.body, call.mode(), actor, wireTime(s.now()));
  tx.commit();
  json::Ordered extra;
  extra["goid"] = goid;
  extra["stock"] = stock;
  extra["mode"] = call.mode();
  extra["stock_changed"] = live;
  return okAnswer(extra);
}

// Goes through the checked gids one by one. A known product in PROD mode has every option set to 0
// and queued as sold out, and an unknown one goes to not_found. Example: gids [A, X] with only A
// on file answers updated 1, not_found [X].
net::Response forceSoldOut(Services& s, Call& call, Fields& f) {
  const auto gids = f.textList("gids");
  const std::string actor = call.actor(f.text("actor"));
  if (!f.ok()) return errorAnswer(400, f.error());
  if (gids.empty()) return errorAnswer(400, "전몰 강제품절 처리할 상품을 체크해 주세요.");
  const bool live = call.mode() == "PROD";
  std::vector<std::string> known;
  json::Ordered::array_t missing;
  Db::Transaction tx(s.db);
  for (const auto& gid : gids) {
    if (!s.db.queryOne("SELECT 1 FROM products WHERE gid = ?", {gid})) {
      missing.push_back(gid);
      continue;
    }
    if (live) {
      // The options are zeroed before their goids are read and queued, so each line carries 0
      // along with the sold-out request.
      s.db.run("UPDATE product_options SET stock = 0 WHERE gid = ?", {gid});
      std::vector<std::string> goids;
      for (const auto& o : s.db.query("SELECT goid FROM product_options WHERE gid = ?", {gid})) goids.push_back(o.text("goid"));
      queueStockPushes(s.db, goids, true, wireTime(s.now()));
    }
    known.push_back(gid);
  }
  // Only when none is known; the 404 names the first gid sent, and the transaction ends
  // uncommitted.
  if (known.empty()) return errorAnswer(404, "해당 상품코드를 찾을 수 없습니다: " + gids.front());
  const std::string message =
      util::join(known, ", ") + (live ? " 전몰 재고 0 강제품절 완료" : " 전몰 재고 0 강제품절 요청 (TEST 모드: 재고 변경 없음)");
  // One completed job row per request, whatever the mode, with the count of products that were
  // found.
  s.db.run("INSERT INTO jobs (job_type, mall_name, item_count, status, auth_channel, message, created_by, created_at) "
           "VALUES ('STOCK_SOLDOUT', '전 쇼핑몰 일괄', ?, 'COMPLETED', 'OPEN_API', ?, ?, ?)",
           {static_cast<std::int64_t>(known.size()), message, actor, wireTime(s.now())});
  tx.commit();
  json::Ordered extra;
  extra["updated"] = known.size();
  extra["not_found"] = missing;
  extra["mode"] = call.mode();
  extra["stock_changed"] = live;
  return okAnswer(extra);
}

}  // namespace

// The table is static, so the returned span stays valid after the call; withBody wraps each
// handler.
std::span<const Route> stockRoutes() {
  static constexpr Route kRoutes[] = {
      {"POST", "/api/v1/products/manage/option-stock", Access::Staff, withBody<saveOptionStock>},
      {"POST", "/api/v1/erp/stock/force-soldout", Access::Staff, withBody<forceSoldOut>},
  };
  return kRoutes;
}

}  // namespace devcloud
