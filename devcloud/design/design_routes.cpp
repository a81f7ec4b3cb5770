// The design team's records: the chosen thumbnail, image change requests and deal promotion URLs.
#include "devcloud/auth/passwords.h"
#include "devcloud/server/records.h"
#include "devcloud/server/routes.h"
#include "util/strings.h"

namespace devcloud {

namespace {

net::Response chooseThumbnail(Services& s, Call& call, Fields& f) {
  const std::string gid(util::trim(f.text("gid")));
  std::string url(util::trim(f.text("selected_url")));
  const std::string actor = call.actor(f.text("actor"));
  if (!f.ok()) return errorAnswer(400, f.error());
  if (gid.empty() || url.empty()) return errorAnswer(400, "상품코드와 선택한 이미지 주소가 필요합니다.");
  // Pictures of our own image host are stored without the host, so they survive a port change.
  const std::string& ownHost = s.config.publicBaseUrl;
  // A URL that begins with publicBaseUrl keeps only the rest, prefixed with {{IMG}}; any other URL
  // is stored as given.
  if (util::startsWith(url, ownHost)) url = "{{IMG}}" + url.substr(ownHost.size());
  // run returns the count of changed rows; zero means no product has that gid, and then no record
  // is saved.
  if (s.db.run("UPDATE products SET photo_path = ? WHERE gid = ?", {url, gid}) == 0) {
    return errorAnswer(404, "해당 상품코드를 찾을 수 없습니다.");
  }
  saveRecord(s.db, "thumbnail", gid, call.body, call.mode(), actor, wireTime(s.now()));
  return okAnswer();
}

net::Response designRequest(Services& s, Call& call, Fields& f) {
  const std::string gid(util::trim(f.text("gid")));
  const std::string detail(util::trim(f.text("req_detail")));
  const std::string actor = f.text("requested_by");
  if (!f.ok()) return errorAnswer(400, f.error());
  if (gid.empty() || detail.empty()) return errorAnswer(400, "품번과 요청 상세 내용을 입력해 주세요.");
  auto id = f.doc().find("req_id");
  // A string req_id is used as is, and any other JSON value by its dump text, so 42 becomes "42".
  // An absent or null id gets a random 12-character hex key.
  const std::string key =
      id != f.doc().end() && !id->is_null() ? (id->is_string() ? id->get<std::string>() : id->dump()) : randomHex(6);
  saveRecord(s.db, "design_request", key, call.body, call.mode(), call.actor(actor), wireTime(s.now()));
  return okAnswer();
}

// A new picture for a deal puts the deal's other active pictures into the 30-day bin.
net::Response dealUrl(Services& s, Call& call, Fields& f) {
  const std::string deal(util::trim(f.text("deal_code")));
  const std::string mallName(util::trim(f.text("mall_name")));
  const std::string url(util::trim(f.text("image_url")));
  if (!f.ok()) return errorAnswer(400, f.error());
  if (deal.empty() || url.empty()) return errorAnswer(400, "딜코드와 새 프로모션 이미지 URL을 입력해 주세요.");
  const std::string now = wireTime(s.now());
  // The bin date is 30 days (2,592,000 seconds) after now.
  const std::string expiry = wireDate(s.now() + 30 * 24 * 3600);
  int expired = 0;
  // One transaction covers moving older pictures to the bin and saving the new one, so both land
  // together.
  Db::Transaction tx(s.db);
  for (const auto& r : s.db.query("SELECT record_key, body, mode, actor FROM records WHERE kind = 'deal_url' AND "
                                  "record_key LIKE ? ESCAPE '\\'",
                                  {likeEscape(deal) + "|%"})) {
    auto body = nlohmann::json::parse(r.text("body"), nullptr, false);
    // Skips unparseable bodies, pictures no longer ACTIVE, and the very URL being posted again,
    // which saveRecord below writes anew.
    if (!body.is_object() || body.value("status", "") != "ACTIVE" || body.value("image_url", "") == url) continue;
    body["status"] = "EXPIRING_TRASH";
    body["expire_at"] = expiry;
    s.db.run("UPDATE records SET body = ?, updated_at = ? WHERE kind = 'deal_url' AND record_key = ?",
             {body.dump(), now, r.text("record_key")});
    ++expired;
  }
  nlohmann::json record{{"deal_code", deal}, {"mall_name", mallName}, {"image_url", url}, {"status", "ACTIVE"},
                        {"expire_at", "-"}, {"created_at", now}};
  // Keying by deal and URL gives each picture of a deal its own record.
  saveRecord(s.db, "deal_url", deal + "|" + url, record.dump(), call.mode(), call.actor(), now);
  tx.commit();
  json::Ordered extra;
  // Counts only the pictures moved to the bin by this call.
  extra["expired"] = expired;
  return okAnswer(extra);
}

}  // namespace

std::span<const Route> designRoutes() {
  static constexpr Route kRoutes[] = {
      {"POST", "/api/v1/erp/design/thumbnails", Access::Staff, withBody<chooseThumbnail>},
      {"POST", "/api/v1/erp/design/requests", Access::Staff, withBody<designRequest>},
      {"POST", "/api/v1/erp/design/deal-urls", Access::Staff, withBody<dealUrl>},
  };
  return kRoutes;
}

}  // namespace devcloud
