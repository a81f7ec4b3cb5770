// The write calls move the order state each marketplace keeps: Coupang acknowledgement and
// invoices per box, Naver dispatch per product order, 11st confirm and dispatch per delivery.
#include <gtest/gtest.h>

#include <iconv.h>

#include <regex>

#include "marketplaces_fixture.h"

using namespace marketplaces_test;

namespace {

Answer coupangCall(StandIn& standIn, const std::string& method, const std::string& path, const nlohmann::json& body) {
  const auto a = standIn.account(marketplaces::kCoupang);
  return standIn.call(method, path, {coupangAuthorization(a, standIn.nowMs() / 1000, method, path, ""),
                                     "Content-Type: application/json;charset=UTF-8"},
                      body.is_null() ? "" : body.dump());
}

// The boxes of the Coupang account with their lines, by state.
std::map<std::string, std::vector<marketplaces::OrderLine>> boxes(StandIn& standIn, const std::string& status) {
  // Groups lines by boxId. std::map orders the boxes by id string, so which boxes the test picks
  // stays the same from run to run.
  std::map<std::string, std::vector<marketplaces::OrderLine>> out;
  for (auto& l : standIn.store().allLines(marketplaces::kCoupang)) {
    if (l.status == status) out[l.boxId].push_back(l);
  }
  return out;
}

// Writes one invoice entry per line of a box, with the ids as numbers. leaveOut drops that many
// lines from the end: three lines with leaveOut 1 sends the first two.
nlohmann::json dtos(const std::vector<marketplaces::OrderLine>& lines, const std::string& courier, const std::string& invoice,
                    std::size_t leaveOut = 0) {
  nlohmann::json list = nlohmann::json::array();
  // Writing i + leaveOut < size, rather than i < size - leaveOut, avoids unsigned underflow: a
  // leaveOut larger than the box gives an empty list.
  for (std::size_t i = 0; i + leaveOut < lines.size(); ++i) {
    const auto& l = lines[i];
    list.push_back({{"shipmentBoxId", std::stoll(l.boxId)}, {"orderId", std::stoll(l.orderId)}, {"vendorItemId", std::stoll(l.lineId)},
                    {"deliveryCompanyCode", courier}, {"invoiceNumber", invoice}, {"splitShipping", false},
                    {"preSplitShipped", false}, {"estimatedShippingDate", ""}});
  }
  return list;
}

}  // namespace

TEST(CoupangWrites, AcknowledgementAndInvoicesMoveABoxAndRefuseEachWrongStep) {
  StandIn standIn;
  const auto a = standIn.account(marketplaces::kCoupang);
  const std::string base = "/v2/providers/openapi/apis/api/v4/vendors/" + a.vendorId;
  auto accepted = boxes(standIn, "ACCEPT");
  // Keeps only ACCEPT boxes with at least two lines, so leaving one line out still leaves a
  // non-empty list.
  std::vector<std::vector<marketplaces::OrderLine>> multi;
  for (auto& [id, lines] : accepted) {
    if (lines.size() >= 2) multi.push_back(lines);
  }
  // Three boxes are needed. The first walks through every step, the second tests a reused tracking
  // number, and the third tests the wrong-vendor call.
  ASSERT_GE(multi.size(), 3u);
  const auto& box = multi[0];
  const auto& other = multi[1];
  const auto& third = multi[2];
  const std::int64_t boxId = std::stoll(box[0].boxId);

  // Invoices before acknowledgement: the box is not INSTRUCT yet.
  auto early = coupangCall(standIn, "POST", base + "/orders/invoices",
                           {{"vendorId", a.vendorId}, {"orderSheetInvoiceApplyDtos", dtos(box, "CJGLS", "123456789012")}});
  // The refusal comes inside an HTTP 200. Each box gets its own resultCode, and the overall
  // responseCode is 99 here.
  ASSERT_EQ(early.status, 200) << early.body;
  EXPECT_EQ(early.json()["data"]["responseList"][0]["resultCode"], "INVALID_STATUS");
  EXPECT_EQ(early.json()["data"]["responseCode"], 99);

  // Box id 1 belongs to no box, so this call mixes three known boxes with one unknown.
  auto ack = coupangCall(standIn, "PATCH", base + "/ordersheets/acknowledgement",
                         {{"vendorId", a.vendorId},
                          {"shipmentBoxIds", {boxId, std::stoll(other[0].boxId), std::stoll(third[0].boxId), 1}}});
  ASSERT_EQ(ack.status, 200) << ack.body;
  EXPECT_EQ(ack.json()["data"]["responseCode"], 1) << "three acknowledged, one unknown";
  EXPECT_EQ(ack.json()["data"]["responseList"][3]["resultCode"], "NOT_FOUND_SHIPMENT_BOX");
  // Checked on the raw body text, so the box id must come back as the exact integer, not as a
  // rewritten number.
  EXPECT_EQ(ack.body.find("\"shipmentBoxId\":" + box[0].boxId) != std::string::npos, true) << "exact id echoed";
  // Sent with PUT instead of PATCH, the repeat still reaches acknowledgement and is refused
  // because the box has already moved on.
  auto again = coupangCall(standIn, "PUT", base + "/ordersheets/acknowledgement", {{"vendorId", a.vendorId}, {"shipmentBoxIds", {boxId}}});
  EXPECT_EQ(again.json()["data"]["responseList"][0]["resultCode"], "INVALID_STATUS");

  struct Case {
    const char* name;
    nlohmann::json dtos;
    std::string code;
  };
  // Order matters. The two refusals leave the box acknowledged, the right invoice then moves it,
  // and the repeat is refused.
  const std::vector<Case> cases{
      {"one option of the box left out", dtos(box, "CJGLS", "123456789012", 1), "NOT_FOUND_VENDOR_ITEM"},
      {"LOTTE is not a Coupang courier", dtos(box, "LOTTE", "123456789012"), "INVALID_DELIVERY_COMPANY"},
      {"right invoice", dtos(box, "CJGLS", "123456789012"), "OK"},
      {"the same box again", dtos(box, "CJGLS", "123456789012"), "INVALID_STATUS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the rate state so each case is judged alone.
    standIn.services().rates.clear();
    auto r = coupangCall(standIn, "POST", base + "/orders/invoices", {{"vendorId", a.vendorId}, {"orderSheetInvoiceApplyDtos", c.dtos}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["data"]["responseList"][0]["resultCode"], c.code) << r.body;
  }
  // After the accepted invoice, the box's lines are in DEPARTURE.
  EXPECT_EQ(standIn.store().linesOfBox(marketplaces::kCoupang, a.mName, box[0].boxId)[0].status, "DEPARTURE");
  // The tracking number once more, for another receiver: refused unless it is the same person and address.
  auto dup = coupangCall(standIn, "POST", base + "/orders/invoices",
                         {{"vendorId", a.vendorId}, {"orderSheetInvoiceApplyDtos", dtos(other, "CJGLS", "123456789012")}});
  // Whether the two boxes share a receiver depends on the seeded data, so the expected code is
  // decided from the store and not fixed.
  const bool sameReceiver = other[0].receiver == box[0].receiver && other[0].addr1 == box[0].addr1 && other[0].addr2 == box[0].addr2;
  EXPECT_EQ(dup.json()["data"]["responseList"][0]["resultCode"], sameReceiver ? "OK" : "DUPLICATE_INVOICE_NUMBER");

  // The body's vendorId differs from the vendor in the path. The whole call is refused with 400,
  // not answered box by box.
  EXPECT_EQ(coupangCall(standIn, "POST", base + "/orders/invoices", {{"vendorId", "A00000000"}, {"orderSheetInvoiceApplyDtos", dtos(third, "CJGLS", "9")}}).status, 400);
  nlohmann::json tooMany = nlohmann::json::array();
  // 51 box ids, one over a batch of 50; the whole call is refused.
  for (int i = 0; i < 51; ++i) tooMany.push_back(i + 1);
  EXPECT_EQ(coupangCall(standIn, "PATCH", base + "/ordersheets/acknowledgement", {{"vendorId", a.vendorId}, {"shipmentBoxIds", tooMany}}).status, 400);
}

TEST(CoupangWrites, StockAndSaleCallsTakeOnlyTheAccountsOptions) {
  StandIn standIn;
  const auto a = standIn.account(marketplaces::kCoupang);
  // The first Coupang line's lineId is used as the vendor item id in the stock paths.
  const std::string item = standIn.store().allLines(marketplaces::kCoupang).front().lineId;
  const std::string base = "/v2/providers/seller_api/apis/api/v1/marketplace/vendor-items/";
  struct Case {
    std::string path;
    int status;
  };
  // A quantity of 0 is accepted and -1 is refused. Item 1 is not one of the account's options.
  for (const Case& c : std::vector<Case>{{base + item + "/quantities/5", 200},
                                         {base + item + "/quantities/0", 200},
                                         {base + item + "/sales/stop", 200},
                                         {base + item + "/sales/resume", 200},
                                         {base + "1/quantities/5", 400},
                                         {base + item + "/quantities/-1", 400}}) {
    SCOPED_TRACE(c.path);
    standIn.services().rates.clear();
    // nullptr becomes a JSON null, which coupangCall sends as an empty body.
    const auto r = coupangCall(standIn, "PUT", c.path, nullptr);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 200) {
      EXPECT_EQ(r.json()["code"], "SUCCESS");
    }
  }
}

TEST(NaverWrites, DispatchAnswersPerProductOrder) {
  StandIn standIn;
  const auto a = standIn.account(marketplaces::kNaver);
  const std::string ts = std::to_string(standIn.nowMs());
  // The token is fetched inline. Here client_id and the timestamp go out without form encoding.
  const auto tokenAnswer = standIn.call("POST", "/external/v1/oauth2/token", {"Content-Type: application/x-www-form-urlencoded"},
                                        "client_id=" + a.clientId + "&timestamp=" + ts +
                                            "&grant_type=client_credentials&client_secret_sign=" +
                                            formEncode(naverSign(a.clientId, ts, a.clientSecret)) + "&type=SELF");
  const std::string bearer = tokenAnswer.json()["access_token"];
  std::vector<std::string> paid, cancelled;
  // Every line that is not PAYED, whatever its status, goes into cancelled.
  for (const auto& l : standIn.store().allLines(marketplaces::kNaver)) (l.status == "PAYED" ? paid : cancelled).push_back(l.lineId);
  ASSERT_GE(paid.size(), 6u);
  ASSERT_FALSE(cancelled.empty());
  // The offset is written with a literal '+' because it travels in a JSON body, not a query.
  const std::string when = kstText(standIn.nowMs() / 1000, "%Y-%m-%dT%H:%M:%S.000+09:00");
  auto item = [&](const std::string& id, const std::string& courier, const std::string& tracking) {
    return nlohmann::json{{"productOrderId", id}, {"deliveryMethod", "DELIVERY"}, {"deliveryCompanyCode", courier},
                          {"trackingNumber", tracking}, {"dispatchDate", when}};
  };
  // paid[0] is sent twice: the first copy succeeds and the duplicate fails. Then come an empty
  // courier, LOTTE, an empty tracking number, a cancelled line and a foreign id.
  const nlohmann::json items{item(paid[0], "CJGLS", "123456789012"), item(paid[0], "CJGLS", "123456789012"),
                             item(paid[1], "", "1"),                 item(paid[2], "LOTTE", "1"),
                             item(paid[3], "CJGLS", ""),             item(cancelled[0], "CJGLS", "1"),
                             item("1999999999999999", "CJGLS", "1")};
  const auto r = standIn.call("POST", "/external/v1/pay-order/seller/product-orders/dispatch",
                              {"Authorization: Bearer " + bearer, "Content-Type: application/json"},
                              nlohmann::json{{"dispatchProductOrders", items}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  const auto data = r.json()["data"];
  // paid[0] is listed once even though it was sent twice.
  EXPECT_EQ(data["successProductOrderIds"], nlohmann::json::array({paid[0]}));
  std::vector<std::string> codes;
  for (const auto& f : data["failProductOrderInfos"]) codes.push_back(f["code"]);
  // Six failures, one for each failing item, expected in the order the items were sent.
  EXPECT_EQ(codes, (std::vector<std::string>{"104131", "104118", "104119", "104120", "104442", "101009"}));

  nlohmann::json tooMany = nlohmann::json::array();
  // 31 items, one over a batch of 30; the whole call is refused with 400.
  for (int i = 0; i < 31; ++i) tooMany.push_back(item(paid[4], "CJGLS", "1"));
  EXPECT_EQ(standIn.call("POST", "/external/v1/pay-order/seller/product-orders/dispatch",
                         {"Authorization: Bearer " + bearer, "Content-Type: application/json"},
                         nlohmann::json{{"dispatchProductOrders", tooMany}}.dump())
                .status,
            400);
}

TEST(ElevenStWrites, ADeliveryShipsOnlyOnceEveryLineIsConfirmed) {
  StandIn standIn;
  const auto a = standIn.account(marketplaces::kElevenSt);
  std::map<std::string, std::vector<marketplaces::OrderLine>> deliveries;
  // On 11st the line's boxId is the delivery number.
  for (auto& l : standIn.store().allLines(marketplaces::kElevenSt)) deliveries[l.boxId].push_back(l);
  const auto it = std::find_if(deliveries.begin(), deliveries.end(), [](const auto& d) { return d.second.size() >= 2; });
  ASSERT_NE(it, deliveries.end());
  const auto& lines = it->second;
  const std::string dlvNo = it->first;
  // Minute-precision KST time, placed in the dispatch path.
  const std::string now = kstText(standIn.nowMs() / 1000, "%Y%m%d%H%M");
  // Only the XML result_code is read; the HTTP status is not checked. A body with no code gives
  // "?", so the EXPECT fails instead of throwing.
  auto code = [&](const std::string& path) {
    standIn.services().rates.clear();
    const auto r = standIn.call("GET", path, {"openapikey: " + a.apiKey});
    std::smatch m;
    return std::regex_search(r.body, m, std::regex("<result_code>(-?[0-9]+)</result_code>")) ? m[1].str() : "?";
  };
  auto confirm = [&](const marketplaces::OrderLine& l) {
    return "/rest/ordservices/reqpackaging/" + l.orderId + "/" + l.lineId + "/N/0/" + l.boxId;
  };
  auto ship = [&](const std::string& courier, const std::string& dlv) {
    return "/rest/ordservices/reqdelivery/" + now + "/01/" + courier + "/123456789012/" + dlv;
  };
  // Order matters. The ship attempt that fails on the second line must come after the first line
  // is confirmed and before the second one is.
  EXPECT_EQ(code(confirm(lines[0])), "0");
  EXPECT_EQ(code(confirm(lines[0])), "-3308") << "already confirmed";
  EXPECT_EQ(code(ship("00034", dlvNo)), "-3307") << "the second line is not confirmed";
  EXPECT_EQ(code(confirm(lines[1])), "0");
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(code(confirm(lines[i])), "0");
  // Unknown courier and unknown delivery are tried while every line is confirmed, so only those
  // faults can refuse them.
  EXPECT_EQ(code(ship("99999", dlvNo)), "-3305") << "unknown courier";
  EXPECT_EQ(code(ship("00034", "1")), "-3301") << "unknown delivery";
  EXPECT_EQ(code(ship("00034", dlvNo)), "0");
  // A second dispatch of the delivery that has already shipped is refused.
  EXPECT_EQ(code(ship("00034", dlvNo)), "-3308");
  // The tracking number is stored on the delivery's lines.
  EXPECT_EQ(standIn.store().linesOfBox(marketplaces::kElevenSt, a.mName, dlvNo)[0].invoiceNumber, "123456789012");
}

TEST(ElevenStWrites, StockBodiesMustBeEucKrAndNameTheRightProduct) {
  StandIn standIn;
  const auto a = standIn.account(marketplaces::kElevenSt);
  const auto line = standIn.store().allLines(marketplaces::kElevenSt).front();
  // The stock number is built as productId × 10 + 1 (12345 gives 123451), the form this test
  // expects the seeded stock numbers to take.
  const std::string stockNo = std::to_string(std::stoll(line.productId) * 10 + 1);
  // The output buffer is twice the input size, which is enough because EUC-KR writes at most two
  // bytes for each UTF-8 character of two or more bytes. iconv's result is not checked, so a
  // character with no EUC-KR form ends the conversion there.
  auto eucKr = [](const std::string& utf8) {
    iconv_t cd = iconv_open("EUC-KR", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = out.data();
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // Trims the buffer to the bytes iconv actually wrote.
    out.resize(out.size() - outLeft);
    return out;
  };
  // The encoding declared in the XML is set apart from the bytes sent, so the "UTF-8 body" case
  // sends UTF-8 bytes that say utf-8.
  auto xml = [&](const std::string& declared, const std::string& prdNo, const std::string& qty) {
    return "<?xml version=\"1.0\" encoding=\"" + declared + "\"?><ProductStock><prdNo>" + prdNo + "</prdNo><prdStckNo>" + stockNo +
           "</prdStckNo><optWght>0</optWght><stckQty>" + qty + "</stckQty><mixDtlOptNm>색상:베이지</mixDtlOptNm></ProductStock>";
  };
  struct Case {
    const char* name;
    std::string path, body, code;
  };
  const std::string path = "/rest/prodservices/stockqty/" + stockNo;
  // Each refusal shows only in the body's resultCode; the HTTP status is 200 for every case.
  const std::vector<Case> cases{
      {"right body", path, eucKr(xml("euc-kr", line.productId, "7")), "200"},
      {"UTF-8 body", path, xml("utf-8", line.productId, "7"), "500"},
      {"another product", path, eucKr(xml("euc-kr", "1", "7")), "400"},
      {"negative quantity", path, eucKr(xml("euc-kr", line.productId, "-1")), "400"},
      {"unknown stock number", "/rest/prodservices/stockqty/5", eucKr(xml("euc-kr", line.productId, "7")), "404"},
      {"stop display", "/rest/prodstatservice/stat/stopdisplay/" + line.productId, "", "200"},
      {"restart display", "/rest/prodstatservice/stat/restartdisplay/" + line.productId, "", "200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The header always claims euc-kr, even for the UTF-8 body and the empty display calls.
    const auto r = standIn.call("PUT", c.path, {"openapikey: " + a.apiKey, "Content-Type: text/xml;charset=euc-kr"}, c.body);
    ASSERT_EQ(r.status, 200);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(r.body, m, std::regex("<resultCode>(-?[0-9]+)</resultCode>")) && m[1] == c.code) << r.body;
  }
}

TEST(NaverWrites, OptionStockTakesTheAccountsOriginProductsOnly) {
  StandIn standIn;
  const auto a = standIn.account(marketplaces::kNaver);
  const std::string ts = std::to_string(standIn.nowMs());
  const std::string bearer = standIn.call("POST", "/external/v1/oauth2/token", {"Content-Type: application/x-www-form-urlencoded"},
                                          "client_id=" + a.clientId + "&timestamp=" + ts +
                                              "&grant_type=client_credentials&client_secret_sign=" +
                                              formEncode(naverSign(a.clientId, ts, a.clientSecret)) + "&type=SELF")
                                 .json()["access_token"];
  const std::string product = standIn.store().allLines(marketplaces::kNaver).front().productId;
  // Returns only the HTTP status of the call.
  auto put = [&](const std::string& no, const nlohmann::json& body) {
    return standIn.call("PUT", "/external/v1/products/origin-products/" + no + "/option-stock",
                        {"Authorization: Bearer " + bearer, "Content-Type: application/json"}, body.dump()).status;
  };
  // A price plus one option combination, id 101, at stock 0; this is the body the other cases
  // differ from.
  const nlohmann::json right{{"productSalePrice", {{"salePrice", 15800}}},
                             {"optionInfo", {{"optionCombinations", {{{"id", 101}, {"stockQuantity", 0}}}}}}};
  EXPECT_EQ(put(product, right), 200);
  // Product 1 is not one of the account's origin products, so the call gets 404.
  EXPECT_EQ(put("1", right), 404);
  EXPECT_EQ(put(product, {{"optionInfo", {{"optionCombinations", {{{"id", 101}, {"stockQuantity", -1}}}}}}}), 400);
  // A body with a price but no optionInfo is refused.
  EXPECT_EQ(put(product, {{"productSalePrice", {{"salePrice", 15800}}}}), 400);
}
