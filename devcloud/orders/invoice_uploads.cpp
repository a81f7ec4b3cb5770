#include "devcloud/orders/invoice_uploads.h"

#include "devcloud/server/columns.h"
#include "devcloud/server/routes.h"

namespace devcloud {

namespace {

// At most this many pending uploads in one answer; the rest wait for the next cycle.
constexpr std::int64_t kUploadsPerAnswer = 1000;

// GET: every pending upload, oldest first, with what the marketplace's dispatch call needs.
net::Response pendingUploads(Services& s, Call&) {
  json::Ordered::array_t list;
  for (const auto& r : s.db.query(
           "SELECT u.order_id, u.mall_name, u.courier_code, u.tracking_number, o.mall_order_id, "
           "COALESCE(d.mall_dispatch, '') AS mall_dispatch FROM invoice_uploads u JOIN orders o USING (order_id) "
           "LEFT JOIN order_dispatch d USING (order_id) WHERE u.state = 'PENDING' ORDER BY u.updated_at, u.order_id "
           "LIMIT ?",
           {kUploadsPerAnswer})) {
    json::Ordered u;
    copyColumns(u, r, {"order_id", "mall_name", "mall_order_id", "mall_dispatch", "courier_code", "tracking_number"});
    list.push_back(std::move(u));
  }
  json::Ordered doc;
  doc["uploads"] = std::move(list);
  return jsonAnswer(doc);
}

// POST {"results":[{"order_id","state":"SENT"|"FAILED"|"PENDING","message"}]}: what the marketplace
// said. PENDING keeps the upload for the next cycle (the marketplace was not reached) with the
// reason; a result for an order with no upload, or whose tracking number changed since, is ignored.
net::Response uploadResults(Services& s, Call&, Fields& f) {
  struct Result {
    std::string orderId, state, message, tracking;
  };
  std::vector<Result> results;
  for (auto& r : f.objects("results")) {
    results.push_back({r.text("order_id"), r.text("state"), r.text("message"), r.text("tracking_number")});
  }
  if (!f.ok()) return errorAnswer(400, f.error());
  for (const auto& r : results) {
    if (r.orderId.empty()) return errorAnswer(400, "\"order_id\"가 없는 결과가 있습니다.");
    if (auto refused = unknownResultState(r.state)) return std::move(*refused);
  }
  Db::Transaction tx(s.db);
  std::int64_t updated = 0;
  const std::string now = wireTime(s.now());
  for (const auto& r : results) {
    updated += s.db.run("UPDATE invoice_uploads SET state = ?, message = ?, attempts = attempts + 1, updated_at = ? "
             "WHERE order_id = ? AND state = 'PENDING' AND (? = '' OR tracking_number = ?)",
             {r.state, r.state == "SENT" ? std::string() : r.message, now, r.orderId, r.tracking, r.tracking});
  }
  tx.commit();
  json::Ordered extra;
  extra["updated"] = updated;
  return okAnswer(extra);
}

}  // namespace

void queueInvoiceUpload(Db& db, const std::string& orderId, const std::string& courier, const std::string& tracking,
                        const std::string& now) {
  const auto order = db.queryOne("SELECT mall_name FROM orders WHERE order_id = ? AND source = 'COLLECTOR' AND mode = 'PROD'",
                                 {orderId});
  if (!order || tracking.empty()) return;
  db.run("INSERT INTO invoice_uploads (order_id, mall_name, courier_code, tracking_number, state, message, attempts, "
         "updated_at) VALUES (?, ?, ?, ?, 'PENDING', '', 0, ?) ON CONFLICT(order_id) DO UPDATE SET "
         "courier_code = excluded.courier_code, tracking_number = excluded.tracking_number, state = 'PENDING', "
         "message = '', attempts = 0, updated_at = excluded.updated_at",
         {orderId, order->text("mall_name"), courier, tracking, now});
}

void dropPendingInvoiceUpload(Db& db, const std::string& orderId) {
  db.run("DELETE FROM invoice_uploads WHERE order_id = ? AND state = 'PENDING'", {orderId});
}

std::span<const Route> collectorUploadRoutes() {
  static constexpr Route kRoutes[] = {
      {"GET", "/api/v1/collector/invoice-uploads", Access::Open, pendingUploads},
      {"POST", "/api/v1/collector/invoice-results", Access::Open, withBody<uploadResults>},
  };
  return kRoutes;
}

}  // namespace devcloud
