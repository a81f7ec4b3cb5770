#include "marketplaces/coupang/coupang_routes.h"

#include <map>
#include <set>
#include <variant>

#include "json/encode.h"
#include "marketplaces/coupang/cea.h"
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
  std::int64_t from = 0, to = 0;
};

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
  if (*to < *from) return std::string("createdAtTo must not be before createdAtFrom.");
  if (minutes) {
    if (kstDate(*from) != kstDate(*to)) return std::string("The search period must be within one day.");
    return Window{*from, *to + 59};
  }
  if ((*to - *from) / 86400 + 1 > kCoupangMaxDays) return std::string("The search period cannot exceed 31 days.");
  return Window{*from, *to + 86399};
}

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
  if (!status || !kStatuses.count(*status)) return badRequest("status is required and must be a valid order status.");
  const auto searchType = q->get("searchType");
  if (searchType && *searchType != "timeFrame") return badRequest("searchType must be timeFrame.");
  const bool minutes = searchType.has_value();
  auto window = readWindow(*q, v5, minutes);
  if (auto* message = std::get_if<std::string>(&window)) return badRequest(*message);
  const Window w = std::get<Window>(window);

  int perPage = kCoupangMaxPerPage;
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
    auto [it, fresh] = boxAt.emplace(l.boxId, boxes.size());
    if (fresh) boxes.emplace_back();
    boxes[it->second].push_back(&l);
  }

  // The next page's token is the position of its first box; minute mode answers in one page.
  std::size_t start = 0;
  if (auto token = q->get("nextToken"); token && !token->empty()) {
    char* end = nullptr;
    const long long n = std::strtoll(token->c_str(), &end, 10);
    if (*end != '\0' || n < 1 || static_cast<std::size_t>(n) >= boxes.size()) return badRequest("nextToken is invalid.");
    start = static_cast<std::size_t>(n);
  }
  const std::size_t stop = minutes ? boxes.size() : std::min(boxes.size(), start + static_cast<std::size_t>(perPage));
  json::Ordered data = json::Ordered::array();
  for (std::size_t i = start; i < stop; ++i) data.push_back(boxJson(boxes[i]));
  return answer(200, json::Ordered{{"code", 200},
                                   {"message", "OK"},
                                   {"data", data},
                                   {"nextToken", stop < boxes.size() ? std::to_string(stop) : ""}});
}

}  // namespace

net::Response serveCoupang(Services& s, const net::Request& req, const std::string& body) {
  const auto header = parseCeaHeader(req.headers.get("Authorization"));
  if (!header) return error(401, "HMAC format is invalid.");
  const auto account = s.store.coupangByAccessKey(header->accessKey);
  if (!account) return error(401, "Request is not authorized.");
  switch (checkCea(*header, account->secretKey, req.method, req.rawPath, req.rawQuery, s.nowSeconds())) {
    case CeaCheck::Expired:
      return answer(401, json::Ordered{{"code", 401}, {"message", "Specified signature is expired."}});
    case CeaCheck::BadSignature:
      return error(401, "Invalid signature.");
    case CeaCheck::Ok:
      break;
  }
  if (auto refusal = s.screen(kCoupang, account->mName, "coupang:" + account->vendorId, kCoupangCallsPerSecond, refuse)) {
    return std::move(*refusal);
  }
  // /v2/providers/openapi/apis/api/{v4|v5}/vendors/{vendorId}/ordersheets
  const auto seg = pathSegments(req.rawPath);
  if (seg.size() == 9 && seg[0] == "v2" && seg[1] == "providers" && seg[2] == "openapi" && seg[3] == "apis" &&
      seg[4] == "api" && (seg[5] == "v4" || seg[5] == "v5") && seg[6] == "vendors" && seg[8] == "ordersheets") {
    if (seg[7] != account->vendorId) return error(404, "Invalid vendor ID");
    if (req.method != "GET") return error(405, "Method Not Allowed");
    return orderSheets(s, *account, req, seg[5] == "v5");
  }
  (void)body;
  return error(404, "Not Found");
}

}  // namespace marketplaces
