// The live Naver SmartStore adapter against a recording fake: the bcrypt signature, the token call
// and its cache, the two-step order read with `more` paging, refusals and the resume of a span.
#include "mall/live/naver_adapter.h"

#include <array>
#include <chrono>

#include <gtest/gtest.h>

#include "mall/live/bcrypt_hash.h"
#include "mall/live/kst_time.h"
#include "mall/live/live_json.h"
#include "mall/live/naver_signature.h"
#include "unit/mall/live/fake_market.h"

namespace {

using namespace std::chrono_literals;
using live_test::Canned;
using live_test::FakeMarket;
using live_test::FakeTime;
using live_test::wallNow;
using mall::live::MarketFault;
using mall::live::NaverLiveAdapter;

// The client id goes out as client_id in the token form. Every error is checked not to contain the
// secret, the token or the sign.
constexpr const char* kClientId = "client-id-7d2a";
// The secret has the shape of a bcrypt salt, and the signature test uses this same string as its
// salt.
constexpr const char* kSecret = "$2a$04$abcdefghijklmnopqrstuu";

// An empty accountId asks for a SELF token. Any other value asks for a SELLER token and sends
// account_id.
mall::Mall account(const std::string& accountId = "") {
  mall::Mall m;
  m.mName = "스마트스토어 실연동";
  m.mapiKey = kClientId;
  m.mpwd = kSecret;
  m.mid = accountId;
  return m;
}


// expiresIn is in seconds, and the default of 10800 is three hours.
std::string tokenAnswer(const std::string& token, int expiresIn = 10800) {
  return R"({"access_token":")" + token + R"(","expires_in":)" + std::to_string(expiresIn) + R"(,"token_type":"Bearer"})";
}

// Every row shares one orderId, and count equals the number of ids. The `more` object is added
// only when given, and its presence is what sends the adapter to another page.
std::string changed(const std::vector<std::string>& ids, const std::string& more = "") {
  std::string rows;
  for (const auto& id : ids) {
    if (!rows.empty()) rows += ",";
    rows += R"({"orderId":"2026051300001","productOrderId":")" + id + R"(","lastChangedType":"PAYED"})";
  }
  return R"({"timestamp":"2026-05-13T10:02:03.000+09:00","data":{"count":)" + std::to_string(ids.size()) +
         R"(,"lastChangeStatuses":[)" + rows + "]" + (more.empty() ? "" : R"(,"more":)" + more) + "}}";
}

// quantity is 3, unitPrice is 12000 and optionPrice is 500, so the expected orderPrice is 12000 +
// 500 = 12500. `extra` is spliced in right after optionPrice, for example a remainQuantity.
std::string detail(const std::string& id, const std::string& status = "PAYED", const std::string& extra = "") {
  return R"({"order":{"orderId":"2026051300001","orderDate":"2026-05-13T09:15:00.000+09:00","ordererName":"박주문"},
            "productOrder":{"productOrderId":")" + id + R"(","productOrderStatus":")" + status +
         R"(","productName":"머그컵","productId":"5550001","originalProductId":"5550000","sellerProductCode":"MUG-1",
            "productOption":"색상: 흰색","quantity":3,"unitPrice":12000,"optionPrice":500)" + extra + R"(,
            "shippingAddress":{"name":"최수령","tel1":"010-1234-5678","baseAddress":"부산시 해운대구 1","detailedAddress":"2층"}}})";
}

// The entries are joined by commas into the data array, and an empty list gives "data":[].
std::string details(const std::vector<std::string>& entries) {
  std::string data;
  for (const auto& e : entries) data += (data.empty() ? "" : ",") + e;
  return R"({"timestamp":"2026-05-13T10:02:03.000+09:00","data":[)" + data + "]}";
}

// The value of `name` in a form body, still encoded.
std::string formValue(const std::string& body, const std::string& name) {
  const auto at = ("&" + body).find("&" + name + "=");
  if (at == std::string::npos) return "<absent>";
  const auto start = at + name.size() + 1;
  const auto end = body.find('&', start);
  return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// As in the other adapter test, settings are filled by makeSettings before the adapter is built
// from them.
struct Fixture {
  mall::live::LiveSettings settings;
  FakeTime time{wallNow()};
  std::shared_ptr<FakeMarket> market = live_test::makeSettings(settings, time);
  std::shared_ptr<NaverLiveAdapter> adapter = std::make_shared<NaverLiveAdapter>(settings);

  mall::Outcome<std::vector<mall::OrderItem>> fetch(const util::Context& ctx = util::Context::background(),
                                                    const mall::Mall& m = account()) {
    return adapter->fetchOrders(ctx, m, time.wall - 24h);
  }
  std::size_t tokenCalls() const {
    std::size_t n = 0;
    // Each token request adds the bool true, which counts as 1. Other requests add 0.
    for (const auto& r : market->requests) n += r.url.ends_with("/external/v1/oauth2/token");
    return n;
  }
};

}  // namespace

// This is a fixed known-answer pair. The bcrypt output begins with the whole 29-character salt
// string that was passed in.
TEST(LiveNaverSignature, matchesTheSheetVector) {
  EXPECT_EQ(mall::live::bcryptHash("aaaabbbb_1643956077762", "$2a$04$abcdefghijklmnopqrstuu"),
            "$2a$04$abcdefghijklmnopqrstuu96hSJVvZsJ6iV0PS6n73r2w7s4nIRgu");
  EXPECT_EQ(mall::live::naverClientSecretSign("aaaabbbb", 1643956077762, "$2a$04$abcdefghijklmnopqrstuu"),
            "JDJhJDA0JGFiY2RlZmdoaWprbG1ub3BxcnN0dXU5NmhTSlZ2WnNKNmlWMFBTNm43M3IydzdzNG5JUmd1");
}

TEST(LiveNaverSignature, aSecretThatIsNoBcryptSaltGivesNoSign) {
  // The empty string, plain text, other crypt schemes and a salt too short for bcrypt all give no
  // sign at all, rather than a wrong one.
  for (const char* secret : {"", "plain-secret", "$1$abcdefgh", "$5$rounds=1000$abc", "$2a$04$short"}) {
    EXPECT_FALSE(mall::live::naverClientSecretSign("aaaabbbb", 1643956077762, secret).has_value()) << secret;
  }
}

TEST(LiveNaverSignature, base64PadsEachRemainder) {
  const std::array<std::pair<const char*, const char*>, 5> cases{
      {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob\xff", "Zm9vYv8="}}};
  for (const auto& [in, out] : cases) EXPECT_EQ(mall::live::base64Encode(in), out) << in;
}

TEST(LiveNaverAdapter, tokenCallCarriesTheSignedFormForSelfAndSeller) {
  for (const std::string accountId : {"", "seller-42"}) {
    Fixture f;
    f.market->serve(200, tokenAnswer("tok-1"));
    f.market->serve(200, changed({}));
    const auto result = f.fetch(util::Context::background(), account(accountId));
    ASSERT_TRUE(result.ok()) << *result.error;
    ASSERT_EQ(f.market->requests.size(), 2u);
    const auto& t = f.market->requests[0];
    EXPECT_EQ(t.method, "POST");
    EXPECT_EQ(t.url, "http://naver.test/external/v1/oauth2/token");
    EXPECT_EQ(t.headers.get("Content-Type"), "application/x-www-form-urlencoded");
    // The fake clock starts at wallNow(), so the test can recompute the exact millisecond
    // timestamp and the sign the adapter must have sent.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wallNow().time_since_epoch()).count();
    EXPECT_EQ(formValue(t.body, "client_id"), kClientId);
    EXPECT_EQ(formValue(t.body, "timestamp"), std::to_string(ms));
    EXPECT_EQ(formValue(t.body, "grant_type"), "client_credentials");
    EXPECT_EQ(formValue(t.body, "client_secret_sign"),
              mall::live::percentEncode(*mall::live::naverClientSecretSign(kClientId, ms, kSecret)));
    EXPECT_EQ(formValue(t.body, "type"), accountId.empty() ? "SELF" : "SELLER");
    EXPECT_EQ(formValue(t.body, "account_id"), accountId.empty() ? "<absent>" : accountId);
    // The order call that follows carries the new token as a Bearer header.
    EXPECT_EQ(f.market->requests[1].headers.get("Authorization"), "Bearer tok-1");
  }
}

// With a three-hour token, 2h29m later 31 minutes remain and the token is reused. One minute more
// leaves 30 minutes, which forces a new token call.
TEST(LiveNaverAdapter, tokenIsReusedUntilThirtyMinutesBeforeExpiry) {
  Fixture f;
  f.market->serve(200, tokenAnswer("tok-1", 3 * 3600));
  f.market->serve(200, changed({}));
  ASSERT_TRUE(f.fetch().ok());
  f.time.wall += 2h + 29min;
  f.market->serve(200, changed({}));
  ASSERT_TRUE(f.fetch().ok());
  EXPECT_EQ(f.tokenCalls(), 1u);
  f.time.wall += 1min;  // 30 minutes left: a new one
  f.market->serve(200, tokenAnswer("tok-2"));
  f.market->serve(200, changed({}));
  ASSERT_TRUE(f.fetch().ok());
  EXPECT_EQ(f.tokenCalls(), 2u);
  EXPECT_EQ(f.market->requests.back().headers.get("Authorization"), "Bearer tok-2");
}

// A 401 on an order call fetches a fresh token once and retries the call with it.
TEST(LiveNaverAdapter, tokenRefusedByTheApiIsRenewedOnce) {
  const std::string authn = R"({"code":"GW.AUTHN","message":"요청을 보낼 권한이 없습니다.","timestamp":"x","traceId":"t"})";
  {
    Fixture f;
    f.market->serve(200, tokenAnswer("tok-old"));
    f.market->serve(401, authn);
    f.market->serve(200, tokenAnswer("tok-new"));
    f.market->serve(200, changed({}));
    const auto result = f.fetch();
    ASSERT_TRUE(result.ok()) << *result.error;
    EXPECT_EQ(f.tokenCalls(), 2u);
    EXPECT_EQ(f.market->requests.back().headers.get("Authorization"), "Bearer tok-new");
  }
  {
    Fixture f;  // refused again with the new token: the account's error, no third token
    f.market->serve(200, tokenAnswer("tok-old"));
    f.market->serve(401, authn);
    f.market->serve(200, tokenAnswer("tok-new"));
    // The second refusal ends the fetch as KeysRefused after four requests: token, call, token,
    // call.
    f.market->serve(401, authn);
    const auto result = f.fetch();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(*result.error, mall::live::marketErrorText(mall::live::kNaverName, MarketFault::KeysRefused));
    EXPECT_EQ(f.tokenCalls(), 2u);
    EXPECT_EQ(f.market->requests.size(), 4u);
  }
}

// The expected request order is token, first page, its details, the `more` page, then the 301 ids
// split into detail batches of 300 and 1.
TEST(LiveNaverAdapter, readsChangedPagesWithMoreThenDetailsInBatches) {
  Fixture f;
  std::vector<std::string> many;
  // 301 ids is one more than limitCount, so the details need a second batch.
  for (int i = 0; i < 301; ++i) many.push_back(std::to_string(2026051300000000LL + i));
  f.market->serve(200, tokenAnswer("tok"));
  f.market->serve(200, changed({"2026051390071992547"},
                               R"({"moreFrom":"2026-05-13T09:00:00.000+09:00","moreSequence":"0000012"})"));
  f.market->serve(200, details({detail("2026051390071992547", "PAYED", R"(,"remainQuantity":2)")}));
  f.market->serve(200, changed(many));
  std::vector<std::string> first(many.begin(), many.begin() + 300);
  std::vector<std::string> firstDetails;
  // Only many[0] is CANCELED, which leaves 299 items from the first batch.
  for (const auto& id : first) firstDetails.push_back(detail(id, id == many[0] ? "CANCELED" : "PAYED"));
  f.market->serve(200, details(firstDetails));
  f.market->serve(200, details({detail(many[300])}));
  const auto result = f.fetch();
  ASSERT_TRUE(result.ok()) << *result.error;

  const auto& r = f.market->requests;
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(live_test::pathOf(r[1].url), "/external/v1/pay-order/seller/product-orders/last-changed-statuses");
  // lastChangedFrom is wall-24h and lastChangedTo is wall, both in +09:00 form, with '+'
  // percent-encoded as %2B.
  EXPECT_EQ(live_test::queryOf(r[1].url),
            "lastChangedFrom=2026-05-12T10:02:03.000%2B09:00&lastChangedTo=2026-05-13T10:02:03.000%2B09:00"
            "&lastChangedType=PAYED&limitCount=300");
  // The next page starts where `more` says, with its sequence passed back unchanged.
  EXPECT_EQ(live_test::queryOf(r[3].url),
            "lastChangedFrom=2026-05-13T09:00:00.000%2B09:00&lastChangedTo=2026-05-13T10:02:03.000%2B09:00"
            "&lastChangedType=PAYED&limitCount=300&moreSequence=0000012");
  EXPECT_EQ(r[2].method, "POST");
  EXPECT_EQ(r[2].url, "http://naver.test/external/v1/pay-order/seller/product-orders/query");
  // Each detail request is a JSON body listing the ids, with quantityClaimCompatibility set to
  // true.
  EXPECT_EQ(r[2].body, R"({"productOrderIds":["2026051390071992547"],"quantityClaimCompatibility":true})");
  EXPECT_EQ(nlohmann::json::parse(r[4].body)["productOrderIds"].size(), 300u);
  EXPECT_EQ(nlohmann::json::parse(r[5].body)["productOrderIds"], nlohmann::json::array({many[300]}));

  const auto& items = result.value;
  ASSERT_EQ(items.size(), 1u + 299u + 1u);  // the cancelled one is not a new order
  EXPECT_EQ(items[0].mallOrderID, "2026051390071992547");
  // remainQuantity 2 takes the place of quantity 3.
  EXPECT_EQ(items[0].quantity, 2);  // what is left after a partial claim
  EXPECT_DOUBLE_EQ(items[0].orderPrice, 12500);
  EXPECT_EQ(items[0].productCode, "MUG-1");
  EXPECT_EQ(items[0].optionName, "색상: 흰색");
  EXPECT_EQ(items[0].buyerName, "박주문");
  EXPECT_EQ(items[0].receiver, "최수령");
  EXPECT_EQ(items[0].phone, "010-1234-5678");
  // The base and detail addresses are joined with one space.
  EXPECT_EQ(items[0].address, "부산시 해운대구 1 2층");
  EXPECT_EQ(items[0].orderedAt, mall::live::fromKst({2026, 5, 13, 9, 15, 0, 0}));
  EXPECT_EQ(items[1].mallOrderID, many[1]);
  EXPECT_EQ(items[1].quantity, 3);
}

TEST(LiveNaverAdapter, refusalsAndUnreadableAnswersBecomeTheSellersError) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;
    MarketFault fault;
  };
  const std::string tok = tokenAnswer("tok-secret-1");
  const std::string page = changed({"1001"});
  // 400 means ClockRejected on the token call but Refused on an order call. 401 with GW.AUTHN
  // means KeysRefused, GW.APP_EXPIRED means KeyExpired, and 403 with GW.IP_NOT_ALLOWED means
  // IpNotAllowed on either call. Three 429 answers mean RateLimited and three 5xx answers mean
  // Unavailable. Token or page bodies of the wrong shape, or a missing detail, are Unreadable.
  const std::array cases{
      Case{"wrong sign", {{401, R"({"code":"GW.AUTHN","message":"client_secret_sign이 올바르지 않습니다.","timestamp":"x","traceId":"t"})"}}, MarketFault::KeysRefused},
      Case{"stale timestamp", {{400, R"({"code":"BadRequest","message":"timestamp가 유효하지 않습니다.","timestamp":"x","traceId":"t"})"}}, MarketFault::ClockRejected},
      Case{"expired app", {{401, R"({"code":"GW.APP_EXPIRED","message":"애플리케이션 인증 정보가 만료되었습니다."})"}}, MarketFault::KeyExpired},
      Case{"ip", {{403, R"({"code":"GW.IP_NOT_ALLOWED","message":"허용되지 않은 IP입니다."})"}}, MarketFault::IpNotAllowed},
      Case{"over rate", {{429, R"({"code":"GW.RATE_LIMIT","message":"요청이 많아 처리할 수 없습니다."})"}, {429, "{}"}, {429, "{}"}}, MarketFault::RateLimited},
      Case{"down", {{502, "bad gateway"}, {503, ""}, {500, ""}}, MarketFault::Unavailable},
      Case{"token not json", {{200, "<html>"}}, MarketFault::Unreadable},
      Case{"token without expiry", {{200, R"({"access_token":"x"})"}}, MarketFault::Unreadable},
      Case{"bad parameters", {{200, tok}, {400, R"({"code":"BadRequest","message":"lastChangedFrom","invalidInputs":[]})"}}, MarketFault::Refused},
      Case{"ip on the api", {{200, tok}, {403, R"({"code":"GW.IP_NOT_ALLOWED","message":"허용되지 않은 IP입니다."})"}}, MarketFault::IpNotAllowed},
      Case{"changed without data", {{200, tok}, {200, R"({"timestamp":"x"})"}}, MarketFault::Unreadable},
      Case{"changed id as object", {{200, tok}, {200, R"({"data":{"lastChangeStatuses":[{"productOrderId":{}}]}})"}}, MarketFault::Unreadable},
      Case{"more without sequence", {{200, tok}, {200, changed({}, R"({"moreFrom":"x"})")}}, MarketFault::Unreadable},
      Case{"detail left out", {{200, tok}, {200, page}, {200, details({})}}, MarketFault::Unreadable},
      Case{"detail without quantity", {{200, tok}, {200, page}, {200, details({R"({"order":{},"productOrder":{"productOrderId":"1001"}})"})}}, MarketFault::Unreadable},
      Case{"details down", {{200, tok}, {200, page}, {500, ""}, {500, ""}, {500, ""}}, MarketFault::Unavailable},
  };
  for (const auto& c : cases) {
    Fixture f;
    for (const auto& [status, body] : c.answers) f.market->serve(status, body);
    const auto result = f.fetch();
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(*result.error, mall::live::marketErrorText(mall::live::kNaverName, c.fault)) << c.name;
    // requests[0] is the token call in every case, so its sign is always present to search for.
    const std::string sign = formValue(f.market->requests[0].body, "client_secret_sign");
    // "abcdefghijklmnop" is part of the secret, so even a partial echo of the secret fails the
    // check.
    for (const std::string& secret : {std::string(kSecret), std::string("tok-secret-1"), sign, std::string("abcdefghijklmnop")}) {
      EXPECT_EQ(result.error->find(secret), std::string::npos) << c.name;
    }
  }
}

TEST(LiveNaverAdapter, backsOffThenSucceeds) {
  Fixture f;
  f.market->serve(200, tokenAnswer("tok"));
  // The 429 on the first order call is retried after the back-off, and the retry takes the next
  // answer.
  f.market->serve(429, R"({"code":"GW.RATE_LIMIT"})");
  f.market->serve(200, changed({}));
  ASSERT_TRUE(f.fetch().ok());
  // Back-off, then the 2-per-second spacing is already met by it; the token call took a slot too.
  EXPECT_EQ(f.time.sleeps, (std::vector<mall::live::SteadyClock::duration>{500ms, 500ms}));
}

TEST(LiveNaverAdapter, deadlineMidSpanContinuesFromMore) {
  Fixture f;
  const util::Context first = util::Context::background().withCancel();
  f.market->serve(200, tokenAnswer("tok"));
  f.market->serve(200, changed({"1001"}, R"({"moreFrom":"2026-05-13T09:00:00.000+09:00","moreSequence":"77"})"));
  f.market->serve(200, details({detail("1001")}));
  // This answer cancels `first` while the `more` page is being asked, so the fetch ends with the
  // first page's order and the remembered more position.
  f.market->serve(Canned{0, "", true, [&] { first.cancel(); }, {}});
  const auto cut = f.fetch(first);
  ASSERT_TRUE(cut.ok()) << *cut.error;
  ASSERT_EQ(cut.value.size(), 1u);

  // The rest of the cut span from `more`, then the seconds that passed since it ended.
  f.market->serve(200, changed({}));
  f.market->serve(200, changed({}));
  const auto next = f.fetch();
  ASSERT_TRUE(next.ok()) << *next.error;
  ASSERT_EQ(f.market->requests.size(), 6u);
  EXPECT_TRUE(live_test::queryOf(f.market->requests[5].url).starts_with("lastChangedFrom=2026-05-13T10:02:03.000%2B09:00&"));
  // Request 4 resumes from moreFrom with the sequence 77. Request 5 then starts where the cut span
  // ended.
  EXPECT_TRUE(live_test::queryOf(f.market->requests[4].url).starts_with("lastChangedFrom=2026-05-13T09:00:00.000%2B09:00&"));
  EXPECT_TRUE(live_test::queryOf(f.market->requests[4].url).ends_with("&moreSequence=77"));
}

TEST(LiveNaverAdapter, windowedFetchReportsItsReachAndAnotherAdapterContinuesFromMore) {
  using mall::live::ResumePoint;
  Fixture f;
  const util::Context first = util::Context::background().withCancel();
  // Two spans; the first is read to its end, the second stops after its first page.
  f.market->serve(200, tokenAnswer("tok"));
  f.market->serve(200, changed({"1000"}));
  f.market->serve(200, details({detail("1000")}));
  f.market->serve(200, changed({"1001"}, R"({"moreFrom":"2026-05-13T09:00:00.000+09:00","moreSequence":"77"})"));
  f.market->serve(200, details({detail("1001")}));
  f.market->serve(Canned{0, "", true, [&] { first.cancel(); }, {}});
  // Thirty hours back gives a first 24-hour span and then a second span from since+24h to wall.
  const mall::TimePoint since = wallNow() - 30h;
  const auto cut = f.adapter->fetchOrdersFrom(first, account(), since, std::nullopt);
  ASSERT_TRUE(cut.ok()) << *cut.error;
  EXPECT_EQ(cut.value.orders.size(), 2u);
  EXPECT_EQ(cut.value.readTo, since + 24h);
  ASSERT_TRUE(cut.value.unfinished.has_value());
  // The ResumePoint holds the cut span's start and end, the moreSequence and the moreFrom, in that
  // order.
  EXPECT_EQ(*cut.value.unfinished, (ResumePoint{since + 24h, wallNow(), "77", "2026-05-13T09:00:00.000+09:00"}));

  Fixture restarted;
  // The restarted adapter has no cached token, so it asks for one again. Its clock is five minutes
  // later, and the trailing span must cover those minutes.
  restarted.time.wall = wallNow() + 5min;
  restarted.market->serve(200, tokenAnswer("tok"));
  restarted.market->serve(200, changed({}));
  restarted.market->serve(200, changed({}));
  // since lies ten minutes before readTo, but the requests follow the resume point and ignore it.
  const auto next = restarted.adapter->fetchOrdersFrom(util::Context::background(), account(), cut.value.readTo - 10min,
                                                       cut.value.unfinished);
  ASSERT_TRUE(next.ok()) << *next.error;
  ASSERT_EQ(restarted.market->requests.size(), 3u);
  EXPECT_TRUE(live_test::queryOf(restarted.market->requests[1].url)
                  .starts_with("lastChangedFrom=2026-05-13T09:00:00.000%2B09:00&"));
  EXPECT_TRUE(live_test::queryOf(restarted.market->requests[1].url).ends_with("&moreSequence=77"));
  // Then only the time since the cut span's end.
  EXPECT_TRUE(live_test::queryOf(restarted.market->requests[2].url)
                  .starts_with("lastChangedFrom=" + mall::live::naverQueryTime(wallNow()) + "&"));
  EXPECT_EQ(next.value.readTo, wallNow() + 5min) << "the time the fetch began";
  EXPECT_FALSE(next.value.unfinished.has_value());
}
