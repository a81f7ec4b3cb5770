// Product and stock operations of the ERP menus: warehouse assignment, bundle deals, channel
// prices, listing templates and the transfer queue, category approval and assortment
// rules.
#include <cctype>
#include <map>

#include "devcloud/products/bulk_edit.h"
#include "devcloud/products/mall_names.h"
#include "devcloud/products/transfer_jobs.h"
#include "devcloud/products/warehouse_rules.h"
#include "devcloud/server/columns.h"
#include "devcloud/server/records.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

// In SELECTED mode the given products get the upper-cased warehouse code. In AUTO_SUFFIX mode each
// unassigned product gets whatever inferWarehouse returns, and an empty result leaves the product
// alone. updated adds up what each UPDATE returns.
net::Response assignWarehouse(Services& s, Call&, Fields& f) {
  const std::string mode = f.text("mode");
  std::string warehouse(util::trim(f.text("warehouse_code")));
  const auto gids = f.textList("gids");
  if (!f.ok()) return errorAnswer(400, f.error());
  // The code is upper-cased only after the field check, so "wh01" is stored as "WH01".
  for (char& c : warehouse) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::int64_t updated = 0;
  Db::Transaction tx(s.db);
  if (mode == "SELECTED") {
    if (warehouse.empty() || gids.empty()) return errorAnswer(400, "삽입할 물류처 코드와 대상 상품을 선택해 주세요.");
    for (const auto& gid : gids) {
      updated += s.db.run("UPDATE products SET warehouse_code = ? WHERE gid = ?", {warehouse, gid});
    }
  } else if (mode == "AUTO_SUFFIX") {
    // Only products without a warehouse on file: a choice made by staff stays.
    for (const auto& p : s.db.query("SELECT gid, gmodel, gbrand FROM products WHERE warehouse_code = ''")) {
      const std::string code = inferWarehouse(p.text("gid"), p.text("gmodel"), p.text("gbrand"));
      if (!code.empty()) updated += s.db.run("UPDATE products SET warehouse_code = ? WHERE gid = ?", {code, p.text("gid")});
    }
  } else {
    // The transaction is opened but never committed on this path, because an unknown mode makes no
    // writes.
    return errorAnswer(400, "알 수 없는 배정 방식입니다: " + mode);
  }
  tx.commit();
  json::Ordered extra;
  extra["updated"] = updated;
  return okAnswer(extra);
}

// Stores the body as a record of `kind` under the text (or number) of member `keyMember`.
net::Response keepRecord(Services& s, Call& call, Fields& f, std::string_view kind, std::string_view keyMember,
                         std::string_view missing) {
  std::string key;
  // A string key is used as given, and a number is taken from its JSON text, so 42 becomes "42".
  // Any other type, or a key that is blank after trimming, gets the 400 with `missing`.
  if (auto it = f.doc().find(keyMember); it != f.doc().end()) {
    key = it->is_string() ? it->get<std::string>() : it->is_number() ? it->dump() : "";
  }
  key = std::string(util::trim(key));
  if (key.empty()) return errorAnswer(400, std::string(missing));
  // The actor comes from "actor", then from "created_by" if that is absent. The whole request body
  // is saved, and the new version number is returned.
  const std::string actor = f.text("actor", f.text("created_by"));
  const auto version = saveRecord(s.db, kind, key, call.body, call.mode(), call.actor(actor), wireTime(s.now()));
  json::Ordered extra;
  extra["version_no"] = version;
  return okAnswer(extra);
}

// A deal whose option names the malls would cut is refused before it is kept.
net::Response saveBundle(Services& s, Call& call, Fields& f) {
  for (auto& item : f.objects("items")) {
    const std::string option(util::trim(item.text("option_text")));
    // The length is measured by optionByteLength against kOptionNameMaxBytes. This happens before
    // the field check, so an over-long option is reported even when other fields are bad.
    if (optionByteLength(option) > kOptionNameMaxBytes) {
      return errorAnswer(422, "옵션명 [" + option + "]이 25바이트를 초과했습니다! 수정 후 저장하세요.");
    }
  }
  if (!f.ok()) return errorAnswer(400, f.error());
  return keepRecord(s, call, f, "bundle", "deal_code", "딜코드(deal_code)가 필요합니다.");
}

net::Response saveUnifiedParam(Services& s, Call& call, Fields& f) {
  return keepRecord(s, call, f, "unified_param", "param_id", "템플릿 번호(param_id)가 필요합니다.");
}

net::Response saveAssortRule(Services& s, Call& call, Fields& f) {
  return keepRecord(s, call, f, "assort_rule", "rule_id", "기준 번호(rule_id)가 필요합니다.");
}

net::Response channelPrices(Services& s, Call& call, Fields& f) {
  struct Line {
    std::string gid, mall;
    std::int64_t price;
  };
  std::vector<Line> lines;
  for (auto& r : f.objects("rows")) {
    // A line with no mall_name counts as "ALL".
    lines.push_back({std::string(util::trim(r.text("gid"))), std::string(util::trim(r.text("mall_name", "ALL"))),
                     r.integer("price")});
  }
  const std::string actor = call.actor(f.text("actor"));
  if (!f.ok()) return errorAnswer(400, f.error());
  // A mall name nobody knows is a typo, not a new channel: the whole edit is refused with the line.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    // An empty mall or "ALL" means every channel and skips the lookup. Any other name must be a
    // mall the database knows.
    if (l.mall.empty() || l.mall == "ALL" || isKnownMall(s.db, l.mall)) continue;
    json::Ordered doc;
    doc["error"] = util::format("알 수 없는 쇼핑몰명입니다: %s (%zu번째 행: %s, %s, %lld)", l.mall.c_str(), i + 1, l.gid.c_str(),
                                l.mall.c_str(), static_cast<long long>(l.price));
    // The row index counts from 0, while the message counts lines from 1.
    doc["row_index"] = i;
    json::Ordered row;
    row["gid"] = l.gid;
    row["mall_name"] = l.mall;
    row["price"] = l.price;
    doc["row"] = row;
    return jsonAnswer(doc, 422);
  }
  const std::string now = wireTime(s.now());
  std::int64_t updated = 0;
  json::Ordered::array_t missing;
  std::map<std::string, std::int64_t> perMall;
  std::vector<std::string> mallOrder;
  Db::Transaction tx(s.db);
  for (const auto& l : lines) {
    // Lines with no product code or a price of zero or less are dropped without notice. They are
    // neither counted nor listed as not found.
    if (l.gid.empty() || l.price <= 0) continue;
    if (!s.db.queryOne("SELECT 1 FROM products WHERE gid = ?", {l.gid})) {
      missing.push_back(l.gid);
      continue;
    }
    if (l.mall.empty() || l.mall == "ALL") {
      // Every channel at once: the house selling price and each channel's price.
      s.db.run("UPDATE products SET price_selling = ? WHERE gid = ?", {l.price, l.gid});
      // Only channel price rows that already exist for the product are changed. No row is added
      // for a mall that has none yet.
      s.db.run("UPDATE channel_prices SET price = ?, updated_at = ? WHERE gid = ?", {l.price, now, l.gid});
    } else {
      // A single mall gets an insert-or-replace keyed on the product code and mall name.
      s.db.run("INSERT INTO channel_prices (gid, mall_name, price, updated_at) VALUES (?, ?, ?, ?) "
               "ON CONFLICT(gid, mall_name) DO UPDATE SET price = excluded.price, updated_at = excluded.updated_at",
               {l.gid, l.mall, l.price, now});
    }
    const std::string mall = l.mall.empty() || l.mall == "ALL" ? "전 쇼핑몰 일괄" : l.mall;
    // Example: lines for X, ALL and X give X = 2 and the all-malls label = 1, in that order. Jobs
    // are queued in the order each mall first appears.
    if (perMall[mall]++ == 0) mallOrder.push_back(mall);
    ++updated;
  }
  // The new prices still have to reach the malls: one transfer job per mall.
  json::Ordered::array_t ids;
  for (const auto& mall : mallOrder) {
    ids.push_back(queueJob(s, {"PRICE_EDIT", mall, perMall[mall], "OPEN_API", actor,
                               util::format("판매가 %lld건 전송 완료", static_cast<long long>(perMall[mall])), ""}));
  }
  tx.commit();
  json::Ordered extra;
  extra["updated"] = updated;
  extra["not_found"] = missing;
  extra["job_ids"] = ids;
  return okAnswer(extra);
}

// Web-session malls need a person at the keyboard; the two named ones switch to the open
// interface once a key is registered.
std::string authChannelOf(Services& s, const std::string& mall) {
  // The "LF" test runs first, so a name that contains both "LF" and "CJ" is still treated as web
  // session.
  if (mall.find("LF") != std::string::npos) return "WEB_SESSION";
  if (mall.find("CJ") != std::string::npos || mall.find("하프클럽") != std::string::npos) {
    // The answer is OPEN_API when an OPEN_API mall's m_name or scm_name contains this name, and
    // OPEN_API_READY when none does.
    auto linked = s.db.queryOne("SELECT 1 FROM malls WHERE sync_method = 'OPEN_API' AND (m_name LIKE ?1 ESCAPE '\\' "
                                "OR scm_name LIKE ?1 ESCAPE '\\')",
                                {likeContaining(mall)});
    return linked ? "OPEN_API" : "OPEN_API_READY";
  }
  return "OPEN_API";
}

net::Response queueTransfer(Services& s, Call& call, Fields& f) {
  const std::string type = f.text("job_type", "REG_GOODS");
  const auto malls = f.textList("malls");
  const bool hasGids = f.has("gids");
  const auto gids = f.textList("gids");
  auto count = f.integer("item_count");
  const std::string actor = call.actor(f.text("actor"));
  std::string templateName;
  // A template is read only when it is an object. Any other value is ignored.
  if (auto it = f.doc().find("template"); it != f.doc().end() && it->is_object()) {
    templateName = Fields(*it).text("template_name");
  }
  std::map<std::string, double> discounts;
  // An absent or null discounts member means no discounts. Otherwise every value must be a number
  // from 0 to 100, or the request is refused.
  if (auto it = f.doc().find("discounts"); it != f.doc().end() && !it->is_null()) {
    if (!it->is_object()) return errorAnswer(400, "discounts는 쇼핑몰별 할인율(%) 객체여야 합니다.");
    for (const auto& [mall, pct] : it->items()) {
      if (!pct.is_number() || pct.get<double>() < 0 || pct.get<double>() > 100) {
        return errorAnswer(400, "할인율은 0에서 100 사이의 숫자여야 합니다: " + mall);
      }
      discounts[mall] = pct.get<double>();
    }
  }
  if (!f.ok()) return errorAnswer(400, f.error());
  if (malls.empty()) return errorAnswer(400, "등록할 쇼핑몰을 1개 이상 선택하세요.");
  // A non-empty gids list overrides item_count. Example: three codes with item_count 10 give jobs
  // of 3 items.
  if (hasGids && !gids.empty()) count = static_cast<std::int64_t>(gids.size());
  std::vector<std::string> unknown;
  // Unknown codes do not block the request. Their count and list go into every job's failure text.
  for (const auto& gid : gids) {
    if (!s.db.queryOne("SELECT 1 FROM products WHERE gid = ?", {gid})) unknown.push_back(gid);
  }
  json::Ordered::array_t ids;
  Db::Transaction tx(s.db);
  for (const auto& mall : malls) {
    std::string done = util::format("상품 %lld건 전송 완료 (채널별 독립 큐, 타 몰 블로킹 없음)", static_cast<long long>(count));
    // For STOCK_RECALC the item-count message is replaced entirely, and the discount and template
    // notes are still appended after it.
    if (type == "STOCK_RECALC") done = "딜코드 배분율 기준 재고 재계산 및 동기화 완료";
    // A discount is noted only when it is above zero, printed with %g, so 12.5 reads "12.5%".
    if (auto d = discounts.find(mall); d != discounts.end() && d->second > 0) {
      done += util::format(" · 할인율 %g%%", d->second);
    }
    if (!templateName.empty()) done += " · 파라메타 [" + templateName + "]";
    const std::string failure =
        unknown.empty() ? "" : "원장에 없는 자체상품코드 " + std::to_string(unknown.size()) + "건: " + util::join(unknown, ", ");
    // One job is queued per selected mall, in request order, each with its own auth channel.
    ids.push_back(queueJob(s, {type, mall, count, authChannelOf(s, mall), actor, done, failure}));
  }
  tx.commit();
  json::Ordered extra;
  extra["job_ids"] = ids;
  return okAnswer(extra);
}

net::Response listTransferJobs(Services& s, Call&) {
  // Jobs are advanced before the listing, so the statuses shown are current. The listing holds at
  // most the 200 newest jobs by job_id.
  advanceJobs(s);
  json::Ordered::array_t jobs;
  for (const auto& j : s.db.query("SELECT * FROM jobs ORDER BY job_id DESC LIMIT 200")) {
    json::Ordered o;
    copyColumns(o, j,
                {asInteger("job_id"), "job_type", "mall_name", asInteger("item_count"), "auth_channel", "status",
                 "message", "created_by", "created_at"});
    jobs.push_back(std::move(o));
  }
  json::Ordered doc;
  doc["jobs"] = jobs;
  return jsonAnswer(doc);
}

net::Response approveCategories(Services& s, Call&, Fields& f) {
  const std::string action = f.text("action");
  std::vector<std::pair<std::string, std::string>> items;
  for (auto& it : f.objects("items")) {
    items.emplace_back(it.text("gid"), std::string(util::trim(it.text("category_code"))));
  }
  if (!f.ok()) return errorAnswer(400, f.error());
  // APPROVE is the only action accepted. Items with a blank category code are skipped, and the
  // product code is used untrimmed.
  if (action != "APPROVE") return errorAnswer(400, "알 수 없는 분류 작업입니다: " + action);
  std::int64_t updated = 0;
  Db::Transaction tx(s.db);
  for (const auto& [gid, code] : items) {
    if (!code.empty()) updated += s.db.run("UPDATE products SET category_code = ? WHERE gid = ?", {code, gid});
  }
  tx.commit();
  json::Ordered extra;
  extra["updated"] = updated;
  return okAnswer(extra);
}

}  // namespace

std::span<const Route> erpProductRoutes() {
  // The static array outlives every call, so the span that is returned stays valid. The
  // transfer-queue listing is the only open route, and it is also the only one that takes no body.
  static constexpr Route kRoutes[] = {
      {"POST", "/api/v1/erp/products/warehouse-assign", Access::Staff, withBody<assignWarehouse>},
      {"POST", "/api/v1/erp/products/bundles", Access::Staff, withBody<saveBundle>},
      {"POST", "/api/v1/erp/products/bulk-channel-price", Access::Staff, withBody<channelPrices>},
      {"POST", "/api/v1/erp/products/unified-params", Access::Staff, withBody<saveUnifiedParam>},
      {"GET", "/api/v1/erp/products/transfer-queue", Access::Open, listTransferJobs},
      {"POST", "/api/v1/erp/products/transfer-queue", Access::Staff, withBody<queueTransfer>},
      {"POST", "/api/v1/erp/products/bulk-edit", Access::Staff, withBody<bulkEditProducts>},
      {"POST", "/api/v1/erp/products/ai-classify", Access::Staff, withBody<approveCategories>},
      {"POST", "/api/v1/erp/stock/assort-rules", Access::Staff, withBody<saveAssortRule>},
  };
  return kRoutes;
}

}  // namespace devcloud
