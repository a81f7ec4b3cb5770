// The live 11st adapter against a recording fake, with its EUC-KR conversion and its strict
// local-name XML reader.
#include "mall/live/eleven_street_adapter.h"

#include <array>
#include <chrono>

#include <gtest/gtest.h>

#include "mall/live/euc_kr.h"
#include "mall/live/kst_time.h"
#include "mall/live/local_name_xml.h"
#include "unit/mall/live/fake_market.h"

namespace {

using namespace std::chrono_literals;
using live_test::Canned;
using live_test::FakeMarket;
using live_test::FakeTime;
using live_test::wallNow;
using mall::live::ElevenStreetLiveAdapter;
using mall::live::MarketFault;

// The key goes out only as the openapikey header, and the refusal test checks that no error text
// ever contains it.
constexpr const char* kApiKey = "api-key-11st-5c3e";

// The account's mName is copied into every item's mallName, and mapiKey becomes the request
// header. No other Mall field is set.
mall::Mall account() {
  mall::Mall m;
  m.mName = "11번가 실연동";
  m.mapiKey = kApiKey;
  return m;
}


// An order row; `p` is the prefix of the row's children ("ns2:" or "").
std::string row(const std::string& p, const std::string& ordNo, const std::string& seq, const std::string& qty = "2") {
  // With p empty, the children are unprefixed while the row element keeps its ns2: prefix. This
  // lets one answer mix prefixed and plain rows.
  const auto el = [&](const std::string& name, const std::string& value) {
    return "<" + p + name + ">" + value + "</" + p + name + ">";
  };
  // Each row carries an escaped ampersand, a CDATA detail address holding a literal angle-bracket
  // pair, and the text "null" as the delivery note. qty defaults to 2, and the first adapter test
  // passes "0" to get a row with nothing to ship.
  return "<ns2:order>" + el("ordNo", ordNo) + el("ordPrdSeq", seq) + el("dlvNo", "5001") + el("prdNo", "3300001") +
         el("sellerPrdCd", "CUP-9") + el("prdNm", "머그컵 &amp; 받침") + el("slctPrdOptNm", "색상:파랑") +
         el("ordQty", qty) + el("selPrc", "8900") + el("ordNm", "정구매") + el("rcvrNm", "한수령") +
         el("rcvrPrtblNo", "010-2222-3333") + el("rcvrBaseAddr", "대전시 유성구 2") + el("rcvrDtlsAddr", "<![CDATA[3층 <뒤>]]>") +
         el("ordDt", "2026-05-13 09:15:00") + el("ordDlvReqCont", "null") + "</ns2:order>";
}

std::string eucKrAnswer(const std::string& inner) {
  // The body is assembled as UTF-8 and then converted, so its prolog declares euc-kr while the
  // bytes really are EUC-KR. The root is ns2:orders, which the "other root" case alters.
  const std::string utf8 = R"(<?xml version="1.0" encoding="euc-kr" standalone="yes"?>)"
                           "\n<ns2:orders xmlns:ns2=\"http://skt.tmall.business.openapi.spring.service.client.domain/\">" +
                           inner + "</ns2:orders>";
  // The dereference relies on every character used by these tests having a code in the conversion.
  return *mall::live::utf8ToEucKr(utf8);
}

// A result_code/result_text pair sits directly under the root. Code "0" reads as no orders, and
// the refusal table maps the negative codes to faults.
std::string resultAnswer(const std::string& code, const std::string& text) {
  return eucKrAnswer("<result_code>" + code + "</result_code><result_text>" + text + "</result_text>");
}

// Members initialise in declaration order. makeSettings fills settings with the fake market and
// the fake clock before the adapter is built from them.
struct Fixture {
  mall::live::LiveSettings settings;
  FakeTime time{wallNow()};
  std::shared_ptr<FakeMarket> market = live_test::makeSettings(settings, time);
  std::shared_ptr<ElevenStreetLiveAdapter> adapter = std::make_shared<ElevenStreetLiveAdapter>(settings);

  // The since value is one day before the fake wall clock, so the first adapter test expects a
  // single window from wall-24h to wall.
  mall::Outcome<std::vector<mall::OrderItem>> fetch(const util::Context& ctx = util::Context::background()) {
    return adapter->fetchOrders(ctx, account(), time.wall - 24h);
  }
};

}  // namespace

// eucKrToUtf8 and utf8ToEucKr are checked on the same text in both directions. An empty input
// converts to an empty output.
TEST(LiveEucKr, convertsCodePage949BothWays) {
  EXPECT_EQ(mall::live::eucKrToUtf8("\xC7\xD1\xB1\xDB \xC1\xD6\xB9\xAE"), "한글 주문");
  EXPECT_EQ(mall::live::utf8ToEucKr("한글 주문"), "\xC7\xD1\xB1\xDB \xC1\xD6\xB9\xAE");
  EXPECT_EQ(mall::live::eucKrToUtf8("\x8C\x63"), "똠");  // outside EUC-KR proper, inside code page 949
  EXPECT_EQ(mall::live::eucKrToUtf8(""), "");
}

// A failed conversion gives an empty optional, not a string with replaced characters.
TEST(LiveEucKr, refusesBytesOrCharactersItCannotConvert) {
  EXPECT_FALSE(mall::live::eucKrToUtf8("abc\xC7").has_value());        // cut in the middle of a character
  EXPECT_FALSE(mall::live::eucKrToUtf8("\xFF\xFF").has_value());       // no such character
  EXPECT_FALSE(mall::live::utf8ToEucKr("\xF0\x9F\x98\x80").has_value());  // an emoji has no code
  EXPECT_FALSE(mall::live::utf8ToEucKr("\xC3").has_value());           // broken UTF-8
}

// x and a:x both count as "x" because matching uses the local name. Named entities, decimal and
// hex character references, and CDATA all end up in text. The prolog, the comment, the attributes
// in either quote style and the trailing newline are all accepted.
TEST(LiveLocalNameXml, readsElementsByLocalName) {
  const auto root = mall::live::parseLocalNameXml(
      "<?xml version=\"1.0\"?><!-- c --><a:root xmlns:a='u' k=\"v\"><a:x>1 &lt;&#54620;&#xAE00;&gt;</a:x>"
      "<x><![CDATA[<raw>]]></x><y/></a:root>\n");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->name, "root");
  const auto xs = root->childrenNamed("x");
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_EQ(xs[0]->text, "1 <한글>");
  EXPECT_EQ(xs[1]->text, "<raw>");
  ASSERT_NE(root->child("y"), nullptr);
  EXPECT_EQ(root->child("z"), nullptr);
}

// Each case must be refused and must fill the error string. The cases are: nothing at all, bare
// text, crossed or unclosed tags, an undeclared named entity, a zero character reference, an
// entity defined in a DOCTYPE, two roots, trailing text, an unquoted attribute, attributes with no
// space between them, a stray ]]>, and an unterminated CDATA section or comment.
TEST(LiveLocalNameXml, refusesWhatIsNotWellFormed) {
  const std::array<const char*, 14> cases{
      "",
      "just text",
      "<a><b></a></b>",
      "<a>&nbsp;</a>",
      "<a>&#0;</a>",
      "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>",
      "<a></a><b></b>",
      "<a></a>trailing",
      "<a><b></b>",
      "<a k=v></a>",
      "<a k=\"1\"k2=\"2\"></a>",
      "<a>]]></a>",
      "<a><![CDATA[open</a>",
      "<a><!-- open</a>",
  };
  for (const char* c : cases) {
    std::string error;
    EXPECT_FALSE(mall::live::parseLocalNameXml(c, &error).has_value()) << c;
    EXPECT_FALSE(error.empty()) << c;
  }
  // A hundred unclosed opening tags must also be refused. Only the result is checked here, not the
  // error text.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<a>";
  EXPECT_FALSE(mall::live::parseLocalNameXml(deep).has_value());
}

// The URL has the form complete/{from}/{to}, each written as a 12-digit minute stamp, with from =
// wall-24h and to = wall. The key travels only in the header.
TEST(LiveElevenStreetAdapter, asksTheWindowWithTheKeyAndReadsPrefixedAndPlainRows) {
  Fixture f;
  f.market->serve(200, eucKrAnswer(row("ns2:", "202605130001", "1") + row("", "202605130002", "2") +
                                   row("", "202605130003", "1", "0")));
  const auto result = f.fetch();
  ASSERT_TRUE(result.ok()) << *result.error;
  ASSERT_EQ(f.market->requests.size(), 1u);
  const auto& r = f.market->requests[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.url, "http://11st.test/rest/ordservices/complete/202605121002/202605131002");
  EXPECT_EQ(r.headers.get("openapikey"), kApiKey);

  const auto& items = result.value;
  ASSERT_EQ(items.size(), 2u);  // the line with nothing left to ship is not an order
  // mallOrderID is ordNo and ordPrdSeq joined by a hyphen.
  EXPECT_EQ(items[0].mallOrderID, "202605130001-1");
  EXPECT_EQ(items[1].mallOrderID, "202605130002-2");
  EXPECT_EQ(items[0].productCode, "CUP-9");
  EXPECT_EQ(items[0].optionName, "색상:파랑");
  EXPECT_EQ(items[0].quantity, 2);
  EXPECT_DOUBLE_EQ(items[0].orderPrice, 8900);
  EXPECT_EQ(items[0].buyerName, "정구매");
  EXPECT_EQ(items[0].receiver, "한수령");
  EXPECT_EQ(items[0].phone, "010-2222-3333");
  // The base and detail addresses are joined with one space. The CDATA detail keeps its brackets,
  // and the &amp; in prdNm comes back as a plain ampersand.
  EXPECT_EQ(items[0].address, "대전시 유성구 2 3층 <뒤>");
  EXPECT_EQ(items[0].mallName, "11번가 실연동");
  // ordDt has no zone, so it is read as Korean time.
  EXPECT_EQ(items[0].orderedAt, mall::live::fromKst({2026, 5, 13, 9, 15, 0, 0}));
}

TEST(LiveElevenStreetAdapter, emptyAnswerIsNoOrders) {
  Fixture f;
  // Result code "0" with a message is a successful empty read, not a refusal.
  f.market->serve(200, resultAnswer("0", "조회된 주문이 없습니다."));
  const auto result = f.fetch();
  ASSERT_TRUE(result.ok()) << *result.error;
  EXPECT_TRUE(result.value.empty());
}

// Every error must equal the shared marketErrorText for the 11st name and the expected fault. It
// must never echo the key.
TEST(LiveElevenStreetAdapter, refusalsAndUnreadableAnswersBecomeTheSellersError) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    MarketFault fault;
  };
  // The codes map as follows: -1 is KeysRefused, -997 is KeyExpired, -998 is IpNotAllowed, and -2
  // is Refused. HTTP 503 is Unavailable. HTML, bytes that cannot be converted, a changed root, a
  // row missing ordQty, a non-numeric quantity and a non-numeric result code are all Unreadable.
  const std::array cases{
      Case{"unknown key", 200, resultAnswer("-1", "인증키가 올바르지 않습니다."), MarketFault::KeysRefused},
      Case{"expired key", 200, resultAnswer("-997", "API 키가 만료되었습니다."), MarketFault::KeyExpired},
      Case{"ip", 200, resultAnswer("-998", "허용되지 않은 IP입니다."), MarketFault::IpNotAllowed},
      Case{"bad window", 200, resultAnswer("-2", "조회 기간이 올바르지 않습니다."), MarketFault::Refused},
      Case{"down", 503, "", MarketFault::Unavailable},
      Case{"html", 200, "<html><body>점검 중</body>", MarketFault::Unreadable},
      Case{"not euc-kr", 200, "<?xml version=\"1.0\" encoding=\"euc-kr\"?><orders>\xFF\xFF</orders>", MarketFault::Unreadable},
      Case{"other root", 200, eucKrAnswer("").replace(eucKrAnswer("").find("orders"), 6, "things"), MarketFault::Unreadable},
      Case{"row without quantity", 200, eucKrAnswer("<ns2:order><ordNo>1</ordNo><ordPrdSeq>1</ordPrdSeq></ns2:order>"), MarketFault::Unreadable},
      Case{"quantity in words", 200, eucKrAnswer(row("", "1", "1", "두개")), MarketFault::Unreadable},
      Case{"result code in words", 200, resultAnswer("실패", "x"), MarketFault::Unreadable},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Each answer is queued three times, so a case that is retried, such as 503, still finds its
    // answer on every attempt.
    for (int i = 0; i < 3; ++i) f.market->serve(c.status, c.body);
    const auto result = f.fetch();
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(*result.error, mall::live::marketErrorText(mall::live::kElevenStreetName, c.fault)) << c.name;
    EXPECT_EQ(result.error->find(kApiKey), std::string::npos) << c.name;
  }
}

TEST(LiveElevenStreetAdapter, backsOffOn5xxAndSpacesCalls) {
  Fixture f;
  // The 500 makes the first fetch wait and retry, and the retry takes the next queued answer.
  f.market->serve(500, "");
  f.market->serve(200, resultAnswer("0", ""));
  ASSERT_TRUE(f.fetch().ok());
  // No fake time passes between the two fetches, so the second one has to wait to keep the
  // per-account spacing.
  f.market->serve(200, resultAnswer("0", ""));
  ASSERT_TRUE(f.fetch().ok());
  // 500 ms back-off; the next call of the account comes 400 ms after the one before.
  EXPECT_EQ(f.time.sleeps, (std::vector<mall::live::SteadyClock::duration>{500ms, 400ms}));
}

TEST(LiveElevenStreetAdapter, windowCutByTheDeadlineIsAskedFirstNextTime) {
  Fixture f;
  const util::Context first = util::Context::background().withCancel();
  f.market->serve(200, eucKrAnswer(row("", "1", "1")));
  // When this answer is served, it cancels `first`, cutting the fetch after its first window has
  // been read.
  f.market->serve(Canned{0, "", true, [&] { first.cancel(); }, {}});
  // Going back nine days splits into a 7-day window and then a 2-day window ending at wall, as the
  // two URLs show. The cut second window still leaves a successful result holding the first
  // window's order.
  const auto cut = f.adapter->fetchOrders(first, account(), wallNow() - 24h * 9);  // two windows
  ASSERT_TRUE(cut.ok()) << *cut.error;
  EXPECT_EQ(cut.value.size(), 1u);
  EXPECT_EQ(f.market->requests[0].url, "http://11st.test/rest/ordservices/complete/202605041002/202605111002");
  EXPECT_EQ(f.market->requests[1].url, "http://11st.test/rest/ordservices/complete/202605111002/202605131002");

  // The cut window again (no paging to continue from), and nothing older.
  f.market->serve(200, resultAnswer("0", ""));
  // Only the cut 2-day window is asked for again. The finished 7-day window is not, even though
  // since reaches back nine days once more.
  ASSERT_TRUE(f.adapter->fetchOrders(util::Context::background(), account(), wallNow() - 24h * 9).ok());
  ASSERT_EQ(f.market->requests.size(), 3u);
  EXPECT_EQ(f.market->requests[2].url, "http://11st.test/rest/ordservices/complete/202605111002/202605131002");
}

TEST(LiveElevenStreetAdapter, windowedFetchReportsItsReachOnMinuteBounds) {
  using mall::live::ResumePoint;
  // Window bounds fall on whole minutes, so the expected times are floored the same way.
  const mall::TimePoint minute = std::chrono::floor<std::chrono::minutes>(wallNow());
  Fixture f;
  const util::Context first = util::Context::background().withCancel();
  f.market->serve(200, eucKrAnswer(row("", "1", "1")));
  f.market->serve(Canned{0, "", true, [&] { first.cancel(); }, {}});
  // With no resume point, readTo is the end of the last finished window: minute-48h. unfinished is
  // the cut window from minute-48h to minute, with both paging strings empty.
  const auto cut = f.adapter->fetchOrdersFrom(first, account(), wallNow() - 24h * 9, std::nullopt);
  ASSERT_TRUE(cut.ok()) << *cut.error;
  EXPECT_EQ(cut.value.readTo, minute - 48h);
  EXPECT_EQ(cut.value.unfinished, (ResumePoint{minute - 48h, minute, "", ""}));

  // A fresh fixture means a new adapter with no memory, so continuing depends only on the returned
  // ResumePoint. Although since is ten minutes before readTo, only the unfinished window is
  // requested, and readTo then reaches its end.
  Fixture restarted;
  restarted.market->serve(200, resultAnswer("0", ""));
  const auto next = restarted.adapter->fetchOrdersFrom(util::Context::background(), account(),
                                                       cut.value.readTo - 10min, cut.value.unfinished);
  ASSERT_TRUE(next.ok()) << *next.error;
  ASSERT_EQ(restarted.market->requests.size(), 1u);
  EXPECT_EQ(restarted.market->requests[0].url, "http://11st.test/rest/ordservices/complete/202605111002/202605131002");
  EXPECT_EQ(next.value.readTo, minute);
}
