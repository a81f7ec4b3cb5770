// The live adapters' writes: stock figures and tracking numbers, line by line, never sent twice
// when the first attempt may have landed.
#include <array>
#include <chrono>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "mall/live/coupang_adapter.h"
#include "mall/live/courier_codes.h"
#include "mall/live/eleven_street_adapter.h"
#include "mall/live/euc_kr.h"
#include "mall/live/live_adapters.h"
#include "mall/live/naver_adapter.h"
#include "unit/mall/live/fake_market.h"

namespace {

using namespace std::chrono_literals;
using live_test::FakeMarket;
using live_test::FakeTime;
using live_test::wallNow;
using mall::live::ItemFault;
using mall::live::LineRefusal;
using mall::live::MarketFault;


// A test account from the fake-market helpers. Later tests expect its vendor id A00012345 in
// Coupang invoice paths and its mapiKey in the 11st openapikey header.
const auto keyed = live_test::keyedAccount;

// Arguments, in order: our goods id, the marketplace's product id, its option id, the quantity,
// and whether the line is sold out.
mall::StockItemToSync stock(const std::string& gid, const std::string& mallGID, const std::string& opt, std::int64_t n,
                            bool soldOut = false) {
  return mall::StockItemToSync{gid, mallGID, opt, n, soldOut};
}

template <typename Adapter>
using Fixture = live_test::AdapterFixture<Adapter>;

// One "METHOD path" entry per request the fake market received, in arrival order, so tests can
// check which endpoints were hit and in what sequence.
std::vector<std::string> methodsAndPaths(const FakeMarket& m) {
  std::vector<std::string> out;
  for (const auto& r : m.requests) out.push_back(r.method + " " + live_test::pathOf(r.url));
  return out;
}

// A success body served for each Coupang stock write that should succeed.
const std::string kOk = R"({"code":"SUCCESS","message":"재고 변경을 완료했습니다."})";

// Order number -> the dispatch key its line brought from collection.
std::map<std::string, std::string> dispatchKeysOf(const std::vector<mall::OrderItem>& lines) {
  // A later line with the same order number overwrites an earlier one; the tests' order numbers
  // are unique.
  std::map<std::string, std::string> out;
  for (const auto& l : lines) out[l.mallOrderID] = l.dispatchKey;
  return out;
}

}  // namespace

// Trace of the five lines. G1 (quantity 7) sends a quantity write and then a resume, and G2 (sold
// out) sends only a stop; both succeed. G3 has no option id, so nothing is sent. G4 meets the 400
// and G5 meets the 500.
TEST(LiveCoupangWrites, stockLinesSetQuantityOrStopTheSale) {
  Fixture<mall::live::CoupangLiveAdapter> f;
  // Answers are consumed in request order: two for G1, one for G2's stop, then the 400 for G4 and
  // the 500 for G5.
  f.market->serve(200, kOk);
  f.market->serve(200, kOk);
  f.market->serve(200, kOk);
  f.market->serve(400, R"({"code":"ERROR","message":"삭제된 옵션입니다."})");
  f.market->serve(500, "");
  const auto result = f.adapter->syncStock(util::Context::background(), keyed(),
                                           {stock("G1", "P1", "3000000000", 7), stock("G2", "P1", "3000000001", 0, true),
                                            stock("G3", "P1", "", 1), stock("G4", "P1", "3000000002", 1),
                                            stock("G5", "P1", "3000000003", 2)});
  // Per-line failures do not fail the call; they appear only in the line results.
  ASSERT_TRUE(result.ok()) << *result.error;
  const std::string base = "PUT /v2/providers/seller_api/apis/api/v1/marketplace/vendor-items/";
  EXPECT_EQ(methodsAndPaths(*f.market),
            (std::vector<std::string>{base + "3000000000/quantities/7", base + "3000000000/sales/resume",
                                      base + "3000000001/sales/stop", base + "3000000002/quantities/1",
                                      base + "3000000003/quantities/2"}));  // the 500 is not sent again
  const auto& r = result.value;
  ASSERT_EQ(r.size(), 5u);
  EXPECT_TRUE(r[0].success);
  EXPECT_TRUE(r[1].success);
  // A line with an empty option id is reported without any request being made.
  EXPECT_EQ(r[2].message, mall::live::itemErrorText(mall::live::kCoupangName, ItemFault::MissingId));
  // A refusal is named by the marketplace's code, never its words; it is not simply sent again.
  EXPECT_EQ(r[3].message, mall::live::refusalText(mall::live::kCoupangName, LineRefusal::Other, "ERROR"));
  EXPECT_EQ(r[3].statusCode, 400);
  EXPECT_FALSE(r[3].retry);
  // A figure that got no answer may go again: setting it twice does no harm.
  EXPECT_EQ(r[4].message, mall::live::itemErrorText(mall::live::kCoupangName, ItemFault::MayHaveLanded));
  EXPECT_TRUE(r[4].retry);
  EXPECT_EQ(r[0].gid, "G1");
  EXPECT_EQ(r[0].mallGID, "P1");
  // Every write is signed over its own path.
  EXPECT_NE(f.market->requests[0].headers.get("Authorization"), f.market->requests[1].headers.get("Authorization"));
}

// A 401 is not a line failure: the whole call fails with the keys-refused text.
TEST(LiveCoupangWrites, refusedKeysFailTheWholeCall) {
  Fixture<mall::live::CoupangLiveAdapter> f;
  f.market->serve(401, R"({"code":"ERROR","message":"Invalid signature."})");
  const auto result = f.adapter->syncStock(util::Context::background(), keyed(), {stock("G1", "P1", "1", 7)});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(*result.error, mall::live::marketErrorText(mall::live::kCoupangName, MarketFault::KeysRefused));
}

// The first answer goes to the token request, which makes four requests in all. Products 100 (G1
// and G2), 200 and 300 each get one PUT. Product id "x" is not numeric and gets MissingId with no
// request. The 500 for product 200 may have landed and is marked for retry; the 404 for product
// 300 is a NotFound refusal and is not retried.
TEST(LiveNaverWrites, stockGoesOnePutPerProductWithItsOptions) {
  Fixture<mall::live::NaverLiveAdapter> f;
  f.market->serve(200, R"({"access_token":"tok","expires_in":10800})");
  f.market->serve(200, "{}");
  f.market->serve(500, "");
  f.market->serve(404, R"({"code":"NotFound","message":"상품을 찾을 수 없습니다."})");
  const auto result = f.adapter->syncStock(util::Context::background(), keyed(),
                                           {stock("G1", "100", "11", 5), stock("G2", "100", "12", 9, true),
                                            stock("G3", "200", "21", 3), stock("G4", "x", "1", 1),
                                            stock("G5", "300", "31", 2)});
  ASSERT_TRUE(result.ok()) << *result.error;
  ASSERT_EQ(f.market->requests.size(), 4u);
  EXPECT_EQ(f.market->requests[1].method, "PUT");
  EXPECT_EQ(live_test::pathOf(f.market->requests[1].url), "/external/v1/products/origin-products/100/option-stock");
  // G2 is sold out, so its option is written as 0 rather than 9. Option ids go out as JSON
  // numbers.
  EXPECT_EQ(f.market->requests[1].body,
            R"({"optionInfo":{"optionCombinations":[{"id":11,"stockQuantity":5},{"id":12,"stockQuantity":0}]}})");
  const auto& r = result.value;
  EXPECT_TRUE(r[0].success);
  EXPECT_TRUE(r[1].success);
  EXPECT_FALSE(r[2].success);
  EXPECT_EQ(r[2].message, mall::live::itemErrorText(mall::live::kNaverName, ItemFault::MayHaveLanded));
  EXPECT_TRUE(r[2].retry);
  EXPECT_EQ(r[3].message, mall::live::itemErrorText(mall::live::kNaverName, ItemFault::MissingId));
  EXPECT_EQ(r[4].message, mall::live::refusalText(mall::live::kNaverName, LineRefusal::NotFound, "NotFound"));
  EXPECT_FALSE(r[4].retry);
}

// Items 0 to 29 fill the first batch and item 30 goes alone in a second. The item with no courier
// is never sent. The first answer marks items 1 to 29 as done and refuses item 0 with code 104121.
TEST(LiveNaverWrites, dispatchGoesInBatchesOfThirtyAndIsJudgedPerOrder) {
  Fixture<mall::live::NaverLiveAdapter> f;
  std::vector<mall::InvoiceItem> items;
  for (int i = 0; i < 31; ++i) {
    // Order ids are 2026051300000100 + i, the tracking number is "6000" followed by i, and the
    // dispatch key is empty.
    items.push_back({std::to_string(2026051300000100LL + i), "CJGLS", "6000" + std::to_string(i), ""});
  }
  items.push_back({"2026051300000999", "", "1", ""});  // no courier
  nlohmann::json ok = nlohmann::json::array();
  for (int i = 1; i < 30; ++i) ok.push_back(items[static_cast<std::size_t>(i)].mallOrderID);
  f.market->serve(200, R"({"access_token":"tok","expires_in":10800})");
  nlohmann::json answer;
  answer["data"]["successProductOrderIds"] = ok;
  answer["data"]["failProductOrderInfos"] = nlohmann::json::parse(
      R"([{"productOrderId":")" + items[0].mallOrderID + R"(","code":"104121","message":"이미 사용된 송장번호"}])");
  f.market->serve(200, answer.dump());
  f.market->serve(200, R"({"data":{"successProductOrderIds":[")" + items[30].mallOrderID + R"("]}})");
  const auto result = f.adapter->uploadInvoices(util::Context::background(), keyed(), items);
  ASSERT_TRUE(result.ok()) << *result.error;
  ASSERT_EQ(f.market->requests.size(), 3u);
  const auto first = nlohmann::json::parse(f.market->requests[1].body)["dispatchProductOrders"];
  ASSERT_EQ(first.size(), 30u);
  EXPECT_EQ(first[0]["deliveryMethod"], "DELIVERY");
  EXPECT_EQ(first[0]["deliveryCompanyCode"], "CJGLS");
  // The fake wall clock, written in KST with milliseconds and a +09:00 offset. The same instant
  // appears as 202605131002 in the 11st delivery path.
  EXPECT_EQ(first[0]["dispatchDate"], "2026-05-13T10:02:03.000+09:00");
  EXPECT_EQ(nlohmann::json::parse(f.market->requests[2].body)["dispatchProductOrders"].size(), 1u);
  const auto& r = result.value;
  EXPECT_FALSE(r[0].success);
  EXPECT_EQ(r[0].message, mall::live::refusalText(mall::live::kNaverName, LineRefusal::DuplicateTracking, "104121"));
  // Index 30 succeeds through the second batch's answer.
  for (std::size_t i = 1; i <= 30; ++i) EXPECT_TRUE(r[i].success) << i << " " << r[i].message;
  EXPECT_EQ(r[31].message, mall::live::itemErrorText(mall::live::kNaverName, ItemFault::MissingId));
}

// G1 sends a quantity write to option 77001 and then restarts display of product 3300001. G2 is
// sold out, so its display is stopped by product id with no option needed. G3's quantity write
// gets HTTP 200, but resultCode -5 in the body, and it is reported as a refusal.
TEST(LiveElevenStreetWrites, stockBodyIsEucKrXmlAndSoldOutStopsTheDisplay) {
  Fixture<mall::live::ElevenStreetLiveAdapter> f;
  // The conversion returns an optional; these fixed texts convert, so it is dereferenced.
  const std::string ok = *mall::live::utf8ToEucKr(
      R"(<?xml version="1.0" encoding="euc-kr"?><ClientMessage><resultCode>200</resultCode><message>정상</message></ClientMessage>)");
  const std::string no = *mall::live::utf8ToEucKr(
      R"(<?xml version="1.0" encoding="euc-kr"?><ClientMessage><resultCode>-5</resultCode><message>재고 오류</message></ClientMessage>)");
  f.market->serve(200, ok);
  f.market->serve(200, ok);
  f.market->serve(200, ok);
  f.market->serve(200, no);
  const auto result = f.adapter->syncStock(util::Context::background(), keyed(),
                                           {stock("G1", "3300001", "77001", 4), stock("G2", "3300002", "", 0, true),
                                            stock("G3", "3300003", "77003", 1)});
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(methodsAndPaths(*f.market),
            (std::vector<std::string>{"PUT /rest/prodservices/stockqty/77001", "PUT /rest/prodstatservice/stat/restartdisplay/3300001",
                                      "PUT /rest/prodstatservice/stat/stopdisplay/3300002", "PUT /rest/prodservices/stockqty/77003"}));
  // The body is decoded back to UTF-8 to compare the XML that was sent.
  EXPECT_EQ(mall::live::eucKrToUtf8(f.market->requests[0].body),
            R"(<?xml version="1.0" encoding="euc-kr"?><ProductStock><prdNo>3300001</prdNo><prdStckNo>77001</prdStckNo><stckQty>4</stckQty></ProductStock>)");
  EXPECT_EQ(f.market->requests[0].headers.get("Content-Type"), "text/xml;charset=euc-kr");
  EXPECT_EQ(f.market->requests[0].headers.get("openapikey"), keyed().mapiKey);
  const auto& r = result.value;
  EXPECT_TRUE(r[0].success);
  EXPECT_TRUE(r[1].success);
  EXPECT_FALSE(r[2].success);
  EXPECT_EQ(r[2].message, mall::live::refusalText(mall::live::kElevenStreetName, LineRefusal::Other, "-5"));
}

// Ids past 2^53 must survive collection and come back exactly in the invoice body. Vendor item
// 3000000002 has a cancelled unit, but it is still listed in its box's dispatch key.
TEST(LiveCoupangWrites, invoicesCarryEveryBoxLineKeptFromCollection) {
  Fixture<mall::live::CoupangLiveAdapter> f;
  const auto line = [](const char* vendorItemId, int shipping, int cancel) {
    return std::string(R"({"vendorItemId":)") + vendorItemId + R"(,"sellerProductId":1,"sellerProductItemName":"",
        "shippingCount":)" + std::to_string(shipping) + R"(,"cancelCount":)" + std::to_string(cancel) +
           R"(,"holdCountForCancel":0,"salesPrice":1000})";
  };
  const auto box = [&](const char* boxId, const char* orderId, const std::string& lines) {
    return std::string(R"({"shipmentBoxId":)") + boxId + R"(,"orderId":)" + orderId +
           R"(,"orderedAt":"2026-05-13T09:15:00","orderer":{"name":"a"},
              "receiver":{"name":"b","safeNumber":"0503","addr1":"c","addr2":""},"orderItems":[)" + lines + "]}";
  };
  // A single page of orders, ended by an empty nextToken.
  f.market->serve(200, R"({"code":200,"data":[)" + box("642538970006401429", "900000000000000001",
                                                         line("3000000001", 1, 0) + "," + line("3000000002", 1, 1)) +
                           "," + box("642538970006401430", "900000000000000002", line("3000000003", 2, 0)) +
                           R"(],"nextToken":""})");
  const auto fetched = f.adapter->fetchOrders(util::Context::background(), keyed(), live_test::writesWallStart() - 24h);
  ASSERT_TRUE(fetched.ok());
  // Each line carries every box line of its order, the cancelled one's too.
  const auto dispatch = dispatchKeysOf(fetched.value);
  // The dispatch key lists every shipmentBoxId/vendorItemId pair of the box, separated by spaces.
  EXPECT_EQ(dispatch.at("900000000000000001-3000000001"), "642538970006401429/3000000001 642538970006401429/3000000002");
  EXPECT_EQ(dispatch.at("900000000000000002-3000000003"), "642538970006401430/3000000003");

  // One POST per box. Box 1 succeeds. Box 2 comes back with responseCode 99 and INVALID_STATUS,
  // which maps to WrongState. Order "777" has no dispatch key and is reported as an unknown order
  // without being sent.
  f.market->serve(200, R"({"code":200,"data":{"responseCode":0,"responseList":[
                           {"shipmentBoxId":642538970006401429,"succeed":true,"resultCode":"OK","retryRequired":false}]}})");
  f.market->serve(200, R"({"code":200,"data":{"responseCode":99,"responseList":[
                           {"shipmentBoxId":642538970006401430,"succeed":false,"resultCode":"INVALID_STATUS"}]}})");
  const auto result = f.adapter->uploadInvoices(util::Context::background(), keyed(),
                                                {{"900000000000000001-3000000001", "CJGLS", "123412341234",
                                                  dispatch.at("900000000000000001-3000000001")},
                                                 {"900000000000000002-3000000003", "CJGLS", "123412341235",
                                                  dispatch.at("900000000000000002-3000000003")},
                                                 {"777", "CJGLS", "1", ""}});
  ASSERT_TRUE(result.ok()) << *result.error;
  ASSERT_EQ(f.market->requests.size(), 3u);
  const auto& sent = f.market->requests[1];
  EXPECT_EQ(sent.method + " " + live_test::pathOf(sent.url),
            "POST /v2/providers/openapi/apis/api/v4/vendors/A00012345/orders/invoices");
  const auto body = nlohmann::json::parse(sent.body);
  EXPECT_EQ(body["vendorId"], "A00012345");
  const auto& dtos = body["orderSheetInvoiceApplyDtos"];
  // One entry per vendor item in the first box's dispatch key.
  ASSERT_EQ(dtos.size(), 2u);  // the cancelled line's vendor item goes too
  // Read as uint64 to show the ids went out as exact JSON numbers, not as rounded doubles.
  EXPECT_EQ(dtos[0]["shipmentBoxId"].get<std::uint64_t>(), 642538970006401429u);
  EXPECT_EQ(dtos[0]["orderId"].get<std::uint64_t>(), 900000000000000001u);
  EXPECT_EQ(dtos[1]["vendorItemId"].get<std::uint64_t>(), 3000000002u);
  EXPECT_EQ(dtos[0]["deliveryCompanyCode"], "CJGLS");
  EXPECT_EQ(dtos[0]["invoiceNumber"], "123412341234");
  EXPECT_EQ(dtos[0]["splitShipping"], false);
  EXPECT_EQ(dtos[0]["estimatedShippingDate"], "");
  const auto& r = result.value;
  EXPECT_TRUE(r[0].success);
  EXPECT_EQ(r[1].message, mall::live::refusalText(mall::live::kCoupangName, LineRefusal::WrongState, "INVALID_STATUS"));
  EXPECT_EQ(r[2].message, mall::live::itemErrorText(mall::live::kCoupangName, ItemFault::UnknownOrder));
}

// 11st uses the order's dlvNo as the dispatch key. 100-1 and 100-2 share 5001 and the same
// tracking number, so one GET covers both. 101-1 gets its own GET, which is refused with -3308.
// The copy of 101-1 whose tracking number contains a slash gets MissingId, and 999-1, which has no
// key, is an unknown order; neither is sent.
TEST(LiveElevenStreetWrites, dispatchIsOneCallPerDeliveryNumber) {
  Fixture<mall::live::ElevenStreetLiveAdapter> f;
  const auto row = [](const char* ordNo, const char* seq, const char* dlvNo) {
    return std::string("<order><ordNo>") + ordNo + "</ordNo><ordPrdSeq>" + seq + "</ordPrdSeq><dlvNo>" + dlvNo +
           "</dlvNo><ordQty>1</ordQty><selPrc>1000</selPrc><ordDt>2026-05-13 09:00:00</ordDt></order>";
  };
  f.market->serve(200, "<?xml version=\"1.0\" encoding=\"utf-8\"?><ns2:orders xmlns:ns2=\"x\">" + row("100", "1", "5001") +
                           row("100", "2", "5001") + row("101", "1", "5002") + "</ns2:orders>");
  const auto fetched = f.adapter->fetchOrders(util::Context::background(), keyed(), live_test::writesWallStart() - 24h);
  ASSERT_TRUE(fetched.ok());
  const auto dispatch = dispatchKeysOf(fetched.value);
  EXPECT_EQ(dispatch, (std::map<std::string, std::string>{{"100-1", "5001"}, {"100-2", "5001"}, {"101-1", "5002"}}));
  // result_code 0 under a namespaced root element is accepted as success.
  const std::string ok = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ns2:orders xmlns:ns2=\"x\"><result_code>0</result_code></ns2:orders>";
  f.market->serve(200, ok);
  f.market->serve(200, "<?xml version=\"1.0\" encoding=\"utf-8\"?><orders><result_code>-3308</result_code></orders>");
  const auto result = f.adapter->uploadInvoices(util::Context::background(), keyed(),
                                                {{"100-1", "00034", "600012345678", "5001"},
                                                 {"100-2", "00034", "600012345678", "5001"},
                                                 {"101-1", "00034", "600012345679", "5002"},
                                                 {"101-1", "00034", "60/0", "5002"},
                                                 {"999-1", "00034", "1", ""}});
  ASSERT_TRUE(result.ok()) << *result.error;
  ASSERT_EQ(f.market->requests.size(), 3u);
  EXPECT_EQ(f.market->requests[1].method, "GET");
  // The path carries the dispatch time to the minute, a fixed 01, the courier code, the tracking
  // number and the dlvNo.
  EXPECT_EQ(live_test::pathOf(f.market->requests[1].url), "/rest/ordservices/reqdelivery/202605131002/01/00034/600012345678/5001");
  EXPECT_EQ(live_test::pathOf(f.market->requests[2].url), "/rest/ordservices/reqdelivery/202605131002/01/00034/600012345679/5002");
  const auto& r = result.value;
  EXPECT_TRUE(r[0].success);
  EXPECT_TRUE(r[1].success);
  EXPECT_EQ(r[2].message, mall::live::refusalText(mall::live::kElevenStreetName, LineRefusal::Other, "-3308"));
  EXPECT_EQ(r[3].message, mall::live::itemErrorText(mall::live::kElevenStreetName, ItemFault::MissingId));
  EXPECT_EQ(r[4].message, mall::live::itemErrorText(mall::live::kElevenStreetName, ItemFault::UnknownOrder));
}

// Default settings are enough to build each adapter. The type strings are the registry keys the
// rest of the program looks adapters up by.
TEST(LiveAdapters, factoriesGiveTheRegistryKeys) {
  mall::live::LiveSettings settings;  // no client: the platform's
  EXPECT_EQ(mall::live::newLiveCoupangAdapter(settings)->getMallType(), "COUPANG");
  EXPECT_EQ(mall::live::newLiveNaverAdapter(settings)->getMallType(), "NAVER_SMARTSTORE");
  EXPECT_EQ(mall::live::newLiveElevenStreetAdapter(settings)->getMallType(), "11ST");
}

// Common courier names map to each marketplace's code, with case and surrounding spaces ignored. A
// code already native to that marketplace passes through. Unknown or empty names, and another
// marketplace's code, give nothing.
TEST(LiveCourierCodes, productCouriersInEachMarketplacesCodes) {
  struct Case {
    const char* marketplace;
    const char* courier;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"COUPANG", "CJ", "CJGLS"},          {"COUPANG", "LOTTE", "HYUNDAI"},    {"COUPANG", "LOGEN", "KGB"},
      {"NAVER_SMARTSTORE", "POST", "EPOST"}, {"NAVER_SMARTSTORE", " hanjin ", "HANJIN"},
      {"COUPANG", "CJGLS", "CJGLS"},       // already the marketplace's own code
      {"11ST", "CJ", "00034"},             {"11ST", "00034", "00034"},
      {"11ST", "LOTTE", std::nullopt},     // no known 11st code: nothing is sent
      {"COUPANG", "DHL", std::nullopt},    {"COUPANG", "", std::nullopt},
      {"NAVER_SMARTSTORE", "00034", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mall::live::marketCourierCode(c.marketplace, c.courier), c.code) << c.marketplace << " " << c.courier;
  }
  // The unknown-courier text names the marketplace and the courier, and says no tracking number
  // was sent.
  EXPECT_EQ(mall::live::unknownCourierText("11ST", "LOTTE"),
            "11번가: 이 마켓에 등록되지 않은 택배사 코드입니다 (LOTTE). 송장을 보내지 않았습니다.");
}

// The refusals staff can act on, in the marketplaces' own codes; anything else is the general text.
TEST(LiveRefusals, marketplaceCodesBecomeTextsStaffCanActOn) {
  using mall::live::coupangRefusal;
  using mall::live::naverRefusal;
  // Both cancel variants count as a cancelled order. Unknown and empty codes fall to Other.
  const std::vector<std::pair<std::string, LineRefusal>> coupang{
      {"DUPLICATE_INVOICE_NUMBER", LineRefusal::DuplicateTracking},
      {"INVALID_INVOICE_NUMBER", LineRefusal::InvalidTracking},
      {"ORDER_DELIVERY_CANCELED", LineRefusal::OrderCancelled},
      {"ORDER_DELIVERY_CANCELED_HOLDING_FOR_CANCEL", LineRefusal::OrderCancelled},
      {"INVALID_STATUS", LineRefusal::WrongState},
      {"NOT_FOUND_VENDOR_ITEM", LineRefusal::NotFound},
      {"UNDEFINED_ERROR_OCCUR", LineRefusal::Other},
      {"", LineRefusal::Other},
  };
  for (const auto& [code, why] : coupang) EXPECT_EQ(coupangRefusal(code), why) << code;
  const std::vector<std::pair<std::string, LineRefusal>> naver{
      {"104121", LineRefusal::DuplicateTracking}, {"104122", LineRefusal::InvalidTracking},
      {"104119", LineRefusal::CourierRefused},    {"100001", LineRefusal::NotFound},
      {"105306", LineRefusal::WrongState},        {"9999", LineRefusal::Other},
  };
  for (const auto& [code, why] : naver) EXPECT_EQ(naverRefusal(code), why) << code;

  // The marketplace's code is appended to the text. Other with an empty code reads exactly like
  // the general refused text.
  EXPECT_EQ(mall::live::refusalText(mall::live::kCoupangName, LineRefusal::DuplicateTracking, "DUPLICATE_INVOICE_NUMBER"),
            "쿠팡: 이미 사용된 송장번호라서 마켓이 받지 않았습니다. 송장번호를 확인해 주세요. (마켓 코드: DUPLICATE_INVOICE_NUMBER)");
  EXPECT_EQ(mall::live::refusalText(mall::live::kNaverName, LineRefusal::Other, ""),
            mall::live::itemErrorText(mall::live::kNaverName, ItemFault::Refused));
}
