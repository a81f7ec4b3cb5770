// Confirming collected orders at the marketplaces: the keys the fetches leave on each line, how
// keys are batched per call, the request each adapter sends, and which answers are tried again.
#include <chrono>

#include <gtest/gtest.h>

#include "mall/live/confirm_answers.h"
#include "mall/live/coupang_adapter.h"
#include "mall/live/coupang_signature.h"
#include "mall/live/eleven_street_adapter.h"
#include "mall/live/naver_adapter.h"
#include "unit/mall/live/fake_market.h"

namespace {

using namespace std::chrono_literals;
using live_test::FakeMarket;
using live_test::FakeTime;
using mall::ConfirmResult;
using mall::ConfirmState;
using mall::live::ItemFault;
using mall::live::MarketFault;

// Shorthand for the shared test account. The request checks rebuild the expected headers from its
// mapiKey and mpwd, and the expected Coupang path and body carry A00012345 as this account's
// vendor id.
const auto keyed = live_test::keyedAccount;

// One fixture per adapter type. The tests use its market, which records requests and hands out the
// answers served in the order they were queued, its adapter, and its time, whose wall clock signs
// the Coupang calls.
template <typename Adapter>
using Fixture = live_test::AdapterFixture<Adapter>;

// Keeps result order, so a whole outcome is checked with one EXPECT_EQ. An adapter that returns
// results in a different order from the keys fails these comparisons even if each state is right.
std::vector<ConfirmState> states(const std::vector<ConfirmResult>& results) {
  std::vector<ConfirmState> out;
  for (const auto& r : results) out.push_back(r.state);
  return out;
}

// Finds the first result with this key by linear search. The pointer points into results and is
// valid only while that vector lives. With a repeated key, only the earliest result is seen.
const ConfirmResult* resultOf(const std::vector<ConfirmResult>& results, const std::string& key) {
  for (const auto& r : results) {
    if (r.confirmKey == key) return &r;
  }
  return nullptr;
}

// Builds count keys as prefix plus the decimal of from+i. For example, ("6", 100, 3) gives "6100",
// "6101" and "6102". A count of zero gives an empty list.
std::vector<std::string> numbered(const std::string& prefix, int from, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(from + i));
  return out;
}

}  // namespace

// confirmBatches must cut the keys into calls of at most the batch size, drop repeated keys, and
// keep every distinct key exactly once across all calls.
TEST(ConfirmBatches, eachMarketplacesCallSizeWithDuplicatesSentOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::size_t batch;
    std::vector<std::size_t> sizes;
  };
  // The list starts as 61 distinct keys, "9100" to "9160". After the copy of "9103" is inserted at
  // index 10 it holds 62 entries but still 61 distinct keys, so Naver's 30 per call gives 30, 30
  // and 1, not 30, 30 and 2.
  auto withRepeats = numbered("9", 100, 61);
  withRepeats.insert(withRepeats.begin() + 10, withRepeats[3]);  // two lines of one Coupang box
  // Expected sizes for 120 boxes at 50 per call are 50, 50 and 20. Exactly 50 boxes must give one
  // full batch with no empty batch after it. An empty key list must give no batches at all, not
  // one empty call.
  const std::vector<Case> cases{
      {"Coupang: 120 boxes", numbered("6", 100, 120), mall::live::kCoupangConfirmBatch, {50, 50, 20}},
      {"Coupang: exactly 50", numbered("6", 100, 50), mall::live::kCoupangConfirmBatch, {50}},
      {"Naver: 61 product orders, one repeated", withRepeats, mall::live::kNaverConfirmBatch, {30, 30, 1}},
      {"11st: one line a call", numbered("1", 100, 3), mall::live::kElevenStreetConfirmBatch, {1, 1, 1}},
      {"nothing", {}, 50, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto batches = mall::confirmBatches(c.keys, c.batch);
    std::vector<std::size_t> sizes;
    // insert().second is false when a key was already seen, so a key repeated inside one batch or
    // across two batches fails here.
    std::set<std::string> seen;
    for (const auto& b : batches) {
      sizes.push_back(b.size());
      for (const auto& k : b) EXPECT_TRUE(seen.insert(k).second) << k << " sent twice";
    }
    EXPECT_EQ(sizes, c.sizes);
    // Comparing against the set of inputs proves no key was dropped. With the repeated key, the
    // input set collapses to the 61 keys that were sent.
    EXPECT_EQ(seen, std::set<std::string>(c.keys.begin(), c.keys.end())) << "every key once";
  }
}

// Each reader turns one marketplace answer into exactly one result per key asked, in the order of
// the keys passed, whatever order the answer lists them in.
TEST(ConfirmAnswers, whatEachMarketplacesAnswerMakesOfAKey) {
  struct Case {
    const char* name;
    std::vector<ConfirmResult> results;
    std::vector<ConfirmState> want;
  };
  // Four boxes are asked but the Coupang answer below lists only three. The fourth shows that a
  // key the answer leaves out comes back as Retry, so it is sent again next cycle rather than
  // lost.
  const std::vector<std::string> boxes{"642538970006401429", "642538970006401430", "642538970006401431",
                                       "642538970006401432"};
  const std::vector<std::string> ids{"2026051390071992547", "2026051390071992548", "2026051390071992549",
                                     "2026051390071992550", "2026051390071992551"};
  // Coupang's state follows succeed first and then retryRequired. An unreadable gateway page turns
  // every key into Retry, not Failed. In the Naver answer, ids[3] is in both lists and counts as
  // Confirmed. A failure code the reader takes as already done (105306) is Confirmed, other codes
  // are Failed, and the absent ids[4] is Retry. A success list of bare strings is read like one of
  // objects.
  const std::vector<Case> cases{
      {"Coupang: succeeded, retryRequired, refused, left out",
       mall::live::readCoupangAcknowledgement(
           R"({"code":200,"data":{"responseCode":1,"responseList":[
               {"shipmentBoxId":642538970006401429,"succeed":true,"retryRequired":false},
               {"shipmentBoxId":642538970006401430,"succeed":false,"resultCode":"SERVER_ERROR","retryRequired":true},
               {"shipmentBoxId":642538970006401431,"succeed":false,"resultCode":"INVALID_STATUS","retryRequired":false}]}})",
           boxes),
       {ConfirmState::Confirmed, ConfirmState::Retry, ConfirmState::Failed, ConfirmState::Retry}},
      {"Coupang: an answer that cannot be read is tried again",
       mall::live::readCoupangAcknowledgement("<html>gateway</html>", boxes),
       {ConfirmState::Retry, ConfirmState::Retry, ConfirmState::Retry, ConfirmState::Retry}},
      {"Naver: success objects, same state, other failures, duplicate beside its success, left out",
       mall::live::readNaverConfirm(
           R"({"data":{"successProductOrderInfos":[{"productOrderId":"2026051390071992547","isReceiverAddressChanged":false},
               {"productOrderId":"2026051390071992550"}],
               "failProductOrderInfos":[{"productOrderId":"2026051390071992548","code":"105306","message":"x"},
               {"productOrderId":"2026051390071992549","code":"104442","message":"x"},
               {"productOrderId":"2026051390071992550","code":"104131","message":"x"}]}})",
           ids),
       {ConfirmState::Confirmed, ConfirmState::Confirmed, ConfirmState::Failed, ConfirmState::Confirmed,
        ConfirmState::Retry}},
      {"Naver: bare ids in the success list",
       mall::live::readNaverConfirm(R"({"data":{"successProductOrderIds":[],"successProductOrderInfos":["2026051390071992547"]}})",
                                    {ids[0]}),
       {ConfirmState::Confirmed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(states(c.results), c.want);
    // Every confirmed result has an empty message and every other result carries one. A Retry or
    // Failed key with no text, or a Confirmed key with text, fails here.
    for (const auto& r : c.results) EXPECT_EQ(r.message.empty(), r.state == ConfirmState::Confirmed) << r.confirmKey;
  }

  // 11st answers a confirm call with only a result code. elevenStreetConfirmState maps that number
  // alone to a state.
  struct Code {
    long long code;
    ConfirmState want;
  };
  // Zero and the already-done code both count as Confirmed. Only the rate-limit code is Retry. Any
  // other code, including -3301 and -2, is Failed and is not sent again.
  for (const auto& c : std::vector<Code>{{0, ConfirmState::Confirmed},
                                         {mall::live::kElevenStreetAlreadyDoneCode, ConfirmState::Confirmed},
                                         {mall::live::kElevenStreetRateLimitCode, ConfirmState::Retry},
                                         {-3301, ConfirmState::Failed},
                                         {-2, ConfirmState::Failed}}) {
    EXPECT_EQ(mall::live::elevenStreetConfirmState(c.code), c.want) << c.code;
  }
}

// The 11st key is ordNo, ordPrdSeq, addPrdYn, addPrdNo and dlvNo joined by '/', in that order, as
// the last test reads them from an order page. The adapter puts the key straight into the request
// path.
TEST(ConfirmKeys, elevenStreetKeysAreFivePathWords) {
  struct Case {
    std::vector<std::string> parts;
    std::string want;
  };
  // An empty flag and number become N and 0. An empty delivery number gives the empty key. A part
  // holding '/', '..' or a space also gives the empty key, since it would change the words of the
  // path the key is placed in.
  for (const auto& c : std::vector<Case>{
           {{"2026051312345", "1", "N", "0", "300012345"}, "2026051312345/1/N/0/300012345"},
           {{"2026051312345", "2", "", "", "300012345"}, "2026051312345/2/N/0/300012345"},  // a main line
           {{"2026051312345", "3", "Y", "77", "300012345"}, "2026051312345/3/Y/77/300012345"},
           {{"2026051312345", "1", "N", "0", ""}, ""},  // no delivery number: nothing to confirm with
           {{"2026051312345", "1/..", "N", "0", "3"}, ""},
           {{"20260513 12345", "1", "N", "0", "3"}, ""},
       }) {
    EXPECT_EQ(mall::live::elevenStreetConfirmKey(c.parts[0], c.parts[1], c.parts[2], c.parts[3], c.parts[4]), c.want);
  }
}

TEST(LiveCoupangConfirm, boxesGoInSignedCallsOf50AndEachBoxGetsItsOwnResult) {
  Fixture<mall::live::CoupangLiveAdapter> f;
  std::vector<std::string> keys;
  // 51 distinct box ids, then a repeat of the first and a key that is not a number: 53 keys, 52 of
  // them distinct. Only the 51 numeric boxes are sent, as 50 plus 1.
  for (int i = 0; i < 51; ++i) keys.push_back(std::to_string(642538970006401000LL + i));
  keys.push_back(keys[0]);  // a second line of the first box
  keys.push_back("not-a-box");
  std::string list;
  // Builds the answer to the first call of 50. Box 1 is refused (succeed false, retryRequired
  // false), box 2 is busy (retryRequired true), and every other box succeeds.
  for (int i = 0; i < 50; ++i) {
    if (i > 0) list += ",";
    const bool refused = i == 1, busy = i == 2;
    list += R"({"shipmentBoxId":)" + keys[static_cast<std::size_t>(i)] + R"(,"succeed":)" + (refused || busy ? "false" : "true") +
            R"(,"retryRequired":)" + (busy ? "true" : "false") + "}";
  }
  // The first queued answer goes to the first call, the one holding keys[0] to keys[49].
  f.market->serve(200, R"({"code":200,"message":"OK","data":{"responseCode":1,"responseList":[)" + list + "]}}");
  f.market->serve(503, "busy");  // the second call: no resend within the call, tried next cycle
  // The call as a whole reports success even though its second request got a 503. The failure is
  // carried by the per-key results, not by result.error.
  const auto result = f.adapter->confirmOrders(util::Context::background(), keyed(), keys);
  ASSERT_TRUE(result.ok()) << *result.error;

  // Two requests prove both that the boxes were cut at 50 and that the 503 was not retried inside
  // this confirm run.
  ASSERT_EQ(f.market->requests.size(), 2u);
  const std::string path = "/v2/providers/openapi/apis/api/v4/vendors/A00012345/ordersheets/acknowledgement";
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& r = f.market->requests[i];
    EXPECT_EQ(r.method, "PATCH");
    EXPECT_EQ(live_test::pathOf(r.url), path);
    EXPECT_EQ(live_test::queryOf(r.url), "");
    // Both requests are expected to carry the signature for f.time.wall, so the fake wall clock is
    // the signing clock. The signature covers PATCH, the path and an empty query, since the ids
    // travel in the body.
    const std::string date = mall::live::coupangSignedDate(std::chrono::system_clock::to_time_t(f.time.wall));
    EXPECT_EQ(r.headers.get("Authorization"),
              mall::live::coupangAuthorization(keyed().mapiKey, date,
                                               mall::live::coupangSignature(keyed().mpwd, date, "PATCH", path, "")));
  }
  const auto first = nlohmann::json::parse(f.market->requests[0].body);
  EXPECT_EQ(first["vendorId"], "A00012345");
  ASSERT_EQ(first["shipmentBoxIds"].size(), 50u);
  // Box ids go out as JSON unsigned numbers, not strings. The next check finds keys[0]'s exact
  // digits in the raw body, so no rounding through a double happened on the way.
  EXPECT_TRUE(first["shipmentBoxIds"][0].is_number_unsigned());
  EXPECT_NE(f.market->requests[0].body.find(keys[0]), std::string::npos) << "ids past 2^53 sent exactly";
  EXPECT_EQ(nlohmann::json::parse(f.market->requests[1].body)["shipmentBoxIds"].size(), 1u);

  const auto& r = result.value;
  // There are 53 keys in, but the repeated first box yields a single result. The non-numeric key
  // still gets its own Failed result, making 52.
  EXPECT_EQ(r.size(), 52u) << "one result per distinct key";
  EXPECT_EQ(resultOf(r, keys[0])->state, ConfirmState::Confirmed);
  EXPECT_EQ(resultOf(r, keys[1])->state, ConfirmState::Failed);
  EXPECT_EQ(resultOf(r, keys[1])->message, mall::live::itemErrorText(mall::live::kCoupangName, ItemFault::Refused));
  EXPECT_EQ(resultOf(r, keys[2])->state, ConfirmState::Retry);
  // keys[50] was the only box in the call that got the 503. It is Retry with the try-again-later
  // text, so the next cycle sends it again.
  EXPECT_EQ(resultOf(r, keys[50])->state, ConfirmState::Retry);
  EXPECT_EQ(resultOf(r, keys[50])->message, mall::live::itemErrorText(mall::live::kCoupangName, ItemFault::TryAgainLater));
  EXPECT_EQ(resultOf(r, "not-a-box")->state, ConfirmState::Failed);
}

// An account-level refusal on the first call stops the run. Every key, sent or not, stays Retry
// with the market's message, so no box is marked failed because of the account.
TEST(LiveCoupangConfirm, refusedKeysStopTheAccountAndKeepEveryBoxForLater) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    MarketFault fault;
  };
  // Both 403 answers share a status and differ only in body. The JSON "Not allowed IP" body maps
  // to IpNotAllowed, while an HTML page is read as a temporary block, RateLimited.
  for (const auto& c : std::vector<Case>{
           {"signature refused", 401, R"({"code":"ERROR","message":"Invalid signature."})", MarketFault::KeysRefused},
           {"address not allowed", 403, R"({"code":"ERROR","message":"Not allowed IP"})", MarketFault::IpNotAllowed},
           {"temporary block", 403, "<html>Access Denied</html>", MarketFault::RateLimited}}) {
    SCOPED_TRACE(c.name);
    Fixture<mall::live::CoupangLiveAdapter> f;
    f.market->serve(c.status, c.body);
    std::vector<std::string> keys;
    // 60 keys make a call of 50 and a call of 10. Only the first is sent.
    for (int i = 0; i < 60; ++i) keys.push_back(std::to_string(642538970006401000LL + i));
    const auto result = f.adapter->confirmOrders(util::Context::background(), keyed(), keys);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(f.market->requests.size(), 1u) << "the second batch is not sent";
    ASSERT_EQ(result.value.size(), 60u);
    for (const auto& r : result.value) {
      // The 10 keys that were never sent carry the same Retry state and account message as the 50
      // that were refused.
      EXPECT_EQ(r.state, ConfirmState::Retry);
      EXPECT_EQ(r.message, mall::live::marketErrorText(mall::live::kCoupangName, c.fault));
    }
  }
  // With mpwd cleared, confirmOrders fails outright and sends nothing, instead of returning
  // per-key results.
  Fixture<mall::live::CoupangLiveAdapter> noKeys;
  mall::Mall bare = keyed();
  bare.mpwd.clear();
  EXPECT_FALSE(noKeys.adapter->confirmOrders(util::Context::background(), bare, {"1"}).ok());
  EXPECT_TRUE(noKeys.market->requests.empty());
}

TEST(LiveNaverConfirm, productOrdersGoInCallsOf30WithTheTokenAndAnswersArePerOrder) {
  Fixture<mall::live::NaverLiveAdapter> f;
  // The first queued answer is for the token request, so the two confirm answers below line up
  // with the first and second confirm calls.
  f.market->serve(200, R"({"access_token":"tok-1","expires_in":10800,"token_type":"Bearer"})");
  // 31 product order ids, so Naver's 30 per call makes one full call and one call with a single
  // id.
  const auto ids = numbered("20260513900719", 10000, 31);
  std::string first = R"({"data":{"successProductOrderInfos":[)";
  // In the first answer, ids 2 to 29 succeed and ids 0 and 1 fail with two different codes. The
  // message texts are not what the states are taken from.
  for (int i = 2; i < 30; ++i) first += std::string(i > 2 ? "," : "") + R"({"productOrderId":")" + ids[static_cast<std::size_t>(i)] + R"("})";
  first += R"(],"failProductOrderInfos":[{"productOrderId":")" + ids[0] + R"(","code":"104442","message":"취소된 주문"},)" +
           R"({"productOrderId":")" + ids[1] + R"(","code":"105306","message":"이미 처리"}]}})";
  f.market->serve(200, first);
  // The 500 answers the second confirm call, which holds only ids[30].
  f.market->serve(500, R"({"code":"InternalServerError"})");
  const auto result = f.adapter->confirmOrders(util::Context::background(), keyed(), ids);
  ASSERT_TRUE(result.ok()) << *result.error;

  // One token request followed by two confirm calls. Both confirm calls carry Bearer tok-1, so the
  // token is fetched once for the run and reused.
  ASSERT_EQ(f.market->requests.size(), 3u);
  EXPECT_EQ(live_test::pathOf(f.market->requests[0].url), "/external/v1/oauth2/token");
  for (std::size_t i = 1; i < 3; ++i) {
    const auto& r = f.market->requests[i];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(live_test::pathOf(r.url), "/external/v1/pay-order/seller/product-orders/confirm");
    EXPECT_EQ(r.headers.get("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.headers.get("Content-Type"), "application/json");
  }
  const auto body = nlohmann::json::parse(f.market->requests[1].body);
  ASSERT_EQ(body["productOrderIds"].size(), 30u);
  EXPECT_TRUE(body["productOrderIds"][0].is_string()) << "ids as text, as Naver writes them";
  // The second call's body must be exactly the one leftover id, showing batches keep the order of
  // the keys passed.
  EXPECT_EQ(nlohmann::json::parse(f.market->requests[2].body)["productOrderIds"], nlohmann::json::array({ids[30]}));

  const auto& r = result.value;
  ASSERT_EQ(r.size(), 31u);
  EXPECT_EQ(resultOf(r, ids[0])->state, ConfirmState::Failed) << "cancelled: not tried again";
  EXPECT_EQ(resultOf(r, ids[1])->state, ConfirmState::Confirmed) << "confirmed already";
  EXPECT_EQ(resultOf(r, ids[2])->state, ConfirmState::Confirmed);
  EXPECT_EQ(resultOf(r, ids[30])->state, ConfirmState::Retry) << "5xx: next cycle";
}

TEST(LiveElevenStreetConfirm, oneReqpackagingCallPerLineWithTheKeyAsItsPath) {
  Fixture<mall::live::ElevenStreetLiveAdapter> f;
  // Wraps a result code in the smallest 11st answer the reader accepts: a result_code and a
  // result_text inside the orders element.
  auto xml = [](const std::string& code) {
    return R"(<?xml version="1.0" encoding="utf-8"?><ns2:orders xmlns:ns2="x"><result_code>)" + code +
           "</result_code><result_text>t</result_text></ns2:orders>";
  };
  // Seven well-formed keys and one holding '..'. The malformed one is never put into a URL and
  // ends Failed.
  const std::vector<std::string> keys{"202605130001/1/N/0/30001", "202605130002/1/N/0/30002", "202605130003/1/N/0/30003",
                                      "202605130004/1/N/0/30004", "202605130005/1/N/0/30005", "202605130006/1/N/0/30006",
                                      "202605130007/1/N/0/30007", "../x/N/0/1"};
  // Six answers are served in order to the first six keys. After the -1 refusal no further answer
  // is needed, because the rest are held back.
  f.market->serve(200, xml("0"));
  f.market->serve(200, xml("-3308"));  // confirmed before
  f.market->serve(200, xml("-3301"));  // unknown order
  f.market->serve(200, xml("-999"));   // call limit
  f.market->serve(500, "");
  f.market->serve(200, xml("-1"));  // key refused: the rest waits
  const auto result = f.adapter->confirmOrders(util::Context::background(), keyed(), keys);
  ASSERT_TRUE(result.ok());

  // Six requests. keys[6] is held back after the key refusal and keys[7] is rejected before any
  // call.
  ASSERT_EQ(f.market->requests.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& r = f.market->requests[i];
    EXPECT_EQ(r.method, "GET");
    // Each key becomes the last words of the reqpackaging path unchanged. Only the openapikey
    // header authenticates the GET.
    EXPECT_EQ(live_test::pathOf(r.url), "/rest/ordservices/reqpackaging/" + keys[i]);
    EXPECT_EQ(r.headers.get("openapikey"), keyed().mapiKey);
  }
  // In key order: done, done before, unknown order Failed, call limit Retry, 500 Retry, key
  // refused Retry, held back Retry, malformed Failed.
  EXPECT_EQ(states(result.value),
            (std::vector<ConfirmState>{ConfirmState::Confirmed, ConfirmState::Confirmed, ConfirmState::Failed,
                                       ConfirmState::Retry, ConfirmState::Retry, ConfirmState::Retry, ConfirmState::Retry,
                                       ConfirmState::Failed}));
  // The held-back key was never sent, yet it reports the account-level KeysRefused text, so the
  // seller sees why it waits.
  EXPECT_EQ(result.value[6].message, mall::live::marketErrorText(mall::live::kElevenStreetName, MarketFault::KeysRefused));
}

TEST(ConfirmKeys, theFetchesLeaveOnEachLineWhatItsConfirmationNeeds) {
  std::string next;
  // The reader fills next with the page's nextToken through its last parameter. The shipment box
  // id here is past double precision and must come out digit for digit.
  const auto coupang = mall::live::readCoupangOrderPage(
      R"({"code":200,"message":"OK","nextToken":"","data":[{"shipmentBoxId":642538970006401429,"orderId":29000012345678,
        "orderedAt":"2026-05-13T10:00:00","orderer":{"name":"김"},"receiver":{"name":"이","safeNumber":"0503","addr1":"서울","addr2":""},
        "orderItems":[{"vendorItemId":3000000001,"sellerProductId":11,"externalVendorSkuCode":"","sellerProductItemName":"a",
        "shippingCount":1,"salesPrice":1000},{"vendorItemId":3000000002,"sellerProductId":12,"externalVendorSkuCode":"",
        "sellerProductItemName":"b","shippingCount":2,"salesPrice":2000}]}]})",
      keyed(), next);
  ASSERT_TRUE(coupang);
  ASSERT_EQ(coupang->size(), 2u);
  // Both lines of the box share the box id as their confirm key. This is why confirmBatches drops
  // repeats: one acknowledgement covers the whole box.
  for (const auto& line : *coupang) EXPECT_EQ(line.confirmKey, "642538970006401429") << "acknowledged per box";

  // Builds one Naver product order whose placeOrderStatus is chosen by the caller.
  auto naverLine = [](const std::string& id, const std::string& place) {
    return R"({"order":{"orderId":"1","orderDate":"2026-05-13T10:00:00.000+09:00","ordererName":"김"},"productOrder":{
      "productOrderId":")" + id + R"(","productOrderStatus":"PAYED","placeOrderStatus":")" + place + R"(","quantity":1,
      "unitPrice":1000,"sellerProductCode":"S","originalProductId":"5","productOption":"","shippingAddress":{"name":"이",
      "tel1":"010","baseAddress":"서울","detailedAddress":""}}})";
  };
  const auto naver = mall::live::readNaverProductOrders(
      R"({"data":[)" + naverLine("2026051390071992547", "NOT_YET") + "," + naverLine("2026051390071992548", "OK") + "]}",
      keyed(), {"2026051390071992547", "2026051390071992548"});
  ASSERT_TRUE(naver);
  // The line whose placeOrderStatus is OK is dropped as already confirmed. The NOT_YET line is
  // kept and keyed by its productOrderId.
  ASSERT_EQ(naver->size(), 1u) << "a product order confirmed already is not new";
  EXPECT_EQ(naver->front().confirmKey, "2026051390071992547");

  // fault is an out-parameter for a failed read. This test checks only the returned lines.
  MarketFault fault = MarketFault::Unreadable;
  const auto eleven = mall::live::readElevenStreetOrders(
      R"(<?xml version="1.0" encoding="utf-8"?><ns2:orders xmlns:ns2="x"><ns2:order><ordNo>202605131</ordNo><ordPrdSeq>2</ordPrdSeq>
      <dlvNo>300012</dlvNo><addPrdYn>Y</addPrdYn><addPrdNo>77</addPrdNo><ordQty>1</ordQty><selPrc>1000</selPrc>
      <ordDt>2026-05-13 10:00:00</ordDt></ns2:order></ns2:orders>)",
      keyed(), fault);
  ASSERT_TRUE(eleven);
  ASSERT_EQ(eleven->size(), 1u);
  // The key is built from ordNo, ordPrdSeq, addPrdYn, addPrdNo and dlvNo in that order. Here the
  // add-product flag and number come through as Y and 77, not as the N and 0 defaults.
  EXPECT_EQ(eleven->front().confirmKey, "202605131/2/Y/77/300012");
}
