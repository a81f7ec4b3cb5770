// Routes for tests only, registered with --test-control: announce an update, plant faults on a
// path, add or remove the hostile records, read back what the host sent.
#include "devcloud/auth/passwords.h"
#include "devcloud/seed/hostile.h"
#include "devcloud/server/columns.h"
#include "devcloud/server/routes.h"

namespace devcloud {

namespace {

// {"latest_version", "file_base64", "sha256" (default: the file's), "mandatory", "changelog"};
// an empty version withdraws the offer.
net::Response announceUpdate(Services& s, Call&, Fields& f) {
  UpdateAnnouncement a;
  a.version = f.text("latest_version");
  const std::string encoded = f.text("file_base64");
  a.sha256 = f.text("sha256");
  a.mandatory = f.boolean("mandatory");
  a.changelog = f.text("changelog");
  if (!f.ok()) return errorAnswer(400, f.error());
  auto file = base64Decode(encoded);
  if (!file) return errorAnswer(400, "file_base64 is not base64");
  a.file = std::move(*file);
  const std::string actual = sha256Hex(a.file);
  if (a.sha256.empty()) a.sha256 = actual;
  json::Ordered extra;
  extra["file_sha256"] = actual;
  extra["size"] = a.file.size();
  s.updates.announce(std::move(a));
  return okAnswer(extra);
}

// {"path", "method", "status", "body", "delay_ms", "drop", "times"}.
net::Response plantFault(Services& s, Call&, Fields& f) {
  Fault fault;
  fault.path = f.text("path");
  fault.method = f.text("method");
  fault.status = static_cast<int>(f.integer("status"));
  fault.body = f.text("body");
  fault.delayMs = static_cast<int>(f.integer("delay_ms"));
  fault.drop = f.boolean("drop");
  fault.times = static_cast<int>(f.integer("times"));
  if (!f.ok()) return errorAnswer(400, f.error());
  if (fault.path.empty() || fault.path.front() != '/') return errorAnswer(400, "path must start with /");
  if (fault.status != 0 && (fault.status < 100 || fault.status > 599)) return errorAnswer(400, "status out of range");
  s.faults.add(std::move(fault));
  return okAnswer();
}

net::Response clearFaults(Services& s, Call&) {
  s.faults.clear();
  return okAnswer();
}

// The records of --seed-hostile, added (POST) or taken out (DELETE) while the cloud runs, so one
// browser test can have them without the other tests seeing them.
net::Response addHostile(Services& s, Call&) {
  const auto sum = seedHostile(s.db, s.now());
  json::Ordered extra;
  extra["orders"] = sum.orders;
  extra["products"] = sum.products;
  return okAnswer(extra);
}

net::Response dropHostile(Services& s, Call&) {
  removeHostile(s.db);
  return okAnswer();
}

json::Ordered::array_t parsedBodies(const std::vector<Row>& rows, const char* column) {
  json::Ordered::array_t out;
  for (const auto& r : rows) out.push_back(json::Ordered::parse(r.text(column), nullptr, false));
  return out;
}

net::Response received(Services& s, Call&) {
  json::Ordered::array_t posts;
  for (const auto& r : s.db.query("SELECT * FROM order_posts ORDER BY id")) {
    json::Ordered p;
    copyColumns(p, r,
                {asNullableText("mode_header"), "mode", asInteger("inserted"), asInteger("duplicates"), "received_at",
                 asJson("body")});
    posts.push_back(std::move(p));
  }
  json::Ordered::array_t actions;
  for (const auto& r : s.db.query("SELECT * FROM order_actions ORDER BY id")) {
    json::Ordered a;
    copyColumns(
        a, r, {"action", asJson("order_ids"), "warehouse_code", asInteger("changed"), "mode", "actor", "received_at"});
    actions.push_back(std::move(a));
  }
  json::Ordered::array_t invoices;
  for (const auto& r : s.db.query("SELECT * FROM invoice_actions ORDER BY id")) {
    json::Ordered a;
    copyColumns(
        a, r,
        {"action", asJson("invoices"), asFlag("send_mall"), asInteger("changed"), "mode", "actor", "received_at"});
    invoices.push_back(std::move(a));
  }
  json::Ordered::array_t checks;
  for (auto& c : s.updates.checks()) checks.push_back(c);
  // Not received, but what a test needs to make stock lines: which options the marketplaces list.
  json::Ordered::array_t listings;
  for (const auto& r : s.db.query("SELECT l.m_name, l.goid, o.gid, l.mall_gid, l.mall_opt_id FROM mall_listings l "
                                  "JOIN product_options o USING (goid) ORDER BY l.goid, l.m_name")) {
    json::Ordered l;
    copyColumns(l, r, {"m_name", "goid", "gid", "mall_gid", "mall_opt_id"});
    listings.push_back(std::move(l));
  }
  json::Ordered doc;
  doc["order_posts"] = posts;
  doc["telemetry"] = parsedBodies(s.db.query("SELECT body FROM telemetry_reports ORDER BY id"), "body");
  doc["status_actions"] = actions;
  doc["invoice_actions"] = invoices;
  doc["update_checks"] = checks;
  doc["mall_listings"] = listings;
  return jsonAnswer(doc);
}

}  // namespace

std::span<const Route> testControlRoutes() {
  static constexpr Route kRoutes[] = {
      {"POST", "/__devcloud/update", Access::Open, withBody<announceUpdate>},
      {"POST", "/__devcloud/faults", Access::Open, withBody<plantFault>},
      {"DELETE", "/__devcloud/faults", Access::Open, clearFaults},
      {"POST", "/__devcloud/hostile", Access::Open, addHostile},
      {"DELETE", "/__devcloud/hostile", Access::Open, dropHostile},
      {"GET", "/__devcloud/received", Access::Open, received},
  };
  return kRoutes;
}

}  // namespace devcloud
