// The calls the desktop host makes itself, without a credential: mall accounts for the collector,
// the order hand-over, the update check and download, crash reports. The page also reads and
// saves mall accounts here.

#include <map>

#include "devcloud/orders/order_store.h"
#include "devcloud/server/columns.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// The account record with the members and JSON types the collector decodes strictly. The
// marketplace password never leaves the cloud and the API key only as its last characters: the
// list is read without a credential, and no caller of this build uses either.
json::Ordered mallJson(const Row& m) {
  const std::string key = m.text("mapikey");
  json::Ordered j;
  copyColumns(j, m, {"m_name", "scm_name", "mid"});
  j["mpwd"] = "";
  j["mapikey"] = key.empty() ? std::string() : "****" + (key.size() > 4 ? key.substr(key.size() - 4) : std::string());
  copyColumns(j, m,
              {"m_type", asInteger("m_gamount"), "m_state", asInteger("m_ratio"), asInteger("m_stock_type"),
               "sync_status", "sync_method", "error_reason", "action_guide"});
  return j;
}

std::string marketplaceType(std::string_view platform) {
  const std::string p = util::toLower(platform);
  if (p.find("coupang") != std::string::npos || platform.find("쿠팡") != std::string_view::npos) return "COUPANG";
  if (p.find("naver") != std::string::npos || p.find("smartstore") != std::string::npos ||
      platform.find("스마트스토어") != std::string_view::npos) {
    return "NAVER";
  }
  if (p.find("11st") != std::string::npos || platform.find("11번가") != std::string_view::npos) return "11ST";
  return "ETC";
}

// The marketplace an order's account sells on, which with the marketplace's order number names the
// order: the account's type when it is one of the three, else the account itself.
std::string orderMarketplace(Db& db, const std::string& mallName) {
  const auto row = db.queryOne("SELECT m_type FROM malls WHERE m_name = ?", {mallName});
  const std::string type = row ? row->text("m_type") : "";
  return type.empty() || type == "ETC" ? "mall:" + mallName : type;
}

net::Response listMalls(Services& s, Call&) {
  json::Ordered::array_t malls;
  for (const auto& m : s.db.query("SELECT * FROM malls ORDER BY id")) malls.push_back(mallJson(m));
  json::Ordered doc;
  doc["malls"] = malls;
  return jsonAnswer(doc);
}

net::Response saveMall(Services& s, Call&, Fields& f) {
  const std::string name(util::trim(f.text("m_name")));
  const std::string platform(util::trim(f.text("scm_name")));
  const std::string mid(util::trim(f.text("mid")));
  const std::string key(util::trim(f.text("mapikey")));
  const std::int64_t stockType = f.integer("m_stock_type", 1);
  if (!f.ok()) return errorAnswer(400, f.error());
  if (name.empty() || platform.empty() || mid.empty()) return errorAnswer(400, "쇼핑몰명, 플랫폼명, 셀러 ID는 필수입니다.");
  const bool linked = !key.empty();
  Db::Transaction tx(s.db);
  if (s.db.queryOne("SELECT 1 FROM malls WHERE m_name = ?", {name})) {
    // An empty key field means "keep the key on file", as the page never shows the stored key.
    s.db.run("UPDATE malls SET scm_name = ?, mid = ?, m_type = ?, m_stock_type = ?, "
             "mapikey = CASE WHEN ? = '' THEN mapikey ELSE ? END WHERE m_name = ?",
             {platform, mid, marketplaceType(platform), stockType, key, key, name});
    // A new key moves an account off its web session: the list must show it linked by the open
    // interface, or the key looks ignored.
    if (linked) {
      s.db.run("UPDATE malls SET sync_method = 'OPEN_API', sync_status = 'CONNECTED', error_reason = '', "
               "action_guide = '' WHERE m_name = ?",
               {name});
    }
  } else {
    s.db.run("INSERT INTO malls (m_name, scm_name, mid, mapikey, m_type, m_stock_type, sync_status, sync_method, "
             "action_guide) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {name, platform, mid, key, marketplaceType(platform), stockType, linked ? "CONNECTED" : "PENDING",
              linked ? "OPEN_API" : "WEB_SESSION",
              linked ? "" : "OpenAPI 키를 등록하면 세션 인증 없이 자동 연동으로 전환됩니다."});
  }
  auto row = s.db.queryOne("SELECT * FROM malls WHERE m_name = ?", {name});
  tx.commit();
  json::Ordered extra;
  extra["mall"] = mallJson(*row);
  return okAnswer(extra);
}

net::Response receiveOrders(Services& s, Call& call, Fields& f) {
  const std::string bodyMode = f.text("mode");
  auto orders = f.objects("orders");
  std::vector<NewOrder> parsed;
  std::vector<std::string> dispatchOf;  // per order: what the marketplace's dispatch call will need
  for (auto& o : orders) {
    dispatchOf.push_back(o.text("mall_dispatch"));
    NewOrder n;
    n.orderId = o.text("order_id");
    n.mallOrderId = o.text("mall_order_id");
    n.mallName = o.text("mall_name");
    n.buyerName = o.text("buyer_name");
    n.receiverName = o.text("receiver_name");
    n.receiverPhone = o.text("receiver_phone");
    n.receiverAddr = o.text("receiver_addr");
    n.totalAmount = o.number("total_amount");
    n.orderTime = o.text("order_time");
    NewOrderItem item;
    item.productCode = o.text("product_code");
    item.productName = o.text("product_name");
    item.optionName = o.text("option_name");
    item.quantity = o.integer("quantity", 1);
    item.unitPrice = o.number("unit_price");
    n.items.push_back(std::move(item));
    if (n.orderId.empty() && f.ok()) return errorAnswer(400, "\"order_id\"가 없는 주문이 있습니다.");
    parsed.push_back(std::move(n));
  }
  if (!f.ok()) return errorAnswer(400, f.error());
  if (!call.modeHeader.empty() && !bodyMode.empty() && call.modeHeader != bodyMode) {
    return errorAnswer(400, "X-Orbex-Mode 헤더와 본문의 mode가 다릅니다.");
  }
  const std::string mode = (call.modeHeader.empty() ? bodyMode : call.modeHeader) == "PROD" ? "PROD" : "TEST";
  const bool live = mode == "PROD";
  // One transaction for the whole hand-over: a cloud stopped half-way keeps none of it, never an
  // order without its stock taken or without the record of the post that brought it.
  Db::Transaction tx(s.db);
  int inserted = 0;
  json::Ordered::array_t fresh;
  json::Ordered::array_t known;
  std::map<std::string, std::string> marketplaceOf;  // account name -> marketplace, looked up once
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    auto& n = parsed[i];
    if (!dispatchOf[i].empty()) {
      s.db.run("INSERT OR IGNORE INTO order_dispatch (order_id, mall_dispatch) VALUES (?, ?)", {n.orderId, dispatchOf[i]});
    }
    auto [at, firstSeen] = marketplaceOf.try_emplace(n.mallName);
    if (firstSeen) at->second = orderMarketplace(s.db, n.mallName);
    const std::string& mallOrderId = n.mallOrderId.empty() ? n.orderId : n.mallOrderId;
    if (auto stored = s.db.queryOne("SELECT order_id FROM order_keys WHERE marketplace = ? AND mall_order_id = ?",
                                    {at->second, mallOrderId})) {
      // An order a test run collected comes in for real once the PC runs live: it becomes a live
      // order then, and takes its stock, once.
      const auto& item = n.items.front();
      if (live && s.db.run("UPDATE orders SET order_status = 'NEW', mode = 'PROD' WHERE order_id = ? AND mode = 'TEST'",
                           {stored->text("order_id")}) > 0) {
        takeStock(s.db, item.productCode, item.optionName, item.quantity);
        fresh.push_back(n.orderId);
        ++inserted;
        continue;
      }
      known.push_back(n.orderId);
      continue;
    }
    if (n.orderTime.empty()) n.orderTime = wireTime(s.now());
    n.status = live ? "NEW" : "TEST_COLLECTED";
    n.mode = mode;
    n.source = "COLLECTOR";
    // The collector only knows the product code; the order list shows the product's title.
    auto& item = n.items.front();
    if (auto p = s.db.queryOne("SELECT gname FROM products WHERE gid = ?", {item.productCode})) {
      item.productName = p->text("gname");
    }
    if (!insertOrder(s.db, n)) {
      known.push_back(n.orderId);
      continue;
    }
    s.db.run("INSERT INTO order_keys (marketplace, mall_order_id, order_id) VALUES (?, ?, ?)",
             {at->second, mallOrderId, n.orderId});
    fresh.push_back(n.orderId);
    ++inserted;
    if (live) takeStock(s.db, item.productCode, item.optionName, item.quantity);
  }
  const int duplicates = static_cast<int>(parsed.size()) - inserted;
  s.db.run("INSERT INTO order_posts (mode_header, mode, body, inserted, duplicates, received_at) VALUES (?, ?, ?, ?, ?, ?)",
           {call.req.headers.has("X-Orbex-Mode") ? Value(call.modeHeader) : Value(), mode, call.body, inserted,
            duplicates, wireTime(s.now())});
  tx.commit();
  json::Ordered extra;
  extra["mode"] = mode;
  extra["received"] = parsed.size();
  extra["inserted"] = inserted;
  extra["duplicates"] = duplicates;
  extra["new"] = std::move(fresh);
  extra["known"] = std::move(known);
  return okAnswer(extra);
}

net::Response checkUpdate(Services& s, Call&, Fields& f) {
  const std::string current = f.text("current_version");
  if (!f.ok()) return errorAnswer(400, f.error());
  nlohmann::json seen = f.doc();
  seen["received_at"] = wireTime(s.now());
  s.updates.recordCheck(std::move(seen));
  json::Ordered doc;
  if (auto offer = s.updates.current()) {
    doc["latest_version"] = offer->version;
    doc["update_needed"] = compareVersions(offer->version, current) > 0;
    doc["download_url"] = s.config.publicBaseUrl + "/download/Brimvault.exe";
    doc["sha256"] = offer->sha256;
    doc["mandatory"] = offer->mandatory;
    doc["changelog"] = offer->changelog;
  } else {
    doc["latest_version"] = current;
    doc["update_needed"] = false;
    doc["download_url"] = "";
    doc["sha256"] = "";
    doc["mandatory"] = false;
    doc["changelog"] = "";
  }
  return jsonAnswer(doc);
}

net::Response download(Services& s, Call&) {
  auto offer = s.updates.current();
  if (!offer) return errorAnswer(404, "배포 중인 업데이트 파일이 없습니다.");
  net::Response resp;
  resp.headers.set("Content-Type", "application/octet-stream");
  resp.headers.set("Content-Disposition", "attachment; filename=\"Brimvault.exe\"");
  resp.body = offer->file;
  return resp;
}

net::Response receiveTelemetry(Services& s, Call& call, Fields& f) {
  const std::string level = f.text("error_level");
  const std::string category = f.text("error_category");
  const std::string host = f.text("hostname");
  if (!f.ok()) return errorAnswer(400, f.error());
  s.db.run("INSERT INTO telemetry_reports (error_level, error_category, hostname, body, received_at) "
           "VALUES (?, ?, ?, ?, ?)",
           {level, category, host, call.body, wireTime(s.now())});
  return okAnswer();
}

}  // namespace

std::span<const Route> hostRoutes() {
  static constexpr Route kRoutes[] = {
      {"GET", "/api/v1/malls", Access::Open, listMalls},
      {"POST", "/api/v1/malls", Access::Staff, withBody<saveMall>},
      {"POST", "/api/v1/orders", Access::Open, withBody<receiveOrders>},
      {"POST", "/api/v1/update/check", Access::Open, withBody<checkUpdate>},
      {"GET", "/download/Brimvault.exe", Access::Open, download},
      {"POST", "/api/v1/telemetry/report", Access::Open, withBody<receiveTelemetry>},
  };
  return kRoutes;
}

}  // namespace devcloud
