/*
 * Handles the bulk picture and price edit in two passes. The first pass checks every row and stops
 * at the first bad one, before any database access. The second pass runs inside one transaction:
 * it looks up each product and rewrites only the fields whose new value differs. For each rewrite
 * it adds a change entry built by the change lambda. If at least one product changed, one
 * GOODS_EDIT transfer job is queued for all malls, and the transaction is committed afterwards.
 */
#include "devcloud/products/bulk_edit.h"

#include "devcloud/products/transfer_jobs.h"
#include "devcloud/server/columns.h"
#include "util/strings.h"

namespace devcloud {

namespace {

struct EditRow {
  std::string gid, thumbnail, detailImage;
  std::int64_t price = 0;
};

bool webAddress(const std::string& url) {
  const auto lower = util::toLower(url);
  return util::startsWith(lower, "https://") || util::startsWith(lower, "http://");
}

// Each character is checked once, so the '&' of an inserted entity is never escaped a second time.
std::string attrEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string won(std::int64_t v) {
  const std::string digits = std::to_string(v < 0 ? -v : v);
  std::string text = v < 0 ? "-₩" : "₩";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in before each digit that leaves a multiple of three digits to its right.
    // Example: -1234567 gives digits "1234567", commas before index 1 and index 4, and the result
    // "-₩1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace

net::Response bulkEditProducts(Services& s, Call& call, Fields& f) {
  std::vector<EditRow> rows;
  for (auto& r : f.objects("rows")) {
    rows.push_back({std::string(util::trim(r.text("gid"))), std::string(util::trim(r.text("thumbnail_url"))),
                    std::string(util::trim(r.text("detail_image_url"))), r.integer("price_selling")});
  }
  const std::string actor = call.actor(f.text("actor"));
  // The field errors from every row and from actor are checked only once, here, after all fields
  // have been read.
  if (!f.ok()) return errorAnswer(400, f.error());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    std::string problem;
    if (r.gid.empty()) problem = "자체상품코드가 없습니다";
    if (!r.thumbnail.empty() && !webAddress(r.thumbnail)) problem = "썸네일 주소는 http(s) 주소여야 합니다";
    if (!r.detailImage.empty() && !webAddress(r.detailImage)) problem = "상세이미지 주소는 http(s) 주소여야 합니다";
    // When a row fails several checks, its message names the last one that failed, so a negative
    // price hides a bad address.
    if (r.price < 0) problem = "판매가는 0 이상이어야 합니다";
    if (problem.empty()) continue;
    json::Ordered doc;
    doc["error"] = util::format("%zu번째 행: %s (%s)", i + 1, problem.c_str(), r.gid.c_str());
    // row_index counts from 0, while the message counts rows from 1.
    doc["row_index"] = i;
    return jsonAnswer(doc, 422);
  }
  json::Ordered::array_t changes;
  json::Ordered::array_t missing;
  std::int64_t products = 0;
  auto change = [&](const Row& p, const char* field, const std::string& oldValue, const std::string& newValue) {
    json::Ordered c;
    copyColumns(c, p, {"gid", "gname", "gbrand"});
    c["changed_field"] = field;
    c["old_value"] = oldValue;
    c["new_value"] = newValue;
    changes.push_back(std::move(c));
  };
  Db::Transaction tx(s.db);
  for (const auto& r : rows) {
    auto p = s.db.queryOne("SELECT gid, gname, gbrand, photo_path, desc_html, price_selling FROM products WHERE gid = ?", {r.gid});
    if (!p) {
      // An unknown product code does not fail the edit. The code is listed under not_found and the
      // next row is processed.
      missing.push_back(r.gid);
      continue;
    }
    // Comparing the size of changes against this mark counts a product once, even when all three
    // of its fields change.
    const std::size_t before = changes.size();
    // The stored path is compared in the form withImageHost gives it, so re-sending the current
    // address writes nothing.
    const std::string oldThumb = s.withImageHost(p->text("photo_path"));
    if (!r.thumbnail.empty() && r.thumbnail != oldThumb) {
      s.db.run("UPDATE products SET photo_path = ? WHERE gid = ?", {r.thumbnail, r.gid});
      change(*p, "대표썸네일", oldThumb, r.thumbnail);
    }
    if (!r.detailImage.empty()) {
      // The whole detail description is replaced by a single img tag. The change entry therefore
      // has an empty old value.
      const std::string html = "<img src=\"" + attrEscaped(r.detailImage) + "\">";
      if (html != p->text("desc_html")) {
        s.db.run("UPDATE products SET desc_html = ? WHERE gid = ?", {html, r.gid});
        change(*p, "상세이미지", "", r.detailImage);
      }
    }
    // A price of 0 passed validation but means "leave as is", so a selling price can never be set
    // to 0 here.
    if (r.price > 0 && r.price != p->integer("price_selling")) {
      s.db.run("UPDATE products SET price_selling = ? WHERE gid = ?", {r.price, r.gid});
      change(*p, "판매가", won(p->integer("price_selling")), won(r.price));
    }
    if (changes.size() > before) ++products;
  }
  json::Ordered::array_t ids;
  if (products > 0) {
    // The job's item count is the number of changed products, not the number of changed fields.
    ids.push_back(queueJob(s, {"GOODS_EDIT", "전 쇼핑몰 일괄", products, "OPEN_API", actor,
                               util::format("상품 이미지/가격 %lld건 전송 완료", static_cast<long long>(products)), ""}));
  }
  tx.commit();
  json::Ordered extra;
  extra["updated"] = products;
  extra["changes"] = changes;
  extra["not_found"] = missing;
  extra["job_ids"] = ids;
  return okAnswer(extra);
}

}  // namespace devcloud
