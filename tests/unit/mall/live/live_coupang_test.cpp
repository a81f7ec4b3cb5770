// The live Coupang adapter against a recording fake: signing, the order-sheet request, paging,
// mapping, refusals, back-off and the resume of a window cut short by the deadline.
#include "mall/live/coupang_adapter.h"

#include <array>
#include <chrono>

#include <gtest/gtest.h>

#include "mall/live/coupang_signature.h"
#include "mall/live/kst_time.h"
#include "unit/mall/live/fake_market.h"

namespace {

using namespace std::chrono_literals;
using live_test::Canned;
using live_test::FakeMarket;
using live_test::FakeTime;
using live_test::wallNow;
using mall::live::CoupangLiveAdapter;

// The vendor id is the account's mid. It is expected in the request path and in X-Requested-By.
constexpr const char* kVendor = "A00012345";
// The access and secret keys are also searched for in error texts, which must not contain either.
constexpr const char* kAccess = "access-key-4f1e";
constexpr const char* kSecret = "secret-key-9b7c";

// mapiKey holds the access key and mpwd the secret. mName is copied onto every fetched item as its
// mallName.
mall::Mall account() {
  mall::Mall m;
  m.mName = "쿠팡 실연동";
  m.mid = kVendor;
  m.mapiKey = kAccess;
  m.mpwd = kSecret;
  return m;
}


// code is placed raw, so the default gives a numeric 200 and a caller can pass a quoted "200" to
// test a string code. An empty next ends paging.
std::string page(const std::string& boxes, const std::string& next, const std::string& code = "200") {
  return R"({"code":)" + code + R"(,"message":"OK","data":[)" + boxes + R"(],"nextToken":")" + next + R"("})";
}

// orderId is placed raw, so callers can pass a quoted string or a double-looking number. The fixed
// shipmentBoxId does not appear in mallOrderID, which is built from orderId.
std::string box(const std::string& orderId, const std::string& lines) {
  return R"({"shipmentBoxId":642538970006401429,"orderId":)" + orderId +
         R"(,"orderedAt":"2026-05-13T09:15:00","paidAt":"2026-05-13T09:16:00","status":"ACCEPT",
            "orderer":{"name":"김구매","email":"","safeNumber":"0503-1111-2222"},
            "receiver":{"name":"이수령","safeNumber":"0503-3333-4444","addr1":"서울시 강남구 테헤란로 1","addr2":"101동 202호","postCode":"06234"},
            "orderItems":[)" + lines + "]}";
}

// price is placed raw as well, so tests can pass an amount object or a quoted word. The counts are
// shipped, cancelled and held for cancelling.
std::string line(const std::string& vendorItemId, int shipping, int cancel, int hold, const std::string& price = "15900",
                 const std::string& sku = "") {
  return R"({"vendorItemId":)" + vendorItemId + R"(,"sellerProductId":1000123,"sellerProductName":"텀블러",
            "sellerProductItemName":"블랙 500ml","externalVendorSkuCode":")" + sku + R"(","shippingCount":)" +
         std::to_string(shipping) + R"(,"cancelCount":)" + std::to_string(cancel) + R"(,"holdCountForCancel":)" +
         std::to_string(hold) + R"(,"salesPrice":)" + price + "}";
}

// Members initialise in declaration order. makeSettings wires the fake market and clock into
// settings before the adapter is built from them, so moving adapter above market would build it
// from unset settings.
struct Fixture {
  mall::live::LiveSettings settings;
  FakeTime time{wallNow()};
  std::shared_ptr<FakeMarket> market = live_test::makeSettings(settings, time);
  std::shared_ptr<CoupangLiveAdapter> adapter = std::make_shared<CoupangLiveAdapter>(settings);

  mall::Outcome<std::vector<mall::OrderItem>> fetch(const util::Context& ctx = util::Context::background()) {
    // A window reaching 24 hours back from the fixed wall clock, which makes the query below cover
    // the previous and the current KST day.
    return adapter->fetchOrders(ctx, account(), wallNow() - 24h);
  }
};

}  // namespace

// Fixed digests for fixed inputs. The query is signed exactly as sent, with no leading '?'.
TEST(LiveCoupangSignature, matchesTheSheetVectors) {
  const std::string path = "/v2/providers/openapi/apis/api/v4/vendors/A00012345/ordersheets";
  const std::string query = "createdAtFrom=2026-05-13&createdAtTo=2026-05-13&maxPerPage=50&status=ACCEPT";
  EXPECT_EQ(mall::live::coupangSignature("test-secret", "260513T010203Z", "GET", path, query),
            "08c61b89ec5377db3adc0a7900f05351bd889fa26ad2122c77c82d3628a03458");
  // A '?' between path and query is the common mistake; it must give the other digest.
  const std::string withMark = mall::live::coupangSignature("test-secret", "260513T010203Z", "GET", path, "?" + query);
  // Only the ends of the other digest are pinned; it is enough that it differs from the correct
  // one.
  EXPECT_TRUE(withMark.starts_with("7f543723")) << withMark;
  EXPECT_TRUE(withMark.ends_with("5327232")) << withMark;
  EXPECT_EQ(mall::live::coupangSignature("test-secret", "260513T010203Z", "PUT",
                                         "/v2/providers/seller_api/apis/api/v1/marketplace/vendor-items/3000000000/quantities/5",
                                         ""),
            "3ad59d577b078f345065710d518fca4d88faef635f6f357fd067e860d2a618a7");
}

// The signed date is the UTC time as a two-digit year, month and day, then 'T', the time of day
// and 'Z'. The header joins the access key, that date and the signature in one CEA line.
TEST(LiveCoupangSignature, signedDateIsUtcWithTwoDigitYear) {
  const auto t = std::chrono::system_clock::to_time_t(wallNow());
  EXPECT_EQ(mall::live::coupangSignedDate(t), "260513T010203Z");
  EXPECT_EQ(mall::live::coupangAuthorization("ak", "260513T010203Z", "abc"),
            "CEA algorithm=HmacSHA256, access-key=ak, signed-date=260513T010203Z, signature=abc");
}

TEST(LiveCoupangAdapter, asksForKstDaysSignedOverTheQueryAsSent) {
  struct Case {
    const char* name;
    mall::TimePoint now;
    const char* query;
  };
  // Both cases expect the same query: createdAtFrom is the KST day before createdAtTo, with the
  // +09:00 offset sent as %2B09:00. At 15:30 UTC it is 00:30 in Korea, and the day chosen must
  // follow KST, not UTC.
  const std::array cases{
      Case{"morning KST", wallNow(),
           "createdAtFrom=2026-05-12%2B09:00&createdAtTo=2026-05-13%2B09:00&maxPerPage=50&status=ACCEPT"},
      // 15:30 UTC is already the next day in Korea.
      Case{"after KST midnight", std::chrono::sys_days{std::chrono::year{2026} / 5 / 12} + 15h + 30min,
           "createdAtFrom=2026-05-12%2B09:00&createdAtTo=2026-05-13%2B09:00&maxPerPage=50&status=ACCEPT"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.time.wall = c.now;
    f.market->serve(200, page("", ""));
    const auto result = f.adapter->fetchOrders(util::Context::background(), account(), c.now - 24h);
    ASSERT_TRUE(result.ok()) << c.name << ": " << *result.error;
    ASSERT_EQ(f.market->requests.size(), 1u) << c.name;
    const auto& r = f.market->requests[0];
    EXPECT_EQ(r.method, "GET") << c.name;
    EXPECT_EQ(live_test::pathOf(r.url), "/v2/providers/openapi/apis/api/v5/vendors/A00012345/ordersheets") << c.name;
    EXPECT_EQ(live_test::queryOf(r.url), c.query) << c.name;
    EXPECT_TRUE(r.url.starts_with("http://coupang.test/v2/")) << c.name;
    const std::string date = mall::live::coupangSignedDate(std::chrono::system_clock::to_time_t(c.now));
    // The signature is recomputed over the path and query exactly as they appear in the URL.
    // Percent-encoding must therefore happen before signing, or the digest would not match.
    const std::string signature =
        mall::live::coupangSignature(kSecret, date, "GET", live_test::pathOf(r.url), live_test::queryOf(r.url));
    EXPECT_EQ(r.headers.get("Authorization"), mall::live::coupangAuthorization(kAccess, date, signature)) << c.name;
    EXPECT_EQ(r.headers.get("X-Requested-By"), kVendor) << c.name;
    EXPECT_EQ(r.headers.get("Content-Type"), "application/json;charset=UTF-8") << c.name;
  }
}

TEST(LiveCoupangAdapter, followsNextTokenUnchangedAndMapsLines) {
  Fixture f;
  // Page 1: one box with two lines, one of them cancelled in part and one cancelled in full.
  f.market->serve(200, page(box("642538970006401437", line("90071992547409931", 3, 1, 1, "15900", "SKU-7") + "," +
                                                         line("90071992547409932", 2, 2, 0) + "," +
                                                         line("90071992547409933", 2, 0, 0, R"({"currencyCode":"KRW","units":9900,"nanos":0})")),
                            "448537989"));
  // Page 2 gives orderId as a JSON string and a nextToken holding '+', '/' and '=', which must be
  // percent-encoded when sent.
  f.market->serve(200, page(box("\"9007199254740993\"", line("1", 1, 0, 0)), "a+b/c="));
  // The third page gives its code as the string "200" and an empty nextToken, which ends paging
  // after three requests.
  f.market->serve(200, page("", "", "\"200\""));
  const auto result = f.fetch();
  ASSERT_TRUE(result.ok()) << *result.error;
  ASSERT_EQ(f.market->requests.size(), 3u);
  // The first request of a fresh window carries no nextToken.
  EXPECT_EQ(live_test::queryOf(f.market->requests[0].url).find("nextToken"), std::string::npos);
  // The token is appended as the last query parameter, exactly as the previous page returned it.
  EXPECT_TRUE(live_test::queryOf(f.market->requests[1].url).ends_with("&status=ACCEPT&nextToken=448537989"));
  EXPECT_TRUE(live_test::queryOf(f.market->requests[2].url).ends_with("&nextToken=a%2Bb%2Fc%3D"));

  const auto& items = result.value;
  // Three items from four lines: the second line has 2 shipped and 2 cancelled, leaves 0, and is
  // dropped.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].mallOrderID, "642538970006401437-90071992547409931");  // beyond 2^53, kept exact; one per line
  EXPECT_EQ(items[0].quantity, 1);                         // 3 - 1 cancelled - 1 held for cancelling
  EXPECT_EQ(items[0].productCode, "SKU-7");
  EXPECT_EQ(items[0].optionName, "블랙 500ml");
  EXPECT_DOUBLE_EQ(items[0].orderPrice, 15900);
  EXPECT_EQ(items[0].buyerName, "김구매");
  EXPECT_EQ(items[0].receiver, "이수령");
  EXPECT_EQ(items[0].phone, "0503-3333-4444");
  EXPECT_EQ(items[0].address, "서울시 강남구 테헤란로 1 101동 202호");
  EXPECT_EQ(items[0].mallName, "쿠팡 실연동");
  // orderedAt carries no offset and is read as KST wall time.
  EXPECT_EQ(items[0].orderedAt, mall::live::fromKst({2026, 5, 13, 9, 15, 0, 0}));
  EXPECT_EQ(items[1].mallOrderID, "642538970006401437-90071992547409933");  // the cancelled line left out
  EXPECT_EQ(items[1].quantity, 2);
  EXPECT_EQ(items[1].productCode, "1000123");  // no seller code: Coupang's product id
  // An amount object is read through its units field.
  EXPECT_DOUBLE_EQ(items[1].orderPrice, 9900);
  EXPECT_EQ(items[2].mallOrderID, "9007199254740993-1");
}

TEST(LiveCoupangAdapter, refusalsBecomeTheSellersErrorWithoutSecrets) {
  struct Case {
    const char* name;
    int status;
    std::string body;  // owned: some are built from the page fixtures
    mall::live::MarketFault fault;
  };
  using mall::live::MarketFault;
  // 401 answers are told apart by their message: KeysRefused, ClockRejected or KeyExpired. A 200
  // answer with an error code, no data, a rounded id, an empty box, over-cancelled lines or a word
  // for a price fails the whole fetch as Unreadable rather than returning part of it.
  const std::array cases{
      Case{"garbled header", 401, R"({"code":"ERROR","message":"HMAC format is invalid."})", MarketFault::KeysRefused},
      Case{"wrong signature", 401, R"({"code":"ERROR","message":"Invalid signature."})", MarketFault::KeysRefused},
      Case{"stale date", 401, R"({"code":401,"message":"Specified signature is expired."})", MarketFault::ClockRejected},
      Case{"unknown key", 401, R"({"code":"ERROR","message":"Request is not authorized."})", MarketFault::KeysRefused},
      Case{"expired key", 401, R"({"code":"ERROR","message":"Access key is expired."})", MarketFault::KeyExpired},
      Case{"ip", 403, R"({"code":"ERROR","message":"Not allowed IP"})", MarketFault::IpNotAllowed},
      Case{"vendor", 404, R"({"code":"ERROR","message":"Invalid vendor ID"})", MarketFault::AccountMismatch},
      Case{"bad parameters", 400, R"({"code":400,"message":"status is required"})", MarketFault::Refused},
      Case{"over rate", 429, R"({"code":"ERROR","message":"Too Many Requests"})", MarketFault::RateLimited},
      Case{"down", 503, "<html>Service Unavailable</html>", MarketFault::Unavailable},
      Case{"not json", 200, "<html>", MarketFault::Unreadable},
      Case{"error code in 200", 200, R"({"code":"ERROR","message":"x","data":[]})", MarketFault::Unreadable},
      Case{"no data", 200, R"({"code":200,"message":"OK","nextToken":""})", MarketFault::Unreadable},
      Case{"id as double", 200, page(box("6.42538970006401e17", line("1", 1, 0, 0)), ""), MarketFault::Unreadable},
      Case{"box without lines", 200, page(box("1", ""), ""), MarketFault::Unreadable},
      Case{"more cancelled than ordered", 200, page(box("1", line("1", 1, 2, 0)), ""), MarketFault::Unreadable},
      Case{"price as words", 200, page(box("1", line("1", 1, 0, 0, "\"many\"")), ""), MarketFault::Unreadable},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Each answer is queued three times so that retried statuses meet the same answer again.
    // Unretried ones leave the extra copies unused.
    for (int i = 0; i < 3; ++i) f.market->serve(c.status, c.body);  // retries see the same answer
    const auto result = f.fetch();
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(*result.error, mall::live::marketErrorText(mall::live::kCoupangName, c.fault)) << c.name;
    const std::string auth = f.market->requests[0].headers.get("Authorization");
    // The signature is the text after the last '=' in the Authorization header. The error must
    // contain neither key nor this signature.
    const std::string signature = auth.substr(auth.rfind('=') + 1);
    for (const std::string& secret : {std::string(kAccess), std::string(kSecret), signature}) {
      EXPECT_EQ(result.error->find(secret), std::string::npos) << c.name;
    }
  }
}

TEST(LiveCoupangAdapter, missingKeysFailWithoutACall) {
  Fixture f;
  mall::Mall m = account();
  m.mpwd.clear();
  const auto result = f.adapter->fetchOrders(util::Context::background(), m, wallNow() - 24h);
  ASSERT_FALSE(result.ok());
  // A missing secret is reported as MissingKeys before any request is made.
  EXPECT_EQ(*result.error, mall::live::marketErrorText(mall::live::kCoupangName, mall::live::MarketFault::MissingKeys));
  EXPECT_TRUE(f.market->requests.empty());
  EXPECT_EQ(f.adapter->getMallType(), "COUPANG");
}

TEST(LiveCoupangAdapter, backsOffOn429And5xxThenSucceeds) {
  Fixture f;
  f.market->serve(429, R"({"code":"ERROR","message":"Too Many Requests"})");
  // The second answer, a Canned with status 0, is retried as well before the third succeeds.
  f.market->serve(Canned{0, "", true, {}, {}});
  f.market->serve(200, page(box("7", line("1", 1, 0, 0)), ""));
  const auto result = f.fetch();
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_EQ(result.value.size(), 1u);
  ASSERT_EQ(f.market->requests.size(), 3u);
  // The back-off doubles; the spacing of 200 ms is already covered by the waits.
  EXPECT_EQ(f.time.sleeps, (std::vector<mall::live::SteadyClock::duration>{500ms, 1000ms}));
  // Every attempt is signed afresh: the signed date follows the clock.
  EXPECT_NE(f.market->requests[0].headers.get("Authorization"), f.market->requests[2].headers.get("Authorization"));
}

TEST(LiveCoupangAdapter, deadlineMidWindowGivesThePagesReadAndContinuesFromTheToken) {
  Fixture f;
  const util::Context first = util::Context::background().withCancel();
  f.market->serve(200, page(box("11", line("1", 1, 0, 0)), "T-2"));
  // The Canned callback cancels the first context when page 2 is requested. The deadline therefore
  // falls after page 1 was read.
  f.market->serve(Canned{0, "", true, [&] { first.cancel(); }, {}});
  const auto cut = f.fetch(first);
  // A fetch cut short after at least one page still succeeds and returns what it read.
  ASSERT_TRUE(cut.ok()) << *cut.error;
  ASSERT_EQ(cut.value.size(), 1u);
  EXPECT_EQ(cut.value[0].mallOrderID, "11-1");

  // The next call starts at page 2 of the same window; the window is not read from page 1 again.
  f.market->serve(200, page(box("12", line("1", 1, 0, 0)), ""));
  // A later fetch with a fresh context resumes from T-2. The adapter keeps the place between
  // calls.
  const auto next = f.fetch();
  ASSERT_TRUE(next.ok()) << *next.error;
  ASSERT_EQ(f.market->requests.size(), 3u);
  EXPECT_TRUE(live_test::queryOf(f.market->requests[2].url).ends_with("&nextToken=T-2"));
  ASSERT_EQ(next.value.size(), 1u);
  EXPECT_EQ(next.value[0].mallOrderID, "12-1");

  // Once finished, the following call reads the window from its start.
  f.market->serve(200, page("", ""));
  ASSERT_TRUE(f.fetch().ok());
  // The fourth request has no nextToken: finishing the window cleared the kept place.
  EXPECT_EQ(live_test::queryOf(f.market->requests[3].url).find("nextToken"), std::string::npos);
}

TEST(LiveCoupangAdapter, deadlineBeforeAnyPageIsATimeoutAndKeepsThePlace) {
  Fixture f;
  const util::Context first = util::Context::background().withCancel();
  f.market->serve(200, page(box("11", line("1", 1, 0, 0)), "T-2"));
  f.market->serve(Canned{0, "", true, [&] { first.cancel(); }, {}});
  ASSERT_TRUE(f.fetch(first).ok());

  // Nothing read before this call's deadline: the account shows a timeout, the place is kept.
  const util::Context second = util::Context::background().withCancel();
  // The second context is cancelled at its first request, before any page is read. That fetch
  // fails with Unavailable.
  f.market->serve(Canned{0, "", true, [&] { second.cancel(); }, {}});
  const auto timedOut = f.fetch(second);
  ASSERT_FALSE(timedOut.ok());
  EXPECT_EQ(*timedOut.error, mall::live::marketErrorText(mall::live::kCoupangName, mall::live::MarketFault::Unavailable));

  f.market->serve(200, page("", ""));
  ASSERT_TRUE(f.fetch().ok());
  ASSERT_EQ(f.market->requests.size(), 4u);
  // The cancelled request and the next successful one both ask for T-2, so a failed resume does
  // not lose the place.
  EXPECT_TRUE(live_test::queryOf(f.market->requests[2].url).ends_with("&nextToken=T-2"));
  EXPECT_TRUE(live_test::queryOf(f.market->requests[3].url).ends_with("&nextToken=T-2"));
}

TEST(LiveCoupangAdapter, windowedFetchReportsItsReachAndAnotherAdapterContinuesFromThePlace) {
  using mall::live::ResumePoint;
  Fixture f;
  // yesterday is the start of the previous KST day, the start of the window a 24-hour look-back
  // falls in.
  const mall::TimePoint yesterday = mall::live::kstDayStart(wallNow()) - 24h;
  const util::Context first = util::Context::background().withCancel();
  f.market->serve(200, page(box("11", line("1", 1, 0, 0)), "T-2"));
  f.market->serve(Canned{0, "", true, [&] { first.cancel(); }, {}});
  const auto cut = f.adapter->fetchOrdersFrom(first, account(), wallNow() - 24h, std::nullopt);
  ASSERT_TRUE(cut.ok()) << *cut.error;
  ASSERT_EQ(cut.value.orders.size(), 1u);
  // Stopped in its first window: nothing read to the end yet, so the reach is that window's start.
  EXPECT_EQ(cut.value.readTo, yesterday);
  ASSERT_TRUE(cut.value.unfinished.has_value());
  // The window spans 48 hours from yesterday, to the end of the current KST day, and resumes at
  // T-2.
  EXPECT_EQ(*cut.value.unfinished, (ResumePoint{yesterday, yesterday + 48h, "T-2", ""}));

  // A program started afresh, given the place, asks page 2 of that window, then stops at the time
  // the fetch began, not at the window's end (tomorrow's midnight).
  Fixture restarted;
  restarted.market->serve(200, page(box("12", line("1", 1, 0, 0)), ""));
  // The restarted adapter has no kept place of its own. The ResumePoint passed in decides where
  // reading starts, not the ten-minute look-back, and readTo ends at the wall clock.
  const auto next =
      restarted.adapter->fetchOrdersFrom(util::Context::background(), account(), wallNow() - 10min, cut.value.unfinished);
  ASSERT_TRUE(next.ok()) << *next.error;
  ASSERT_EQ(restarted.market->requests.size(), 1u);
  EXPECT_TRUE(live_test::queryOf(restarted.market->requests[0].url).ends_with("&nextToken=T-2"));
  EXPECT_EQ(next.value.orders.size(), 1u);
  EXPECT_EQ(next.value.readTo, wallNow());
  EXPECT_FALSE(next.value.unfinished.has_value());
}
