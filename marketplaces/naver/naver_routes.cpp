/*
 * Serves the seller API under /external/ on top of the shared Services. serveNaver sends the token
 * POST to issueToken, which checks client_id, grant type, timestamp skew and a signature compared
 * in constant time before s.tokens issues a bearer token. Every other call maps that token back to
 * a client id and account, passes s.screen, and is routed by exact path and method to the status
 * listing, query, dispatch, confirm or option-stock handler. Order state lives in s.store:
 * confirming writes PLACED, which answers show as PAYED with placeOrderStatus OK, and dispatching
 * writes DELIVERING. All errors share one JSON shape carrying a timestamp and a random trace id.
 */
#include "marketplaces/naver/naver_routes.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <tuple>
#include <variant>

#include "json/encode.h"
#include "marketplaces/naver/naver_sign.h"
#include "marketplaces/server/fixtures.h"
#include "marketplaces/server/kst_time.h"
#include "marketplaces/server/query.h"

namespace marketplaces {

namespace {

// Shared prefix of the four order calls; serveNaver compares the whole path built from it and the
// call name, never just the prefix.
constexpr std::string_view kApiPrefix = "/external/v1/pay-order/seller/product-orders/";

// The time an answer carries: the wall clock, as the gateway's own.
std::string answerTime() {
  // Milliseconds since the epoch from the system clock, written in KST by kstIsoMillis.
  return kstIsoMillis(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Every Naver error carries when and a trace id, and 400s the inputs at fault.
net::Response error(int status, std::string_view code, std::string_view message, std::vector<std::string> invalid = {}) {
  // The trace id is 32 fresh random hex characters per error and is not stored anywhere in this
  // code.
  json::Ordered doc{
      {"code", code}, {"message", message}, {"timestamp", answerTime()}, {"traceId", randomText("0123456789abcdef", 32)}};
  if (!invalid.empty()) {
    json::Ordered inputs = json::Ordered::array();
    // Each named input repeats the top-level message as its own.
    for (const auto& name : invalid) inputs.push_back({{"name", name}, {"type", "Invalid"}, {"message", message}});
    doc["invalidInputs"] = inputs;
  }
  net::Response r{status, {}, json::encode(doc)};
  r.headers.set("Content-Type", "application/json;charset=UTF-8");
  return r;
}

net::Response ok(const json::Ordered& doc) {
  net::Response r{200, {}, json::encode(doc)};
  r.headers.set("Content-Type", "application/json;charset=UTF-8");
  return r;
}

// The body's list `member` of 1 to `most` entries, or the 400 answer that refuses the body.
std::variant<nlohmann::json, net::Response> listIn(const std::string& body, const std::string& member, std::size_t most) {
  // With exceptions off, malformed JSON parses to a discarded value, which fails is_object and
  // gets the same 400 as a missing member.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object() || !doc.contains(member) || !doc[member].is_array()) {
    return error(400, "BadRequest", member + "가 필요합니다.", {member});
  }
  // Empty and oversized lists are both refused: with most = 30, a 31-entry list is a 400 naming
  // the member.
  if (doc[member].empty() || doc[member].size() > most) {
    return error(400, "BadRequest", member + "는 1~" + std::to_string(most) + "개여야 합니다.", {member});
  }
  // Moves the array out of the local document, so the caller owns the list without a copy.
  return std::move(doc[member]);
}

net::Response refuse(Refusal kind) {
  switch (kind) {
    case Refusal::Expired:
      return error(401, "GW.APP_EXPIRED", "애플리케이션 인증 정보가 만료되었습니다.");
    case Refusal::IpNotAllowed:
      return error(403, "GW.IP_NOT_ALLOWED", "허용되지 않은 IP입니다.");
    case Refusal::RateLimited:
      break;
  }
  // RateLimited leaves the switch and lands here, as would any value not handled above.
  return error(429, "GW.RATE_LIMIT", "요청이 많아 처리할 수 없습니다.");
}

constexpr std::string_view kNotAllowed = "요청을 보낼 권한이 없습니다.";

net::Response issueToken(Services& s, const std::string& body) {
  auto form = Params::parse(body);
  if (!form) return error(400, "BadRequest", "요청 본문을 읽을 수 없습니다.");
  // A missing grant_type compares unequal as well, so it is refused the same way.
  if (form->get("grant_type") != "client_credentials") {
    return error(400, "BadRequest", "grant_type이 올바르지 않습니다.", {"grant_type"});
  }
  // The account must be found before screening, because the screen key and limits are per client
  // id.
  const auto account = s.store.naverByClientId(form->get("client_id").value_or(""));
  if (!account) return error(401, "GW.AUTHN", kNotAllowed);
  if (auto refusal = s.screen(kNaver, account->mName, "naver:" + account->clientId, kNaverCallsPerSecond, refuse)) {
    return std::move(*refusal);
  }
  const std::string type = form->get("type").value_or("");
  // SELLER needs a non-empty account_id; for SELF any account_id is passed on to the token
  // unchecked.
  if (type != "SELF" && type != "SELLER") return error(400, "BadRequest", "type이 올바르지 않습니다.", {"type"});
  const std::string accountId = form->get("account_id").value_or("");
  if (type == "SELLER" && accountId.empty()) {
    return error(400, "BadRequest", "account_id가 필요합니다.", {"account_id"});
  }
  const std::string timestamp = form->get("timestamp").value_or("");
  char* end = nullptr;
  // strtoll alone would take leading spaces or a sign, so the digits-only test rules those out; a
  // value further than kNaverTimestampSkewMs from nowMs in either direction is refused as well.
  const long long ms = std::strtoll(timestamp.c_str(), &end, 10);
  if (timestamp.empty() || *end != '\0' || timestamp.find_first_not_of("0123456789") != std::string::npos ||
      std::llabs(ms - s.nowMs()) > kNaverTimestampSkewMs) {
    return error(400, "BadRequest", "timestamp가 유효하지 않습니다.", {"timestamp"});
  }
  // The expected signature is rebuilt from the stored secret; an empty result is refused so it can
  // never match an empty client_secret_sign.
  const std::string want = naverSecretSign(account->clientId, timestamp, account->clientSecret);
  const std::string sign = form->get("client_secret_sign").value_or("");
  // Lengths are compared first because CRYPTO_memcmp needs equal sizes; the byte compare then
  // takes the same time wherever the bytes differ.
  if (want.empty() || want.size() != sign.size() || CRYPTO_memcmp(want.data(), sign.data(), want.size()) != 0) {
    return error(401, "GW.AUTHN", "client_secret_sign이 올바르지 않습니다.");
  }
  const auto token = s.tokens.issue(account->clientId, type, accountId, s.nowMs());
  // expires_in is the remaining lifetime in whole seconds, truncated; nowMs is read again here, so
  // it can fall a second under the issued lifetime.
  return ok(json::Ordered{{"access_token", token.token},
                          {"expires_in", (token.expiresAtMs - s.nowMs()) / 1000},
                          {"token_type", "Bearer"}});
}

// 발주 확인 keeps a product order PAYED and sets its placeOrderStatus to OK; the store writes that
// state as PLACED.
constexpr std::string_view kPlaced = "PLACED";

// Maps PLACED back to PAYED and leaves every other stored status unchanged.
std::string productOrderStatusOf(const OrderLine& l) { return l.status == kPlaced ? "PAYED" : l.status; }

json::Ordered changedStatusJson(const OrderLine& l) {
  return {{"orderId", l.orderId},
          {"productOrderId", l.lineId},
          {"lastChangedType", "PAYED"},
          {"paymentDate", kstIsoMillis(l.paidAt * 1000)},
          {"lastChangedDate", kstIsoMillis(l.paidAt * 1000)},
          {"productOrderStatus", productOrderStatusOf(l)},
          {"receiverAddressChanged", false}};
}

net::Response lastChangedStatuses(Services& s, const Account& a, const net::Request& req) {
  auto q = Params::parse(req.rawQuery);
  if (!q) return error(400, "BadRequest", "요청 파라미터를 읽을 수 없습니다.");
  const auto fromMs = parseKstIsoMillis(q->get("lastChangedFrom").value_or(""));
  if (!fromMs) {
    return error(400, "BadRequest", "lastChangedFrom은 yyyy-MM-ddTHH:mm:ss.SSS+09:00 형식이어야 합니다.",
                 {"lastChangedFrom"});
  }
  // Without lastChangedTo the window is 24 hours: from 10:00:00.000 reads up to 10:00:00.000 the
  // next day.
  std::int64_t toMs = *fromMs + 24LL * 3600 * 1000;
  if (auto toText = q->get("lastChangedTo")) {
    auto to = parseKstIsoMillis(*toText);
    // A to earlier than from is refused; equal bounds are allowed.
    if (!to || *to < *fromMs) return error(400, "BadRequest", "lastChangedTo가 올바르지 않습니다.", {"lastChangedTo"});
    toMs = *to;
  }
  int limit = kNaverMaxIds;
  if (auto text = q->get("limitCount")) {
    char* end = nullptr;
    const long n = std::strtol(text->c_str(), &end, 10);
    // Only a plain number from 1 to kNaverMaxIds passes; "0", "-5", "12x" and an empty value are
    // all a 400.
    if (text->empty() || *end != '\0' || n < 1 || n > kNaverMaxIds) {
      return error(400, "BadRequest", "limitCount는 1~300 사이여야 합니다.", {"limitCount"});
    }
    limit = static_cast<int>(n);
  }
  const std::string type = q->get("lastChangedType").value_or("PAYED");
  const std::string moreSequence = q->get("moreSequence").value_or("");

  // Only payments are kept as changes here; any other type has no rows. A confirmation is no
  // change of its own, so confirmed product orders are still listed as paid: the reader must look
  // at placeOrderStatus.
  std::vector<OrderLine> rows;
  if (type == "PAYED") {
    for (const std::string_view status : {std::string_view("PAYED"), kPlaced}) {
      // Rows are kept per whole second, so from is rounded up and to rounded down: fromMs 1000500
      // asks from second 1001, toMs 1086400999 up to second 1086400; PAYED and PLACED rows come
      // from two reads merged here.
      for (auto& l : s.store.paidLines(kNaver, a.mName, status, (*fromMs + 999) / 1000, toMs / 1000)) {
        // A continued read starts at the row `more` named: same time, this product order id or later.
        if (!moreSequence.empty() && l.paidAt * 1000 == *fromMs && l.lineId < moreSequence) continue;
        rows.push_back(std::move(l));
      }
    }
  }
  // Sorting by paid time, then product order id, merges the two status reads and gives the order
  // that moreFrom and moreSequence resume from.
  std::sort(rows.begin(), rows.end(),
            [](const OrderLine& x, const OrderLine& y) { return std::tie(x.paidAt, x.lineId) < std::tie(y.paidAt, y.lineId); });
  json::Ordered list = json::Ordered::array();
  // With 350 matching rows and limit 300, the first 300 are listed and the 301st row's time and id
  // become moreFrom and moreSequence.
  const std::size_t shown = std::min(rows.size(), static_cast<std::size_t>(limit));
  for (std::size_t i = 0; i < shown; ++i) list.push_back(changedStatusJson(rows[i]));
  // count is the number listed, not the number of rows matched.
  json::Ordered data{{"lastChangeStatuses", list}, {"count", shown}};
  if (shown < rows.size()) {
    data["more"] = {{"moreFrom", kstIsoMillis(rows[shown].paidAt * 1000)}, {"moreSequence", rows[shown].lineId}};
  }
  return ok(json::Ordered{{"timestamp", answerTime()}, {"data", data}});
}

json::Ordered productOrderJson(const OrderLine& l) {
  json::Ordered order{{"orderId", l.orderId},
                      {"orderDate", kstIsoMillis((l.paidAt - 40) * 1000)},
                      {"paymentDate", kstIsoMillis(l.paidAt * 1000)},
                      {"ordererName", l.buyer},
                      {"ordererTel", l.buyerPhone},
                      {"ordererId", "buyer****"}};
  json::Ordered po{{"productOrderId", l.lineId},
                   {"productOrderStatus", productOrderStatusOf(l)},
                   {"placeOrderStatus", l.status == kPlaced ? "OK" : "NOT_YET"},
                   {"productName", l.productName},
                   {"productId", std::to_string(std::stoll(l.productId) + 1000000)},
                   {"originalProductId", l.productId},
                   {"sellerProductCode", l.sku},
                   {"productOption", l.optionName},
                   {"optionCode", l.productId + "01"},
                   {"optionPrice", 0},
                   {"quantity", l.qty},
                   {"initialQuantity", l.qty},
                   {"remainQuantity", l.qty},
                   {"unitPrice", l.price},
                   {"totalProductAmount", l.price * l.qty},
                   {"totalPaymentAmount", l.price * l.qty},
                   {"shippingMemo", l.memo},
                   {"shippingAddress",
                    {{"name", l.receiver},
                     {"tel1", l.phone},
                     {"tel2", ""},
                     {"baseAddress", l.addr1},
                     {"detailedAddress", l.addr2},
                     {"zipCode", l.postCode}}}};
  return {{"order", order}, {"productOrder", po}};
}

net::Response queryProductOrders(Services& s, const Account& a, const std::string& body) {
  // Up to kNaverMaxIds ids per query; a single non-string entry refuses the whole call.
  auto list = listIn(body, "productOrderIds", static_cast<std::size_t>(kNaverMaxIds));
  if (auto* refused = std::get_if<net::Response>(&list)) return std::move(*refused);
  const auto& ids = std::get<nlohmann::json>(list);
  std::vector<std::string> wanted;
  for (const auto& id : ids) {
    if (!id.is_string()) return error(400, "BadRequest", "productOrderIds는 문자열 목록이어야 합니다.", {"productOrderIds"});
    wanted.push_back(id.get<std::string>());
  }
  // Ids of another seller are left out, as the real service does.
  json::Ordered data = json::Ordered::array();
  // Unknown ids produce no entry and no error; entries follow the order linesByLineIds returns
  // them in.
  for (const auto& l : s.store.linesByLineIds(kNaver, a.mName, wanted)) data.push_back(productOrderJson(l));
  return ok(json::Ordered{{"timestamp", answerTime()}, {"data", data}});
}


// Courier codes of Naver's enum that the stand-in takes (an excerpt; LOTTE and LOGEN are not codes).
const std::set<std::string> kNaverCouriers{"CJGLS", "HYUNDAI", "HANJIN", "KGB", "EPOST", "KDEXP", "DAESIN", "CUPARCEL", "CVSNET", "CHUNIL"};
inline constexpr std::size_t kNaverMaxDispatch = 30;
inline constexpr std::size_t kNaverMaxConfirm = 30;

// The failures of one order call in Naver's {productOrderId, code, message} form, and the checks
// every such call makes first: an id twice in one call, an id of another seller.
struct PerOrder {
  // fail gathers per-id failures in request order; seen holds every id met so far in this call.
  json::Ordered fail = json::Ordered::array();
  std::set<std::string> seen;

  void failed(const std::string& id, int code, std::string_view message) {
    fail.push_back({{"productOrderId", id}, {"code", std::to_string(code)}, {"message", message}});
  }
  // False, with the failure noted, when the id came before in this call or is not the seller's.
  bool accepts(const std::string& id, const std::vector<OrderLine>& lines) {
    // The id is recorded before the ownership check, so a second copy of another seller's id is
    // reported as a duplicate, 104131, not as 101009.
    if (!seen.insert(id).second) {
      failed(id, 104131, "중복된 상품주문번호입니다.");
    } else if (lines.empty()) {
      failed(id, 101009, "처리 권한이 없는 상품주문번호입니다.");
    } else {
      return true;
    }
    return false;
  }
};

// {"dispatchProductOrders": [{productOrderId, deliveryMethod, deliveryCompanyCode, trackingNumber, dispatchDate}]}
net::Response dispatch(const Account& a, Services& s, const std::string& body) {
  auto list = listIn(body, "dispatchProductOrders", kNaverMaxDispatch);
  if (auto* refused = std::get_if<net::Response>(&list)) return std::move(*refused);
  const auto& items = std::get<nlohmann::json>(list);
  json::Ordered success = json::Ordered::array();
  PerOrder orders;
  for (const auto& item : items) {
    if (!item.is_object()) return error(400, "BadRequest", "dispatchProductOrders는 객체 목록이어야 합니다.", {"dispatchProductOrders"});
    // value() falls back to an empty string when the key is missing but throws when the key holds
    // a non-string.
    const std::string id = item.value("productOrderId", "");
    const std::string method = item.value("deliveryMethod", "");
    const std::string courier = item.value("deliveryCompanyCode", "");
    const std::string tracking = item.value("trackingNumber", "");
    // Each item is looked up on its own, one store read per entry.
    const auto lines = s.store.linesByLineIds(kNaver, a.mName, {id});
    auto failed = [&](int code, std::string_view message) { orders.failed(id, code, message); };
    if (!orders.accepts(id, lines)) continue;
    // The courier and tracking checks apply only to DELIVERY; other methods go straight on to the
    // status check.
    if (method == "DELIVERY" && courier.empty()) {
      failed(104118, "택배사를 입력해 주세요.");
    } else if (method == "DELIVERY" && !kNaverCouriers.count(courier)) {
      failed(104119, "택배사 코드를 확인해 주세요.");
    } else if (method == "DELIVERY" && tracking.empty()) {
      failed(104120, "송장번호를 입력해 주세요.");
    } else if (productOrderStatusOf(lines.front()) != "PAYED") {
      failed(104442, "발송 처리할 수 없는 주문 상태입니다.");
    } else if (!parseKstIsoMillis(item.value("dispatchDate", ""))) {
      failed(4000, "dispatchDate가 올바르지 않습니다.");
    } else {
      // The store is written item by item, so each success stands whatever later items do.
      s.store.setStatus(kNaver, a.mName, lines.front().boxId, id, "DELIVERING", courier, tracking);
      success.push_back(id);
    }
  }
  return ok(json::Ordered{{"timestamp", answerTime()},
                          {"data", {{"successProductOrderIds", success}, {"failProductOrderInfos", orders.fail}}}});
}

// {"productOrderIds": [...]} -> successProductOrderInfos [{productOrderId, isReceiverAddressChanged}]
// and failProductOrderInfos [{productOrderId, code, message}], unlike the other order calls.
net::Response confirmOrders(const Account& a, Services& s, const std::string& body) {
  auto list = listIn(body, "productOrderIds", kNaverMaxConfirm);
  if (auto* refused = std::get_if<net::Response>(&list)) return std::move(*refused);
  const auto& ids = std::get<nlohmann::json>(list);
  json::Ordered success = json::Ordered::array();
  PerOrder orders;
  for (const auto& v : ids) {
    if (!v.is_string()) return error(400, "BadRequest", "productOrderIds는 문자열 목록이어야 합니다.", {"productOrderIds"});
    const std::string id = v.get<std::string>();
    const auto lines = s.store.linesByLineIds(kNaver, a.mName, {id});
    if (!orders.accepts(id, lines)) continue;
    // A PLACED order answers 105306 and any other status but PAYED 104442; only PAYED moves on to
    // PLACED.
    if (lines.front().status == kPlaced) {
      orders.failed(id, 105306, "이미 발주 확인된 상품주문입니다.");
    } else if (lines.front().status != "PAYED") {
      orders.failed(id, 104442, "발주 확인할 수 없는 주문 상태입니다.");
    } else {
      s.store.setStatus(kNaver, a.mName, lines.front().boxId, id, kPlaced);
      success.push_back({{"productOrderId", id}, {"isReceiverAddressChanged", false}});
    }
  }
  return ok(json::Ordered{{"timestamp", answerTime()},
                          {"data", {{"successProductOrderInfos", success}, {"failProductOrderInfos", orders.fail}}}});
}

// PUT /external/v1/products/origin-products/{originProductNo}/option-stock
// {"productSalePrice": {"salePrice"}, "optionInfo": {"optionCombinations": [{"id", "stockQuantity", ...}]}}
net::Response setOptionStock(Services& s, const Account& a, const std::string& productNo, const std::string& body) {
  // The product must be in the shared catalogue or stored under this account, otherwise the answer
  // is 404.
  if (!inCatalogue(kNaver, productNo) && !s.store.hasProduct(kNaver, a.mName, productNo)) return error(404, "NotFound", "상품을 찾을 수 없습니다.");
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  // combos points into the const document, so nothing is copied; any missing step in the path
  // leaves it null.
  const auto* combos = doc.is_object() && doc.contains("optionInfo") && doc["optionInfo"].is_object() &&
                               doc["optionInfo"].contains("optionCombinations")
                           ? &doc["optionInfo"]["optionCombinations"]
                           : nullptr;
  if (!combos || !combos->is_array() || combos->empty()) {
    return error(400, "BadRequest", "optionInfo.optionCombinations가 필요합니다.", {"optionInfo.optionCombinations"});
  }
  for (const auto& c : *combos) {
    // Each combination needs an integer id; stockQuantity may be left out but, when present, must
    // be a non-negative integer.
    if (!c.is_object() || !c.contains("id") || !c["id"].is_number_integer() ||
        (c.contains("stockQuantity") && (!c["stockQuantity"].is_number_integer() || c["stockQuantity"].get<long long>() < 0))) {
      return error(400, "BadRequest", "옵션 정보가 올바르지 않습니다.", {"optionInfo.optionCombinations"});
    }
  }
  // Valid input is answered with an empty object; no stock or price is stored.
  return ok(json::Ordered::object());
}

}  // namespace

net::Response serveNaver(Services& s, const net::Request& req, const std::string& body) {
  // The token call is served before any bearer check, since it is how a caller gets a token.
  if (req.path == "/external/v1/oauth2/token") {
    if (req.method != "POST") return error(405, "MethodNotAllowed", "허용되지 않은 메서드입니다.");
    return issueToken(s, body);
  }
  const std::string auth = req.headers.get("Authorization");
  constexpr std::string_view bearer = "Bearer ";
  // A header without the "Bearer " prefix, or a token clientOf rejects at nowMs, leaves no client
  // id and ends in the 401 below.
  const auto clientId = auth.starts_with(bearer) ? s.tokens.clientOf(std::string_view(auth).substr(bearer.size()), s.nowMs())
                                                 : std::nullopt;
  // A token whose client id no longer maps to an account is refused alike.
  const auto account = clientId ? s.store.naverByClientId(*clientId) : std::nullopt;
  if (!account) return error(401, "GW.AUTHN", kNotAllowed);
  if (auto refusal = s.screen(kNaver, account->mName, "naver:" + account->clientId, kNaverCallsPerSecond, refuse)) {
    return std::move(*refusal);
  }
  const std::string_view path = req.path;
  // A known path reached with another method is not matched here and ends in the 404 below, not a
  // 405.
  if (path == std::string(kApiPrefix) + "last-changed-statuses" && req.method == "GET") return lastChangedStatuses(s, *account, req);
  if (path == std::string(kApiPrefix) + "query" && req.method == "POST") return queryProductOrders(s, *account, body);
  if (path == std::string(kApiPrefix) + "dispatch" && req.method == "POST") return dispatch(*account, s, body);
  if (path == std::string(kApiPrefix) + "confirm" && req.method == "POST") return confirmOrders(*account, s, body);
  constexpr std::string_view products = "/external/v1/products/origin-products/";
  if (req.method == "PUT" && path.starts_with(products) && path.ends_with("/option-stock")) {
    // 13 is the length of "/option-stock", so ".../origin-products/123/option-stock" yields "123".
    const std::string_view no = path.substr(products.size(), path.size() - products.size() - 13);
    // An empty number or one holding a slash falls through to the 404.
    if (!no.empty() && no.find('/') == std::string_view::npos) return setOptionStock(s, *account, std::string(no), body);
  }
  return error(404, "NotFound", "존재하지 않는 API입니다.");
}

}  // namespace marketplaces
