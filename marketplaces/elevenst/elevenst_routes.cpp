/*
 * Serves the XML REST paths of the second marketplace. serveElevenSt finds the account by the
 * openapikey header, lets s.screen refuse the call through this file's refuse, and then dispatches
 * on method and path segments. Order calls answer result_code and result_text inside ns2:orders,
 * while product calls answer ClientMessage; every body is built as UTF-8 and converted to EUC-KR
 * by xmlAnswer. In s.store, confirmOrder moves a single line from COMPLETE to PACKAGING, and
 * shipOrder moves a whole delivery number from PACKAGING to SHIPPING.
 */
#include "marketplaces/elevenst/elevenst_routes.h"

#include <algorithm>
#include <optional>
#include <set>

#include "marketplaces/elevenst/euc_kr.h"
#include "marketplaces/server/fixtures.h"
#include "marketplaces/server/kst_time.h"
#include "marketplaces/server/query.h"
#include "net/http_message.h"
#include "util/strings.h"

namespace marketplaces {

namespace {

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"euc-kr\" standalone=\"yes\"?>\n";
constexpr std::string_view kOrdersOpen =
    "<ns2:orders xmlns:ns2=\"http://skt.tmall.business.openapi.spring.service.client.domain/\">";

// Writes one element whose tag is prefix plus name and whose text is escaped. For example, prefix
// "ns2:", name "ordQty" and value "2" give <ns2:ordQty>2</ns2:ordQty>.
void element(std::string& out, std::string_view prefix, std::string_view name, std::string_view value) {
  out += "<";
  out += prefix;
  out += name;
  out += ">";
  out += net::htmlEscape(value);
  out += "</";
  out += prefix;
  out += name;
  out += ">";
}

net::Response xmlAnswer(const std::string& utf8) {
  // Fixture texts are all within EUC-KR; a failure here is a fault of ours.
  auto bytes = utf8ToEucKr(utf8);
  // A failed conversion answers 500 with an empty body, still labelled euc-kr.
  net::Response r{bytes ? 200 : 500, {}, bytes ? std::move(*bytes) : std::string()};
  r.headers.set("Content-Type", "text/xml;charset=euc-kr");
  return r;
}

// Failures built here still use HTTP 200; the outcome is carried only by the code in the body.
net::Response result(int code, std::string_view text) { return xmlAnswer(elevenStResultXml(code, text)); }

net::Response refuse(Refusal kind) {
  switch (kind) {
    case Refusal::Expired:
      return result(-997, "API 키가 만료되었습니다.");
    case Refusal::IpNotAllowed:
      return result(-998, "허용되지 않은 IP입니다.");
    case Refusal::RateLimited:
      break;
  }
  return result(-999, "호출 한도를 초과하였습니다.");
}

net::Response completeOrders(Services& s, const Account& a, const std::vector<std::string>& seg) {
  // Segments 3 and 4 are compact minute timestamps. The window runs to *to + 59, so the last
  // minute's seconds are included, and a span longer than kElevenStMaxDays days of seconds is
  // refused.
  const auto from = parseKstCompact(seg[3]), to = parseKstCompact(seg[4]);
  if (!from || !to) return result(-2, "조회 기간은 YYYYMMDDhhmm 형식이어야 합니다.");
  if (*to < *from) return result(-2, "조회 종료일이 시작일보다 빠릅니다.");
  if (*to - *from > kElevenStMaxDays * 86400LL) return result(-2, "조회 기간은 최대 7일입니다.");
  const auto lines = s.store.paidLines(kElevenSt, a.mName, "COMPLETE", *from, *to + 59);
  // No matching orders gives result code 0 with a message instead of an empty order list.
  if (lines.empty()) return result(0, "조회된 주문이 없습니다.");
  // The counter is shared through s, so successive order lists alternate child-tag style. The
  // first call sees 0 and is unprefixed, the next is "ns2:"-prefixed, and so on; clients must read
  // both forms.
  return xmlAnswer(elevenStOrdersXml(lines, s.elevenStAnswers.fetch_add(1) % 2 == 1));
}


// Courier codes (5 digits) the stand-in takes: CJ대한통운, 기타, and a few more of the common ones.
const std::set<std::string> kElevenStCouriers{"00034", "00099", "00011", "00012", "00007", "00002"};

// 발주확인: /rest/ordservices/reqpackaging/{ordNo}/{ordPrdSeq}/{addPrdYn}/{addPrdNo}/{dlvNo}
net::Response confirmOrder(Services& s, const Account& a, const std::vector<std::string>& seg) {
  // seg[7] is the delivery number, and the line is matched by order number seg[3] and sequence
  // seg[4].
  const auto lines = s.store.linesOfBox(kElevenSt, a.mName, seg[7]);
  const auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const OrderLine& l) { return l.orderId == seg[3] && l.lineId == seg[4]; });
  if (line == lines.end()) return result(-3301, "주문 정보를 찾을 수 없습니다.");
  // Any status other than COMPLETE, including PACKAGING, counts as already processed.
  if (line->status != "COMPLETE") return result(-3308, "이미 처리된 주문입니다.");
  // Only this one line changes status, since the line id is passed.
  s.store.setStatus(kElevenSt, a.mName, line->boxId, line->lineId, "PACKAGING");
  return result(0, "발주확인 처리되었습니다.");
}

// 발송처리: /rest/ordservices/reqdelivery/{sendDt}/{dlvMthdCd}/{dlvEtprsCd}/{invcNo}/{dlvNo}
net::Response shipOrder(Services& s, const Account& a, const std::vector<std::string>& seg) {
  // The send date must parse but is not stored; the delivery method must be 01, 03 or 04.
  if (!parseKstCompact(seg[3])) return result(-2, "발송일은 YYYYMMDDhhmm 형식이어야 합니다.");
  if (seg[4] != "01" && seg[4] != "03" && seg[4] != "04") return result(-2, "배송방법 코드가 올바르지 않습니다.");
  if (!kElevenStCouriers.count(seg[5])) return result(-3305, "택배사 코드가 올바르지 않습니다.");
  if (seg[6].empty()) return result(-3306, "송장번호가 없습니다.");
  const auto lines = s.store.linesOfBox(kElevenSt, a.mName, seg[7]);
  if (lines.empty()) return result(-3301, "배송번호를 찾을 수 없습니다.");
  // Every line must be in PACKAGING. The first line found in SHIPPING or any other status decides
  // the error, and the whole delivery number then moves together.
  for (const auto& l : lines) {
    if (l.status == "SHIPPING") return result(-3308, "이미 발송처리된 주문입니다.");
    if (l.status != "PACKAGING") return result(-3307, "발주확인되지 않은 주문입니다.");
  }
  s.store.setStatus(kElevenSt, a.mName, seg[7], "", "SHIPPING", seg[5], seg[6]);
  return result(0, "발송처리 되었습니다.");
}


// The product records answer `ClientMessage` with resultCode/message (the order ones use result_code).
net::Response clientMessage(int code, std::string_view message) {
  std::string out(kHead);
  out += "<ClientMessage>";
  element(out, "", "resultCode", std::to_string(code));
  element(out, "", "message", message);
  out += "</ClientMessage>";
  return xmlAnswer(out);
}

// The text of <name>...</name> in a small flat XML body; nullopt when absent.
std::optional<std::string> elementText(const std::string& xml, std::string_view name) {
  // Takes the first occurrence of an exact, attribute-free open tag, with no nesting awareness.
  // "<a>1</a><a>2</a>" gives "1", and "<a x='y'>" is not found.
  const std::string open = "<" + std::string(name) + ">", close = "</" + std::string(name) + ">";
  const auto at = xml.find(open);
  if (at == std::string::npos) return std::nullopt;
  const auto end = xml.find(close, at + open.size());
  if (end == std::string::npos) return std::nullopt;
  return xml.substr(at + open.size(), end - at - open.size());
}

// The option stock number the fixtures give a product's single option (the order rows' prdStckNo).
std::string stockNoOf(std::string_view productNo) { return std::string(productNo) + "1"; }

// The product number whose option stock number this is, if the account sells it.
std::optional<std::string> productOfStockNo(Services& s, const Account& a, std::string_view stockNo) {
  // There must be at least one character before the trailing '1', so "1" alone is refused.
  if (stockNo.size() < 2 || !stockNo.ends_with('1')) return std::nullopt;
  const std::string product(stockNo.substr(0, stockNo.size() - 1));
  if (!inCatalogue(kElevenSt, product) && !s.store.hasProduct(kElevenSt, a.mName, product)) return std::nullopt;
  return product;
}

// PUT /rest/prodservices/stockqty/{prdStckNo} with an EUC-KR <ProductStock> body.
net::Response setStock(Services& s, const Account& a, const std::string& stockNo, const std::string& body) {
  auto xml = eucKrToUtf8(body);
  // A UTF-8 body whose Hangul happens to decode is still refused when it says so itself.
  if (!xml || util::toLower(*xml).find("encoding=\"utf-8\"") != std::string::npos) {
    return clientMessage(500, "요청 본문이 EUC-KR이 아닙니다.");
  }
  const auto product = productOfStockNo(s, a, stockNo);
  if (!product) return clientMessage(404, "재고번호를 찾을 수 없습니다.");
  // Comparing an optional with a string treats an absent element as unequal, so a missing prdNo or
  // prdStckNo is refused too.
  if (elementText(*xml, "prdNo") != *product || elementText(*xml, "prdStckNo") != stockNo) {
    return clientMessage(400, "상품번호와 재고번호가 맞지 않습니다.");
  }
  const std::string qty = elementText(*xml, "stckQty").value_or("");
  // Only digits are accepted, with no sign and no upper bound; the quantity is acknowledged but
  // not stored.
  if (qty.empty() || qty.find_first_not_of("0123456789") != std::string::npos) {
    return clientMessage(400, "재고수량이 올바르지 않습니다.");
  }
  return clientMessage(200, "재고수량이 변경되었습니다.");
}

// PUT /rest/prodstatservice/stat/{stopdisplay|restartdisplay}/{prdNo}
net::Response setDisplay(Services& s, const Account& a, const std::string& what, const std::string& productNo) {
  if (!inCatalogue(kElevenSt, productNo) && !s.store.hasProduct(kElevenSt, a.mName, productNo)) return clientMessage(404, "상품을 찾을 수 없습니다.");
  // The caller has already limited what to stopdisplay or restartdisplay.
  return clientMessage(200, what == "stopdisplay" ? "전시중지 처리되었습니다." : "전시재개 처리되었습니다.");
}

}  // namespace

std::string elevenStResultXml(int code, std::string_view text) {
  std::string out(kHead);
  out += kOrdersOpen;
  element(out, "", "result_code", std::to_string(code));
  element(out, "", "result_text", text);
  out += "</ns2:orders>";
  return out;
}

// prefixedChildren controls only the field tags; ns2:order and ns2:orders are always prefixed. An
// empty memo is written as the literal "null", both amounts are price times quantity, and the
// order time is 40 seconds before payment.
std::string elevenStOrdersXml(const std::vector<OrderLine>& lines, bool prefixedChildren) {
  const std::string_view p = prefixedChildren ? "ns2:" : "";
  std::string out(kHead);
  out += kOrdersOpen;
  for (const auto& l : lines) {
    out += "<ns2:order>";
    element(out, p, "ordNo", l.orderId);
    element(out, p, "ordPrdSeq", l.lineId);
    element(out, p, "dlvNo", l.boxId);
    element(out, p, "prdNo", l.productId);
    element(out, p, "sellerPrdCd", l.sku);
    element(out, p, "prdNm", l.productName);
    element(out, p, "slctPrdOptNm", l.optionName);
    element(out, p, "ordQty", std::to_string(l.qty));
    element(out, p, "selPrc", std::to_string(l.price));
    element(out, p, "ordAmt", std::to_string(l.price * l.qty));
    element(out, p, "ordPayAmt", std::to_string(l.price * l.qty));
    element(out, p, "ordNm", l.buyer);
    element(out, p, "ordPrtblTel", l.buyerPhone);
    element(out, p, "rcvrNm", l.receiver);
    element(out, p, "rcvrPrtblNo", l.phone);
    element(out, p, "rcvrTlphn", "");
    element(out, p, "rcvrBaseAddr", l.addr1);
    element(out, p, "rcvrDtlsAddr", l.addr2);
    element(out, p, "rcvrMailNo", l.postCode);
    element(out, p, "ordDlvReqCont", l.memo.empty() ? "null" : l.memo);
    element(out, p, "ordDt", kstWallTime(l.paidAt - 40));
    element(out, p, "ordStlEndDt", kstWallTime(l.paidAt));
    element(out, p, "addPrdYn", "N");
    element(out, p, "addPrdNo", "0");
    element(out, p, "bndlDlvSeq", l.boxId);
    element(out, p, "dlvCst", "0");
    element(out, p, "prdStckNo", stockNoOf(l.productId));
    out += "</ns2:order>";
  }
  out += "</ns2:orders>";
  return out;
}

net::Response serveElevenSt(Services& s, const net::Request& req, const std::string& body) {
  const auto account = s.store.elevenStByApiKey(req.headers.get("openapikey"));
  if (!account) return result(-1, "인증키가 올바르지 않습니다.");
  if (auto refusal = s.screen(kElevenSt, account->mName, "11st:" + account->apiKey, kElevenStCallsPerSecond, refuse)) {
    return std::move(*refusal);
  }
  // /rest/ordservices/complete/{YYYYMMDDhhmm}/{YYYYMMDDhhmm}
  const auto seg = pathSegments(req.rawPath);
  // Routes need an exact segment count. "/rest/ordservices/reqpackaging/O/S/N/0/D" has eight
  // segments, with D in seg[7]; all order calls use GET, including the ones that change state.
  if (req.method == "GET" && seg.size() == 5 && seg[0] == "rest" && seg[1] == "ordservices" && seg[2] == "complete") {
    return completeOrders(s, *account, seg);
  }
  if (req.method == "GET" && seg.size() == 8 && seg[0] == "rest" && seg[1] == "ordservices" && seg[2] == "reqpackaging") {
    return confirmOrder(s, *account, seg);
  }
  if (req.method == "GET" && seg.size() == 8 && seg[0] == "rest" && seg[1] == "ordservices" && seg[2] == "reqdelivery") {
    return shipOrder(s, *account, seg);
  }
  if (req.method == "PUT" && seg.size() == 4 && seg[0] == "rest" && seg[1] == "prodservices" && seg[2] == "stockqty") {
    return setStock(s, *account, seg[3], body);
  }
  if (req.method == "PUT" && seg.size() == 5 && seg[0] == "rest" && seg[1] == "prodstatservice" && seg[2] == "stat" &&
      (seg[3] == "stopdisplay" || seg[3] == "restartdisplay")) {
    return setDisplay(s, *account, seg[3], seg[4]);
  }
  // An unknown path or method answers code -404 inside a 200 response.
  return result(-404, "존재하지 않는 API입니다.");
}

}  // namespace marketplaces
