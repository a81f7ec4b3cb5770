/*
 * Serves the seller API paths. serveCoupang parses and verifies the CEA header, finds the account
 * by its access key, and lets s.screen refuse the call through this file's refuse. It then routes
 * by path segments and method to the order-sheet read, the acknowledgement, the invoice upload or
 * the vendor-item writes. Box state lives in s.store: acknowledge moves boxes from ACCEPT to
 * INSTRUCT and uploadInvoices moves them from INSTRUCT to DEPARTURE, so a box must go through
 * these calls in that order. Order sheets are grouped into boxes and paged by a position token.
 */
#include "marketplaces/coupang/coupang_routes.h"

#include <map>
#include <set>
#include <variant>

#include "json/encode.h"
#include "marketplaces/coupang/cea.h"
#include "marketplaces/server/fixtures.h"
#include "marketplaces/server/kst_time.h"
#include "marketplaces/server/query.h"

namespace marketplaces {

namespace {

// Coupang's bodies are not uniform: some carry "code" as a number, some as the text "ERROR".
net::Response answer(int status, const json::Ordered& doc) {
  net::Response r{status, {}, json::encode(doc)};
  r.headers.set("Content-Type", "application/json;charset=UTF-8");
  return r;
}

net::Response error(int status, std::string_view message) {
  return answer(status, json::Ordered{{"code", "ERROR"}, {"message", message}});
}

net::Response badRequest(std::string_view message) { return answer(400, json::Ordered{{"code", 400}, {"message", message}}); }

// Courier codes Coupang takes (LOTTE and LOGEN are not among them: 롯데 is HYUNDAI, 로젠 is KGB).
const std::set<std::string> kCoupangCouriers{"CJGLS", "HANJIN", "HYUNDAI", "KGB",   "EPOST", "KDEXP", "DIRECT",
                                             "CHUNIL", "DAESIN", "ILYANG", "HDEXP", "CVS",   "DONGBU"};

// RateLimited breaks out of the switch to the shared 429 answer, whose warning header states the
// per-second limit, e.g. "throttle=10/s".
net::Response refuse(Refusal kind) {
  switch (kind) {
    case Refusal::Expired:
      return error(401, "Access key is expired.");
    case Refusal::IpNotAllowed:
      return error(403, "Not allowed IP");
    case Refusal::RateLimited:
      break;
  }
  auto r = error(429, "Too Many Requests");
  r.headers.set("X-CAG-Warnings", "throttle=" + std::to_string(kCoupangCallsPerSecond) + "/s");
  return r;
}

// createdAtFrom/To of one version and mode, as [first second, last second] in epoch seconds.
struct Window {
  // Both bounds are inclusive epoch seconds.
  std::int64_t from = 0, to = 0;
};

// In v5 the text must end in "+09:00", and that suffix is stripped before parsing, so
// "yyyy-MM-dd+09:00" is read as "yyyy-MM-dd"; v4 takes the bare form. The minutes flag picks the
// minute parser over the day parser.
std::optional<std::int64_t> readDate(const std::string& text, bool v5, bool minutes) {
  std::string_view t = text;
  constexpr std::string_view offset = "+09:00";
  if (v5) {
    if (!t.ends_with(offset)) return std::nullopt;
    t.remove_suffix(offset.size());
  }
  return minutes ? parseKstMinute(t) : parseKstDate(t);
}

// The window, or the 400 message.
std::variant<Window, std::string> readWindow(const Params& q, bool v5, bool minutes) {
  const auto fromText = q.get("createdAtFrom"), toText = q.get("createdAtTo");
  if (!fromText || !toText) return std::string("createdAtFrom and createdAtTo are required.");
  const auto from = readDate(*fromText, v5, minutes), to = readDate(*toText, v5, minutes);
  if (!from || !to) {
    return std::string(v5 ? (minutes ? "Date format must be yyyy-MM-ddTHH:mm+09:00." : "Date format must be yyyy-MM-dd+09:00.")
                          : (minutes ? "Date format must be yyyy-MM-ddTHH:mm." : "Date format must be yyyy-MM-dd."));
  }
  // Equal bounds are allowed: a window of a single day or a single minute.
  if (*to < *from) return std::string("createdAtTo must not be before createdAtFrom.");
  if (minutes) {
    // Minute windows must fall on one KST date. The +59 covers the seconds of the last minute, so
    // 10:00 to 10:05 spans 10:00:00 through 10:05:59.
    if (kstDate(*from) != kstDate(*to)) return std::string("The search period must be within one day.");
    return Window{*from, *to + 59};
  }
  // Days are counted inclusively. From day D to D+30 gives 30*86400/86400+1 = 31 and passes, while
  // D+31 gives 32 and is refused. The +86399 reaches the last second of the final day.
  if ((*to - *from) / 86400 + 1 > kCoupangMaxDays) return std::string("The search period cannot exceed 31 days.");
  return Window{*from, *to + 86399};
}

// The caller must pass a non-empty group, because box-level fields come from the first line.
// std::stoll throws on ids that are not numeric. productId is the seller product id plus 70000000,
// while sellerProductId keeps the raw value. Shipping is estimated two days after payment, and
// orderedAt is set 40 seconds before paidAt.
json::Ordered boxJson(const std::vector<const OrderLine*>& lines) {
  const OrderLine& h = *lines.front();
  json::Ordered items = json::Ordered::array();
  for (const OrderLine* l : lines) {
    items.push_back({{"vendorItemId", std::stoll(l->lineId)},
                     {"vendorItemName", l->productName + ", " + l->optionName},
                     {"productId", std::stoll(l->productId) + 70000000},
                     {"sellerProductId", std::stoll(l->productId)},
                     {"sellerProductName", l->productName},
                     {"sellerProductItemName", l->optionName},
                     {"firstSellerProductItemName", l->optionName},
                     {"shippingCount", l->qty},
                     {"cancelCount", l->cancelCount},
                     {"holdCountForCancel", 0},
                     {"salesPrice", l->price},
                     {"orderPrice", l->price * l->qty},
                     {"discountPrice", 0},
                     {"externalVendorSkuCode", l->sku},
                     {"estimatedShippingDate", kstDate(l->paidAt + 2 * 86400)},
                     {"plannedShippingDate", ""},
                     {"invoiceNumberUploadDate", ""}});
  }
  return {{"shipmentBoxId", std::stoll(h.boxId)},
          {"orderId", std::stoll(h.orderId)},
          {"orderedAt", kstDateTime(h.paidAt - 40)},
          {"paidAt", kstDateTime(h.paidAt)},
          {"status", h.status},
          {"shippingPrice", 0},
          {"remotePrice", 0},
          {"remoteArea", false},
          {"parcelPrintMessage", h.memo},
          {"splitShipping", false},
          {"ableSplitShipping", false},
          {"orderer", {{"name", h.buyer}, {"email", ""}, {"safeNumber", h.phone}}},
          {"receiver",
           {{"name", h.receiver}, {"safeNumber", h.phone}, {"addr1", h.addr1}, {"addr2", h.addr2}, {"postCode", h.postCode}}},
          {"orderItems", items}};
}

net::Response orderSheets(Services& s, const Account& a, const net::Request& req, bool v5) {
  auto q = Params::parse(req.rawQuery);
  if (!q) return badRequest("The query string is malformed.");
  const auto status = q->get("status");
  static const std::set<std::string> kStatuses{"ACCEPT", "INSTRUCT", "DEPARTURE", "DELIVERING", "FINAL_DELIVERY",
                                               "NONE_TRACKING"};
  // status is one of the six listed values and is passed through to the store as the filter.
  if (!status || !kStatuses.count(*status)) return badRequest("status is required and must be a valid order status.");
  const auto searchType = q->get("searchType");
  if (searchType && *searchType != "timeFrame") return badRequest("searchType must be timeFrame.");
  // searchType is only accepted as "timeFrame", so its presence alone switches to minute windows.
  const bool minutes = searchType.has_value();
  auto window = readWindow(*q, v5, minutes);
  if (auto* message = std::get_if<std::string>(&window)) return badRequest(*message);
  const Window w = std::get<Window>(window);

  int perPage = kCoupangMaxPerPage;
  // In minute mode maxPerPage is ignored. Otherwise it must be a whole decimal number from 1 to
  // 50.
  if (auto text = q->get("maxPerPage"); text && !minutes) {
    char* end = nullptr;
    const long n = std::strtol(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || n < 1 || n > kCoupangMaxPerPage) return badRequest("maxPerPage must be 1 to 50.");
    perPage = static_cast<int>(n);
  }

  // Boxes in payment order; lines keep their box's order.
  const auto lines = s.store.paidLines(kCoupang, a.mName, *status, w.from, w.to);
  std::vector<std::vector<const OrderLine*>> boxes;
  std::map<std::string, std::size_t> boxAt;
  for (const auto& l : lines) {
    // boxAt maps a box id to its index in boxes. The first sighting of a box appends a new group,
    // so boxes follow the order of their first line, and the lines inside a box keep the store's
    // order. The pointers stay valid because lines is not changed afterwards.
    auto [it, fresh] = boxAt.emplace(l.boxId, boxes.size());
    if (fresh) boxes.emplace_back();
    boxes[it->second].push_back(&l);
  }

  // The next page's token is the position of its first box; minute mode answers in one page.
  std::size_t start = 0;
  // A missing or empty token means the first page. A token must lie in 1..boxes.size()-1, because
  // page one never needs a token. With 120 boxes and 50 per page, the pages cover 0-49 with token
  // "50", then 50-99 with token "100", then 100-119 with token "".
  if (auto token = q->get("nextToken"); token && !token->empty()) {
    char* end = nullptr;
    const long long n = std::strtoll(token->c_str(), &end, 10);
    if (*end != '\0' || n < 1 || static_cast<std::size_t>(n) >= boxes.size()) return badRequest("nextToken is invalid.");
    start = static_cast<std::size_t>(n);
  }
  // Minute mode still starts at the token but runs to the last box.
  const std::size_t stop = minutes ? boxes.size() : std::min(boxes.size(), start + static_cast<std::size_t>(perPage));
  json::Ordered data = json::Ordered::array();
  for (std::size_t i = start; i < stop; ++i) data.push_back(boxJson(boxes[i]));
  return answer(200, json::Ordered{{"code", 200},
                                   {"message", "OK"},
                                   {"data", data},
                                   {"nextToken", stop < boxes.size() ? std::to_string(stop) : ""}});
}


// Box-by-box answer of the acknowledgement and invoice calls.
struct BoxResult {
  // A result starts as a success, and every failure replaces all of its fields; retry becomes
  // retryRequired.
  std::string boxId;
  bool succeed = true;
  std::string code = "OK", message = "OK";
  bool retry = false;
};

net::Response boxResults(const std::vector<BoxResult>& results) {
  json::Ordered list = json::Ordered::array();
  std::size_t ok = 0;
  for (const auto& r : results) {
    ok += r.succeed ? 1 : 0;
    list.push_back({{"shipmentBoxId", std::stoll(r.boxId)},
                    {"succeed", r.succeed},
                    {"resultCode", r.code},
                    {"resultMessage", r.message},
                    {"retryRequired", r.retry}});
  }
  // The code is -1 for no results, 0 when all succeed, 99 when none do, and 1 otherwise. For
  // example, three boxes with two successes give 1 and PARTIAL_ERROR. The HTTP status stays 200 in
  // every case.
  const int code = results.empty() ? -1 : ok == results.size() ? 0 : ok == 0 ? 99 : 1;
  const char* text = code == -1 ? "NONE" : code == 0 ? "SUCCESS" : code == 1 ? "PARTIAL_ERROR" : "FAILED";
  return answer(200, json::Ordered{{"code", 200},
                                   {"message", "OK"},
                                   {"data", {{"responseCode", code}, {"responseMessage", text}, {"responseList", list}}}});
}

// The body as a JSON object whose vendorId is the account's; the 400 message otherwise.
std::variant<nlohmann::json, std::string> vendorBody(const Account& a, const std::string& body) {
  // Parsing runs without exceptions, so invalid JSON yields a discarded value, which is not an
  // object and is refused.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::string("The request body must be a JSON object.");
  // A missing vendorId, or one that does not equal the account's, is refused the same way.
  if (!doc.contains("vendorId") || doc["vendorId"] != a.vendorId) return std::string("vendorId does not match.");
  return doc;
}

// A box id as it may come: a JSON number, or its digits as a string.
std::string idText(const nlohmann::json& v) {
  // Any other JSON type gives "", which callers treat as a missing or invalid id.
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_string()) return v.get<std::string>();
  return "";
}

net::Response acknowledge(Services& s, const Account& a, const std::string& body) {
  auto doc = vendorBody(a, body);
  if (auto* message = std::get_if<std::string>(&doc)) return badRequest(*message);
  const auto& ids = std::get<nlohmann::json>(doc)["shipmentBoxIds"];
  if (!ids.is_array() || ids.empty() || ids.size() > kCoupangMaxPerPage) return badRequest("shipmentBoxIds must hold 1 to 50 ids.");
  std::vector<BoxResult> results;
  for (const auto& v : ids) {
    BoxResult r{idText(v)};
    // Only non-empty, all-digit ids pass; one bad id answers 400 for the whole request.
    if (r.boxId.empty() || r.boxId.find_first_not_of("0123456789") != std::string::npos) return badRequest("shipmentBoxIds must be numbers.");
    const auto lines = s.store.linesOfBox(kCoupang, a.mName, r.boxId);
    if (lines.empty()) {
      r = {r.boxId, false, "NOT_FOUND_SHIPMENT_BOX", "발주서를 찾을 수 없습니다.", false};
    } else if (lines.front().status != "ACCEPT") {
      r = {r.boxId, false, "INVALID_STATUS", "결제완료 상태가 아닙니다.", false};
    } else {
      s.store.setStatus(kCoupang, a.mName, r.boxId, "", "INSTRUCT");
    }
    results.push_back(std::move(r));
  }
  return boxResults(results);
}

net::Response uploadInvoices(Services& s, const Account& a, const std::string& body) {
  auto doc = vendorBody(a, body);
  if (auto* message = std::get_if<std::string>(&doc)) return badRequest(*message);
  const auto& dtos = std::get<nlohmann::json>(doc)["orderSheetInvoiceApplyDtos"];
  if (!dtos.is_array() || dtos.empty()) return badRequest("orderSheetInvoiceApplyDtos is required.");
  // The DTOs by box, in the order the boxes first appear.
  std::vector<std::string> order;
  // Repeated shipmentBoxIds are gathered into one group, so each distinct box gets exactly one
  // result.
  std::map<std::string, std::vector<nlohmann::json>> byBox;
  for (const auto& d : dtos) {
    if (!d.is_object()) return badRequest("orderSheetInvoiceApplyDtos must hold objects.");
    const std::string box = idText(d.value("shipmentBoxId", nlohmann::json()));
    if (box.empty()) return badRequest("shipmentBoxId is required.");
    if (!byBox.count(box)) order.push_back(box);
    byBox[box].push_back(d);
  }
  std::vector<BoxResult> results;
  for (const auto& box : order) {
    const auto& items = byBox[box];
    const auto lines = s.store.linesOfBox(kCoupang, a.mName, box);
    // The courier and invoice come from the box's first DTO only; the values in later DTOs are not
    // read.
    const std::string courier = items.front().value("deliveryCompanyCode", "");
    const std::string invoice = items.front().value("invoiceNumber", "");
    std::set<std::string> sent;
    // The set of sent vendorItemIds must equal the set of all line ids in the box. A missing or
    // extra item fails, and a non-id item becomes "".
    for (const auto& d : items) sent.insert(idText(d.value("vendorItemId", nlohmann::json())));
    std::set<std::string> want;
    for (const auto& l : lines) want.insert(l.lineId);
    // This is the receiver text already tied to this courier and invoice pair, if any. An invoice
    // can be reused only for the same name, addr1 and addr2 joined by newlines, so one invoice may
    // cover several boxes going to the same address.
    const auto used = s.store.receiverOfInvoice(kCoupang, courier, invoice);
    const std::string receiver = lines.empty() ? "" : lines.front().receiver + "\n" + lines.front().addr1 + "\n" + lines.front().addr2;
    BoxResult r{box};
    // The checks run in a fixed order, and the first failure decides the result. Only the
    // invoice-format and duplicate-invoice failures are marked as retryable.
    if (lines.empty()) {
      r = {box, false, "NOT_FOUND_SHIPMENT_BOX", "발주서를 찾을 수 없습니다.", false};
    } else if (lines.front().status != "INSTRUCT") {
      r = {box, false, "INVALID_STATUS", "상품준비중 상태가 아닙니다.", false};
    } else if (sent != want) {
      r = {box, false, "NOT_FOUND_VENDOR_ITEM", "묶음배송의 모든 옵션을 함께 보내야 합니다.", false};
    } else if (!kCoupangCouriers.count(courier)) {
      r = {box, false, "INVALID_DELIVERY_COMPANY", "택배사 코드가 올바르지 않습니다.", false};
    } else if (invoice.empty() || (courier != "DIRECT" && invoice.find_first_not_of("0123456789") != std::string::npos)) {
      r = {box, false, "INVALID_INVOICE_NUMBER", "송장번호가 올바르지 않습니다.", true};
    } else if (used && *used != receiver) {
      r = {box, false, "DUPLICATE_INVOICE_NUMBER", "이미 사용된 송장번호입니다.", true};
    } else {
      s.store.setStatus(kCoupang, a.mName, box, "", "DEPARTURE", courier, invoice);
    }
    results.push_back(std::move(r));
  }
  return boxResults(results);
}

// Stock of an option and stopping or resuming its sale: known options of the account only.
net::Response vendorItemWrite(Services& s, const Account& a, const std::string& item, const std::string& what,
                              const std::string& value) {
  // The item must be in the catalogue or appear among the account's own order lines.
  if (!inCatalogue(kCoupang, item) && s.store.linesByLineIds(kCoupang, a.mName, {item}).empty()) return badRequest("옵션ID[" + item + "]를 찾을 수 없습니다.");
  if (what == "quantities") {
    char* end = nullptr;
    const long q = std::strtol(value.c_str(), &end, 10);
    // Quantities from 0 to 99999 are acknowledged; nothing is stored.
    if (value.empty() || *end != '\0' || q < 0 || q > 99999) return badRequest("재고 수량이 올바르지 않습니다.");
    return answer(200, json::Ordered{{"code", "SUCCESS"}, {"message", "재고 변경을 완료했습니다."}});
  }
  if (what == "sales" && (value == "stop" || value == "resume")) {
    return answer(200, json::Ordered{{"code", "SUCCESS"}, {"message", value == "stop" ? "판매 중지 처리되었습니다." : "판매 재개 처리되었습니다."}});
  }
  // Any other action or value, such as sales/pause, answers 404.
  return error(404, "Not Found");
}

}  // namespace

net::Response serveCoupang(Services& s, const net::Request& req, const std::string& body) {
  const auto header = parseCeaHeader(req.headers.get("Authorization"));
  if (!header) return error(401, "HMAC format is invalid.");
  const auto account = s.store.coupangByAccessKey(header->accessKey);
  if (!account) return error(401, "Request is not authorized.");
  // The secret comes from the account found by the header's access key, so the key lookup must
  // come before the signature check.
  switch (checkCea(*header, account->secretKey, req.method, req.rawPath, req.rawQuery, s.nowSeconds())) {
    case CeaCheck::Expired:
      return answer(401, json::Ordered{{"code", 401}, {"message", "Specified signature is expired."}});
    case CeaCheck::BadSignature:
      return error(401, "Invalid signature.");
    case CeaCheck::Ok:
      break;
  }
  // Limits are counted per vendor id. refuse builds the JSON answer for whichever refusal s.screen
  // returns.
  if (auto refusal = s.screen(kCoupang, account->mName, "coupang:" + account->vendorId, kCoupangCallsPerSecond, refuse)) {
    return std::move(*refusal);
  }
  const auto seg = pathSegments(req.rawPath);
  // An empty string in head works as a wildcard for that segment, and only the first head.size()
  // segments are compared.
  auto starts = [&](std::initializer_list<std::string_view> head) {
    if (seg.size() < head.size()) return false;
    std::size_t i = 0;
    for (auto h : head) {
      if (!h.empty() && seg[i] != h) return false;
      ++i;
    }
    return true;
  };
  // /v2/providers/openapi/apis/api/{v4|v5}/vendors/{vendorId}/...
  if (starts({"v2", "providers", "openapi", "apis", "api", "", "vendors", ""}) && seg.size() >= 9) {
    // A vendor id other than the account's answers 404, not 401.
    if (seg[7] != account->vendorId) return error(404, "Invalid vendor ID");
    const std::string& version = seg[5];
    const std::vector<std::string> rest(seg.begin() + 8, seg.end());
    // Order sheets are served on v4 and v5, and any method other than GET gets 405.
    // Acknowledgement and invoice upload exist only on v4 and fall through to 404 on any other
    // version or method.
    if (rest == std::vector<std::string>{"ordersheets"} && (version == "v4" || version == "v5")) {
      if (req.method != "GET") return error(405, "Method Not Allowed");
      return orderSheets(s, *account, req, version == "v5");
    }
    if (rest == std::vector<std::string>{"ordersheets", "acknowledgement"} && version == "v4" &&
        (req.method == "PATCH" || req.method == "PUT")) {
      return acknowledge(s, *account, body);
    }
    if (rest == std::vector<std::string>{"orders", "invoices"} && version == "v4" && req.method == "POST") {
      return uploadInvoices(s, *account, body);
    }
  }
  // /v2/providers/seller_api/apis/api/v1/marketplace/vendor-items/{vendorItemId}/quantities/{q} | sales/{stop|resume}
  if (starts({"v2", "providers", "seller_api", "apis", "api", "v1", "marketplace", "vendor-items"}) && seg.size() == 11 &&
      req.method == "PUT") {
    return vendorItemWrite(s, *account, seg[8], seg[9], seg[10]);
  }
  return error(404, "Not Found");
}

}  // namespace marketplaces
