// Naver's refusals on the token call and the bearer-checked reads, then `more` paging.
#include <gtest/gtest.h>

#include <set>

#include "marketplaces/naver/naver_sign.h"
#include "marketplaces_fixture.h"

using namespace marketplaces_test;

namespace {

// Every field left at its default yields the right token form, so each case below changes only the
// fields that should trigger its refusal. An empty clientId, timestamp or secret means "use the
// account's or the clock's value", so this struct can never send one of those as an empty string.
struct TokenForm {
  std::string clientId;  // "" = the account's
  std::string grantType = "client_credentials";
  std::string type = "SELF";
  std::string accountId;
  std::int64_t timestampShiftMs = 0;
  std::string timestamp;  // "" = now (+ shift)
  std::string secret;     // "" = the account's
};

// Builds the form in the order client_id, timestamp, grant_type, client_secret_sign, type, then
// account_id if set. It signs with the clientId and timestamp it actually sends, so the signature
// matches them unless the case swaps in another secret.
Answer askToken(StandIn& standIn, const TokenForm& f) {
  const auto a = standIn.account(marketplaces::kNaver);
  const std::string clientId = f.clientId.empty() ? a.clientId : f.clientId;
  // For example, nowMs 1766000000000 with a shift of -360000 gives the timestamp "1765999640000".
  const std::string ts = f.timestamp.empty() ? std::to_string(standIn.nowMs() + f.timestampShiftMs) : f.timestamp;
  std::string body = "client_id=" + formEncode(clientId) + "&timestamp=" + formEncode(ts) +
                     "&grant_type=" + formEncode(f.grantType) +
                     "&client_secret_sign=" + formEncode(naverSign(clientId, ts, f.secret.empty() ? a.clientSecret : f.secret)) +
                     "&type=" + f.type;
  // account_id is added only when set, so "SELLER without account_id" sends no such field at all
  // rather than an empty one.
  if (!f.accountId.empty()) body += "&account_id=" + formEncode(f.accountId);
  return standIn.call("POST", "/external/v1/oauth2/token", {"Content-Type: application/x-www-form-urlencoded"}, body);
}

// A default TokenForm is the right form. The result is empty when the answer object has no
// access_token, which the callers then check with ASSERT_FALSE or by a 200 on the next call.
std::string token(StandIn& standIn) {
  const Answer a = askToken(standIn, {});
  return a.json().value("access_token", "");
}

// The milliseconds are always written as .000. The offset goes out as %2B09:00 so the server sees
// a '+': the read test shows a literal '+' in the query is refused.
std::string fromText(std::int64_t t) { return kstText(t, "%Y-%m-%dT%H:%M:%S.000") + "%2B09:00"; }

// The query is appended exactly as given, so callers must encode it themselves.
Answer changed(StandIn& standIn, const std::string& bearer, const std::string& query) {
  return standIn.call("GET", "/external/v1/pay-order/seller/product-orders/last-changed-statuses?" + query,
                      {"Authorization: Bearer " + bearer});
}

}  // namespace

TEST(NaverSign, MatchesTheSheetsVector) {
  EXPECT_EQ(marketplaces::naverSecretSign("aaaabbbb", "1643956077762", "$2a$04$abcdefghijklmnopqrstuu"),
            "JDJhJDA0JGFiY2RlZmdoaWprbG1ub3BxcnN0dXU5NmhTSlZ2WnNKNmlWMFBTNm43M3IydzdzNG5JUmd1");
}

TEST(NaverContract, TokenCallRefusalsAreHitByAWrongFormAndPassedByTheRightOne) {
  StandIn standIn;
  struct Case {
    const char* name;
    TokenForm form;
    int status;
    std::string code;
    std::string message;  // "" = not checked
  };
  // Starts from a default TokenForm and applies one lambda, so each case differs from the right
  // form by exactly what its lambda sets.
  auto f = [](auto change) {
    TokenForm t;
    change(t);
    return t;
  };
  // Four minutes old passes while six minutes old or ahead is refused, so the accepted window lies
  // between those two. "timestamp in seconds" sends 10 digits where milliseconds are expected.
  const std::vector<Case> cases{
      {"right form (SELF)", {}, 200, "", ""},
      {"right form (SELLER with account_id)", f([](TokenForm& t) { t.type = "SELLER", t.accountId = "ncp_1abc"; }), 200, "", ""},
      {"timestamp 4 min old", f([](TokenForm& t) { t.timestampShiftMs = -240000; }), 200, "", ""},
      {"grant_type", f([](TokenForm& t) { t.grantType = "password"; }), 400, "BadRequest", ""},
      {"unknown client_id", f([](TokenForm& t) { t.clientId = "nobody00000000000000000"; }), 401, "GW.AUTHN", ""},
      {"type", f([](TokenForm& t) { t.type = "OTHER"; }), 400, "BadRequest", ""},
      {"SELLER without account_id", f([](TokenForm& t) { t.type = "SELLER"; }), 400, "BadRequest", ""},
      {"timestamp 6 min old", f([](TokenForm& t) { t.timestampShiftMs = -360000; }), 400, "BadRequest",
       "timestamp가 유효하지 않습니다."},
      {"timestamp 6 min ahead", f([](TokenForm& t) { t.timestampShiftMs = 360000; }), 400, "BadRequest",
       "timestamp가 유효하지 않습니다."},
      {"timestamp in seconds", f([](TokenForm& t) { t.timestamp = "1766000000"; }), 400, "BadRequest", ""},
      {"sign with another secret", f([](TokenForm& t) { t.secret = "$2a$04$abcdefghijklmnopqrstuu"; }), 401, "GW.AUTHN",
       "client_secret_sign이 올바르지 않습니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn.services().rates.clear();
    const Answer a = askToken(standIn, c.form);
    EXPECT_EQ(a.status, c.status) << a.body;
    const auto doc = a.json();
    if (c.status == 200) {
      EXPECT_EQ(doc["token_type"], "Bearer");
      // A fresh token's lifetime must be close to three hours (10800 s). A value a little under
      // that, such as 10790, still passes.
      EXPECT_GT(doc["expires_in"].get<int>(), 10700);
      continue;
    }
    EXPECT_EQ(doc.value("code", ""), c.code) << a.body;
    if (!c.message.empty()) {
      EXPECT_EQ(doc.value("message", ""), c.message);
    }
    // Every refusal, whatever its code, carries timestamp and traceId.
    EXPECT_TRUE(doc.contains("timestamp") && doc.contains("traceId")) << a.body;
  }
}

TEST(NaverContract, TheSameTokenComesBackWhileHalfAnHourOfItIsLeft) {
  StandIn standIn;
  const std::int64_t start = standIn.nowMs();
  const std::string first = token(standIn);
  ASSERT_FALSE(first.empty());
  // A second request during the token's lifetime returns the same token, not a new one.
  EXPECT_EQ(token(standIn), first);
  // 2 h 31 min later: 29 minutes left, so a new one; the old one still works until it expires.
  standIn.services().nowMs = [start] { return start + (2 * 3600 + 31 * 60) * 1000LL; };
  const std::string second = token(standIn);
  EXPECT_NE(second, first);
  // The query range is kept at one hour before start, so the only thing that changes between this
  // call and the next is the clock.
  EXPECT_EQ(changed(standIn, first, "lastChangedFrom=" + fromText(start / 1000 - 3600)).status, 200);
  // Three hours and one second after start, the first token has expired, so the same read that
  // passed above gets 401.
  standIn.services().nowMs = [start] { return start + 3 * 3600 * 1000LL + 1000; };
  EXPECT_EQ(changed(standIn, first, "lastChangedFrom=" + fromText(start / 1000 - 3600)).status, 401);
}

TEST(NaverContract, ReadRefusalsAreHitByAWrongRequestAndPassedByTheRightOne) {
  StandIn standIn;
  const std::string bearer = token(standIn);
  const std::int64_t now = standIn.nowMs() / 1000;
  // From is 24 hours back in KST with milliseconds but no offset, and each case adds its own form
  // of the offset.
  const std::string from = kstText(now - 86400, "%Y-%m-%dT%H:%M:%S.000");
  struct Case {
    const char* name;
    std::string bearer;
    std::string query;
    int status;
    std::string code;
  };
  // A literal '+' decodes to a space in a query, hence 400. substr(0, 19) keeps
  // yyyy-MM-ddTHH:mm:ss without ".000". limitCount 301 is one past the 300 the right request uses.
  const std::vector<Case> cases{
      {"right request", bearer, "lastChangedFrom=" + from + "%2B09:00&lastChangedType=PAYED&limitCount=300", 200, ""},
      {"no token", "", "lastChangedFrom=" + from + "%2B09:00", 401, "GW.AUTHN"},
      {"unknown token", "not-a-token", "lastChangedFrom=" + from + "%2B09:00", 401, "GW.AUTHN"},
      {"no lastChangedFrom", bearer, "lastChangedType=PAYED", 400, "BadRequest"},
      {"offset sent as a literal +", bearer, "lastChangedFrom=" + from + "+09:00", 400, "BadRequest"},
      {"no milliseconds", bearer, "lastChangedFrom=" + from.substr(0, 19) + "%2B09:00", 400, "BadRequest"},
      {"no offset", bearer, "lastChangedFrom=" + from, 400, "BadRequest"},
      {"limitCount 301", bearer, "lastChangedFrom=" + from + "%2B09:00&limitCount=301", 400, "BadRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn.services().rates.clear();
    // With no bearer, no Authorization header is sent at all, rather than "Bearer " with nothing
    // after it.
    const Answer a = c.bearer.empty()
                         ? standIn.call("GET", "/external/v1/pay-order/seller/product-orders/last-changed-statuses?" + c.query)
                         : changed(standIn, c.bearer, c.query);
    EXPECT_EQ(a.status, c.status) << a.body;
    if (!c.code.empty()) {
      EXPECT_EQ(a.json().value("code", ""), c.code) << a.body;
    }
    // Each BadRequest answer must also list invalidInputs.
    if (c.code == "BadRequest") {
      EXPECT_TRUE(a.json().contains("invalidInputs")) << a.body;
    }
  }
}

TEST(NaverContract, MorePagingReadsEveryPaidLineOnceAndTheQueryDetailsThem) {
  StandIn standIn;
  const std::string bearer = token(standIn);
  const std::int64_t now = standIn.nowMs() / 1000;
  std::set<std::string> want;
  // The expected set is every PAYED Naver line in the store.
  for (const auto& l : standIn.store().allLines(marketplaces::kNaver)) {
    if (l.status == "PAYED") want.insert(l.lineId);
  }
  // More than 120 lines at 50 a page needs at least three pages, which is why the check below
  // expects pages ≥ 3.
  ASSERT_GT(want.size(), 120u);
  std::set<std::string> seen;
  // Paging starts 24 hours back. An empty sequence means the first page sends no moreSequence.
  std::string from = fromText(now - 86400), sequence;
  int pages = 0;
  for (;;) {
    standIn.services().rates.clear();
    const Answer a = changed(standIn, bearer, "lastChangedFrom=" + from + "&lastChangedType=PAYED&limitCount=50" +
                                                  (sequence.empty() ? "" : "&moreSequence=" + sequence));
    ASSERT_EQ(a.status, 200) << a.body;
    const auto data = a.json()["data"];
    ASSERT_LE(data["lastChangeStatuses"].size(), 50u);
    for (const auto& row : data["lastChangeStatuses"]) {
      // insert returns false for an id seen before, so a row repeated across pages fails here.
      EXPECT_TRUE(seen.insert(row["productOrderId"].get<std::string>()).second) << row.dump();
    }
    ++pages;
    // Stops when an answer has no more. The 21-page cap keeps a never-ending more chain from
    // looping forever.
    if (!data.contains("more") || pages > 20) break;
    std::string moreFrom = data["more"]["moreFrom"];
    // moreFrom comes back with a literal '+', which is swapped for %2B before it is sent as the
    // next lastChangedFrom. If the '+' is absent, find gives npos and replace throws
    // std::out_of_range.
    from = moreFrom.replace(moreFrom.find('+'), 1, "%2B");
    sequence = data["more"]["moreSequence"];
  }
  EXPECT_GE(pages, 3);
  // Every PAYED line is read exactly once, and nothing else is read.
  EXPECT_EQ(seen, want);

  nlohmann::json ids = nlohmann::json::array();
  // Takes at most 300 of the expected ids, in the set's sorted order, before the foreign one is
  // added.
  for (auto it = want.begin(); ids.size() < 300 && it != want.end(); ++it) ids.push_back(*it);
  ids.push_back("1999999999999999");  // not this seller's
  const Answer details = standIn.call("POST", "/external/v1/pay-order/seller/product-orders/query",
                                      {"Authorization: Bearer " + bearer, "Content-Type: application/json"},
                                      nlohmann::json{{"productOrderIds", ids}, {"quantityClaimCompatibility", true}}.dump());
  ASSERT_EQ(details.status, 200) << details.body;
  const auto detailDoc = details.json();
  // The foreign id is dropped without an error: data holds one entry for each of this seller's
  // ids.
  EXPECT_EQ(detailDoc["data"].size(), ids.size() - 1);
  EXPECT_FALSE(detailDoc["data"][0]["productOrder"]["shippingAddress"]["baseAddress"].get<std::string>().empty());

  nlohmann::json tooMany = nlohmann::json::array();
  // Sends 301 made-up ids, one more than the first query stayed within. The call is refused with
  // 400 whether or not the ids exist.
  for (int i = 0; i < 301; ++i) tooMany.push_back(std::to_string(2026100000000000 + i));
  const Answer refused = standIn.call("POST", "/external/v1/pay-order/seller/product-orders/query",
                                      {"Authorization: Bearer " + bearer, "Content-Type: application/json"},
                                      nlohmann::json{{"productOrderIds", tooMany}}.dump());
  EXPECT_EQ(refused.status, 400) << refused.body;
}
