#include "devcloud/stock/stock_pushes.h"

#include <algorithm>

#include "devcloud/server/columns.h"
#include "devcloud/server/routes.h"

namespace devcloud {

namespace {

// At most this many lines in one answer; the rest wait for the next cycle.
constexpr std::int64_t kPushesPerAnswer = 1000;
// The stock screen lists at most this many lines that have not gone out.
constexpr std::int64_t kListedOnScreen = 200;

// GET: the lines due now, oldest change first: never tried, not reached last time, or refused and
// waited long enough.
net::Response duePushes(Services& s, Call&) {
  json::Ordered::array_t list;
  for (const auto& r : s.db.query("SELECT push_id, m_name, gid, goid, mall_gid, mall_opt_id, quantity, sold_out "
                                  "FROM stock_pushes WHERE state = 'PENDING' OR (state = 'FAILED' AND next_try_at <= ?) "
                                  "ORDER BY push_id LIMIT ?",
                                  {static_cast<std::int64_t>(s.now()), kPushesPerAnswer})) {
    json::Ordered p;
    copyColumns(p, r,
                {asInteger("push_id"), "m_name", "gid", "goid", "mall_gid", "mall_opt_id", asInteger("quantity"),
                 asFlag("sold_out")});
    list.push_back(std::move(p));
  }
  json::Ordered doc;
  doc["pushes"] = std::move(list);
  return jsonAnswer(doc);
}

// POST {"results":[{"push_id","state":"SENT"|"FAILED"|"PENDING","message"}]}. FAILED is the
// marketplace's refusal: kept with its message and offered again after a growing wait. PENDING is a
// line the marketplace did not answer: offered again next time. A result for a line that a newer
// figure has replaced since (another push_id) changes nothing.
net::Response pushResults(Services& s, Call&, Fields& f) {
  struct Result {
    std::int64_t pushId = 0;
    std::string state, message;
  };
  std::vector<Result> results;
  for (auto& r : f.objects("results")) results.push_back({r.integer("push_id"), r.text("state"), r.text("message")});
  if (!f.ok()) return errorAnswer(400, f.error());
  for (const auto& r : results) {
    if (r.pushId <= 0) return errorAnswer(400, "\"push_id\"가 없는 결과가 있습니다.");
    if (auto refused = unknownResultState(r.state)) return std::move(*refused);
  }
  Db::Transaction tx(s.db);
  std::int64_t updated = 0;
  const std::string now = wireTime(s.now());
  for (const auto& r : results) {
    const auto row = s.db.queryOne("SELECT attempts FROM stock_pushes WHERE push_id = ? AND state IN ('PENDING', 'FAILED')",
                                   {r.pushId});
    if (!row) continue;
    const std::int64_t refusals = row->integer("attempts") + (r.state == "FAILED" ? 1 : 0);
    const std::int64_t nextTry = r.state == "FAILED" ? static_cast<std::int64_t>(s.now()) + stockRetryDelaySeconds(refusals) : 0;
    updated += s.db.run("UPDATE stock_pushes SET state = ?, message = ?, attempts = ?, next_try_at = ?, updated_at = ? "
                        "WHERE push_id = ?",
                        {r.state, r.state == "SENT" ? std::string() : r.message, refusals, nextTry, now, r.pushId});
  }
  tx.commit();
  json::Ordered extra;
  extra["updated"] = updated;
  return okAnswer(extra);
}

// GET: for the stock screen, the lines that have not gone out, newest first, with the product's name.
net::Response unsentPushes(Services& s, Call&) {
  json::Ordered::array_t list;
  for (const auto& r : s.db.query(
           "SELECT p.m_name, p.gid, p.goid, COALESCE(g.gname, '') AS gname, COALESCE(o.goption, '') AS goption, "
           "p.quantity, p.sold_out, p.state, p.message, p.attempts, p.changed_at, p.updated_at "
           "FROM stock_pushes p LEFT JOIN products g ON g.gid = p.gid LEFT JOIN product_options o ON o.goid = p.goid "
           "WHERE p.state <> 'SENT' ORDER BY p.updated_at DESC, p.push_id DESC LIMIT ?",
           {kListedOnScreen})) {
    json::Ordered p;
    copyColumns(p, r,
                {"m_name", "gid", "goid", "gname", "goption", asInteger("quantity"), asFlag("sold_out"), "state",
                 "message", asInteger("attempts"), "changed_at", "updated_at"});
    list.push_back(std::move(p));
  }
  json::Ordered doc;
  doc["pushes"] = std::move(list);
  return jsonAnswer(doc);
}

}  // namespace

std::int64_t stockRetryDelaySeconds(std::int64_t refusals) {
  constexpr std::int64_t kFirst = 60, kLongest = 3600;
  if (refusals <= 1) return kFirst;
  return std::min(kLongest, kFirst << std::min<std::int64_t>(refusals - 1, 6));
}

void queueStockPushes(Db& db, const std::vector<std::string>& goids, bool soldOut, const std::string& now) {
  for (const auto& goid : goids) {
    for (const auto& listing : db.query("SELECT l.m_name, l.mall_gid, l.mall_opt_id, o.gid, o.stock FROM mall_listings l "
                                        "JOIN product_options o ON o.goid = l.goid WHERE l.goid = ?",
                                        {goid})) {
      // A new push_id for every figure: a late result for the one it replaces cannot settle it.
      db.run("DELETE FROM stock_pushes WHERE m_name = ? AND goid = ?", {listing.text("m_name"), goid});
      db.run("INSERT INTO stock_pushes (m_name, goid, gid, mall_gid, mall_opt_id, quantity, sold_out, state, changed_at, "
             "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'PENDING', ?, ?)",
             {listing.text("m_name"), goid, listing.text("gid"), listing.text("mall_gid"), listing.text("mall_opt_id"),
              std::max<std::int64_t>(0, listing.integer("stock")), soldOut ? 1 : 0, now, now});
    }
  }
}

std::span<const Route> stockPushRoutes() {
  static constexpr Route kRoutes[] = {
      {"GET", "/api/v1/collector/stock-pushes", Access::Open, duePushes},
      {"POST", "/api/v1/collector/stock-results", Access::Open, withBody<pushResults>},
      {"GET", "/api/v1/erp/stock/mall-pushes", Access::Open, unsentPushes},
  };
  return kRoutes;
}

}  // namespace devcloud
