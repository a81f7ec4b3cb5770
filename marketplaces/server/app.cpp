/*
 * Routes every HTTP exchange either to the test-control handlers or to one marketplace handler
 * chosen by path prefix, all sharing one Services object. serve reads the body, picks the branch,
 * turns any exception into a 500, records marketplace calls in the received log, and then either
 * answers or aborts the connection. The control handlers plant and clear faults, read and clear
 * that log, list or add orders, and reset faults, log, tokens and rate windows together.
 */
#include "marketplaces/server/app.h"

#include <chrono>
#include <thread>

#include "json/encode.h"
#include "marketplaces/coupang/coupang_routes.h"
#include "marketplaces/elevenst/elevenst_routes.h"
#include "marketplaces/naver/naver_routes.h"
#include "marketplaces/server/fixtures.h"
#include "marketplaces/server/kst_time.h"
#include "marketplaces/server/query.h"
#include "util/strings.h"

namespace marketplaces {

namespace {

constexpr std::string_view kControlPrefix = "/__marketplaces/";

net::Response jsonAnswer(int status, const json::Ordered& doc) {
  // Every JSON answer ends with a newline and carries the UTF-8 JSON content type.
  net::Response r{status, {}, json::encode(doc) + "\n"};
  r.headers.set("Content-Type", "application/json; charset=utf-8");
  return r;
}

net::Response controlError(int status, std::string_view message) {
  return jsonAnswer(status, json::Ordered{{"error", message}});
}

net::Response done(json::Ordered extra = json::Ordered::object()) {
  json::Ordered doc{{"success", true}};
  // Keys of extra are copied over the base document, so done() gives {"success":true} and
  // done({"lines":3}) adds that count beside it.
  for (auto& [k, v] : extra.items()) doc[k] = v;
  return jsonAnswer(200, doc);
}

bool knownMarketplace(std::string_view m) { return m == kCoupang || m == kNaver || m == kElevenSt; }

// {"marketplace": one of the three or "*", "m_name"?, "kind", "status"?, "delay_ms"?, "count"?}
net::Response plantFault(Services& s, const std::string& body) {
  // Parsing without exceptions yields a discarded value on bad JSON, which fails the object check
  // below and gets a 400.
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return controlError(400, "the body must be a JSON object");
  Fault f;
  f.marketplace = doc.value("marketplace", std::string());
  f.mName = doc.value("m_name", std::string());
  const auto kind = faultKindOf(doc.value("kind", std::string()));
  if (!kind) return controlError(400, "kind must be status, delay, drop, burst429, expired or ip");
  f.kind = *kind;
  // Absent fields default to status 503, no delay and a count of 0, and a count of 0 keeps the
  // fault active until the table is cleared.
  f.status = doc.value("status", 503);
  f.delayMs = doc.value("delay_ms", 0);
  f.count = doc.value("count", 0);
  if (f.marketplace != "*" && !knownMarketplace(f.marketplace)) {
    return controlError(400, "marketplace must be COUPANG, NAVER_SMARTSTORE, 11ST or *");
  }
  if (f.status < 100 || f.status > 599 || f.delayMs < 0 || f.count < 0) return controlError(400, "value out of range");
  s.faults.add(std::move(f));
  return done();
}

net::Response receivedCalls(Services& s) {
  json::Ordered list = json::Ordered::array();
  for (const auto& r : s.received.all()) {
    list.push_back({{"marketplace", r.marketplace}, {"method", r.method}, {"path", r.path}, {"query", r.query}, {"status", r.status}});
  }
  return jsonAnswer(200, json::Ordered{{"calls", list}});
}

net::Response currentOrders(Services& s, const net::Request& req) {
  const auto q = Params::parse(req.rawQuery);
  // A query that does not parse is treated like one without a marketplace.
  const std::string marketplace = q ? q->get("marketplace").value_or("") : "";
  json::Ordered list = json::Ordered::array();
  for (const auto& l : s.store.allLines(marketplace)) {
    list.push_back({{"marketplace", l.marketplace}, {"m_name", l.mName},   {"box_id", l.boxId},
                    {"order_id", l.orderId},         {"line_id", l.lineId}, {"status", l.status},
                    {"qty", l.qty},                  {"cancel_count", l.cancelCount},
                    {"paid_at", kstDateTime(l.paidAt)}});
  }
  return jsonAnswer(200, json::Ordered{{"orders", list}});
}

// {"marketplace", "m_name"?, "count"}: new paid orders now, on that account or on every account of it.
net::Response addOrders(Services& s, const std::string& body) {
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return controlError(400, "the body must be a JSON object");
  const std::string marketplace = doc.value("marketplace", std::string());
  const std::string mName = doc.value("m_name", std::string());
  const int count = doc.value("count", 1);
  if (!knownMarketplace(marketplace)) return controlError(400, "marketplace must be COUPANG, NAVER_SMARTSTORE or 11ST");
  if (count < 1 || count > 10000) return controlError(400, "count must be 1 to 10000");
  std::size_t lines = 0;
  // ordersMu is held across the whole loop, so every matching account gets its new orders before
  // another holder of that mutex can run.
  std::lock_guard lock(s.ordersMu);
  for (const auto& a : s.store.accounts(marketplace)) {
    if (!mName.empty() && a.mName != mName) continue;
    lines += addNewOrders(s.store, a, count, s.nowSeconds(), s.rng).size();
  }
  // lines stays 0 when no account of the marketplace carries the given name, or when the
  // marketplace has no accounts at all.
  if (lines == 0) return controlError(404, "no such account");
  return done(json::Ordered{{"lines", lines}});
}

}  // namespace

std::string accountsJson(const std::vector<Account>& accounts) {
  std::string out = "[\n";
  for (const auto& a : accounts) {
    json::Ordered o{{"marketplace", a.marketplace}, {"m_name", a.mName}};
    if (a.marketplace == kCoupang) {
      o["vendor_id"] = a.vendorId;
      o["access_key"] = a.accessKey;
      o["secret_key"] = a.secretKey;
    } else if (a.marketplace == kNaver) {
      o["client_id"] = a.clientId;
      o["client_secret"] = a.clientSecret;
      // Empty means the token type SELF; the key route takes the member only when there is one.
      if (!a.accountId.empty()) o["account_id"] = a.accountId;
    } else {
      o["api_key"] = a.apiKey;
    }
    // "[\n" alone is two characters, so the first object is written without a leading comma and
    // every later one follows ",\n".
    out += (out.size() > 2 ? ",\n" : "") + o.dump();
  }
  return out + "\n]\n";
}

std::string_view marketplaceOfPath(std::string_view path) {
  // The prefixes are disjoint, so the order of these checks does not change the result; the
  // control prefix matches none of them.
  if (util::startsWith(path, "/v2/")) return kCoupang;
  if (util::startsWith(path, "/external/")) return kNaver;
  if (util::startsWith(path, "/rest/")) return kElevenSt;
  return "";
}

void MarketplacesApp::registerRoutes(net::Router& router) {
  // One handler at "/" lets serve dispatch on the path itself.
  router.handle("/", [this](net::Exchange& ex) { serve(ex); });
}

net::GateConfig MarketplacesApp::gateConfig() {
  net::GateConfig config;
  config.requireLocalHost = false;
  return config;
}

net::Response MarketplacesApp::control(const net::Request& req, const std::string& body) {
  // Only reached for paths starting with kControlPrefix, so the substr is in range:
  // "/__marketplaces/faults" gives "faults".
  const std::string_view what = std::string_view(req.path).substr(kControlPrefix.size());
  const std::string& m = req.method;
  if (what == "faults" && m == "POST") return plantFault(s_, body);
  if (what == "faults" && m == "DELETE") {
    s_.faults.clear();
    return done();
  }
  if (what == "received" && m == "GET") return receivedCalls(s_);
  if (what == "received" && m == "DELETE") {
    s_.received.clear();
    return done();
  }
  if (what == "orders" && m == "GET") return currentOrders(s_, req);
  if (what == "orders" && m == "POST") return addOrders(s_, body);
  if (what == "reset" && m == "POST") {
    // Back to a quiet stand-in: no faults, no log, no tokens, empty call windows. Keys and orders stay.
    s_.faults.clear();
    s_.received.clear();
    s_.tokens.clear();
    s_.rates.clear();
    return done();
  }
  // Any other name, or a known name with another method, falls through to this 404.
  return controlError(404, "no such test-control route");
}

void MarketplacesApp::serve(net::Exchange& ex) {
  const net::Request& req = ex.request();
  std::string body;
  if (req.method != "GET" && req.method != "HEAD") {
    // 4 << 20 caps the body at 4194304 bytes; when readBodyUpTo returns no bytes, the call is
    // answered with 400 before any routing or logging.
    auto read = ex.readBodyUpTo(4 << 20);
    if (!read.bytes) {
      ex.respond(controlError(400, "the body cannot be read"));
      return;
    }
    body = std::move(*read.bytes);
  }
  net::Response resp;
  const std::string_view marketplace = marketplaceOfPath(req.path);
  try {
    // Control paths are checked first and have an empty marketplace, so they never get the added
    // latency and are never recorded in the received log.
    if (util::startsWith(req.path, kControlPrefix)) {
      resp = control(req, body);
    } else if (marketplace.empty()) {
      resp = controlError(404, "not a marketplace path");
    } else {
      // The configured latency is applied only to marketplace calls, before their handler runs.
      if (config_.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(config_.latencyMs));
      resp = marketplace == kCoupang ? serveCoupang(s_, req, body)
             : marketplace == kNaver ? serveNaver(s_, req, body)
                                     : serveElevenSt(s_, req, body);
    }
  } catch (const std::exception& e) {
    // The exception text goes only to the request log; the caller sees a generic 500.
    if (config_.requestLog) config_.requestLog(util::format("fault in %s %s: %s", req.method.c_str(), req.path.c_str(), e.what()));
    resp = controlError(500, "internal error");
  }
  // Recorded after handling, so the logged status is the one answered, including a 500 from an
  // exception; control and unknown paths are not recorded.
  if (!marketplace.empty()) s_.received.add({std::string(marketplace), req.method, req.path, req.rawQuery, resp.status});
  if (config_.requestLog) {
    config_.requestLog(util::format("%s %s %s", req.method.c_str(), req.path.c_str(),
                                    resp.status == kDropConnection ? "dropped" : std::to_string(resp.status).c_str()));
  }
  // kDropConnection is a marker status rather than an HTTP one: the connection is aborted and no
  // response is written.
  if (resp.status == kDropConnection) {
    ex.abort();
    return;
  }
  ex.respond(std::move(resp));
}

}  // namespace marketplaces
