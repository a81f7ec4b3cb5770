// Coupang's refusals: each is hit by one wrong request and passed by the right one, then the
// order-sheet paging and its ids.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "marketplaces/coupang/cea.h"
#include "marketplaces_fixture.h"

using namespace marketplaces_test;

namespace {

// Describes one order-sheet GET. The defaults make the right request, and each case changes one
// field to make one wrong request.
struct Request {
  std::string version = "v5";
  std::string vendorId;  // "" = the account's
  std::string query;     // "" = a right day-mode query for yesterday..today
  // Seconds added to the signing time. The cases put the accepted skew between 290 and 301 seconds
  // in either direction.
  std::int64_t signShift = 0;
  // Rewrites the header line after signing (garbling), or the query signed vs the one sent.
  std::function<std::string(std::string)> header = [](std::string h) { return h; };
  std::string signedQuery;  // "" = the query sent
  // When false, no Authorization header is sent at all.
  bool sendAuthorization = true;
};

// Two KST days, yesterday through today, in v5's date form with the encoded offset.
std::string rightQuery(std::int64_t now) {
  return "createdAtFrom=" + kstText(now - 86400, "%Y-%m-%d") + "%2B09:00&createdAtTo=" + kstText(now, "%Y-%m-%d") +
         "%2B09:00&maxPerPage=50&status=ACCEPT";
}

// The path comes from version and vendor ID. The signature covers that path and either the sent
// query or signedQuery, at now plus signShift; header may then rewrite the finished line.
Answer send(StandIn& standIn, const Request& r) {
  const auto a = standIn.account(marketplaces::kCoupang);
  const std::int64_t now = standIn.nowMs() / 1000;
  const std::string path =
      "/v2/providers/openapi/apis/api/" + r.version + "/vendors/" + (r.vendorId.empty() ? a.vendorId : r.vendorId) + "/ordersheets";
  const std::string query = r.query.empty() ? rightQuery(now) : r.query;
  // X-Requested-By always carries the account's own vendor ID, even when the path names another
  // one.
  std::vector<std::string> headers{"Content-Type: application/json;charset=UTF-8", "X-Requested-By: " + a.vendorId};
  if (r.sendAuthorization) {
    headers.push_back(r.header(coupangAuthorization(a, now + r.signShift, "GET", path,
                                                    r.signedQuery.empty() ? query : r.signedQuery)));
  }
  return standIn.call("GET", path + "?" + query, headers);
}

}  // namespace

TEST(CoupangSignature, MatchesTheSheetsVectors) {
  // Pinned secret and date, so the hex must match exactly; the second vector has an empty query,
  // so its message is date + method + path alone.
  EXPECT_EQ(marketplaces::ceaSignature("test-secret", "260513T010203Z", "GET",
                                       "/v2/providers/openapi/apis/api/v4/vendors/A00012345/ordersheets",
                                       "createdAtFrom=2026-05-13&createdAtTo=2026-05-13&maxPerPage=50&status=ACCEPT"),
            "08c61b89ec5377db3adc0a7900f05351bd889fa26ad2122c77c82d3628a03458");
  EXPECT_EQ(marketplaces::ceaSignature("test-secret", "260513T010203Z", "PUT",
                                       "/v2/providers/seller_api/apis/api/v1/marketplace/vendor-items/3000000000/quantities/5", ""),
            "3ad59d577b078f345065710d518fca4d88faef635f6f357fd067e860d2a618a7");
}

TEST(CoupangSignature, HeaderParsingAcceptsBothSeparatorSpellings) {
  // A comma with or without a following space is accepted. Another algorithm, another scheme, a
  // missing field or a repeated field is each refused.
  EXPECT_TRUE(marketplaces::parseCeaHeader("CEA algorithm=HmacSHA256, access-key=k, signed-date=d, signature=s"));
  EXPECT_TRUE(marketplaces::parseCeaHeader("CEA algorithm=HmacSHA256,access-key=k,signed-date=d,signature=s"));
  EXPECT_FALSE(marketplaces::parseCeaHeader("CEA algorithm=HmacSHA1, access-key=k, signed-date=d, signature=s"));
  EXPECT_FALSE(marketplaces::parseCeaHeader("HMAC algorithm=HmacSHA256, access-key=k, signed-date=d, signature=s"));
  EXPECT_FALSE(marketplaces::parseCeaHeader("CEA algorithm=HmacSHA256, access-key=k, signed-date=d"));
  EXPECT_FALSE(marketplaces::parseCeaHeader("CEA algorithm=HmacSHA256, access-key=k, access-key=k, signed-date=d, signature=s"));
}

TEST(CoupangContract, EachRefusalIsHitByAWrongRequestAndPassedByTheRightOne) {
  StandIn standIn;
  const std::int64_t now = standIn.nowMs() / 1000;
  // Taken from the same clock send signs with, so the dates in the wrong queries agree with the
  // signature's date.
  const std::string today = kstText(now, "%Y-%m-%d");
  struct Case {
    const char* name;
    Request request;
    int status;
    std::string message;  // "" = not checked
  };
  // These build a default Request with just one field changed.
  auto withHeader = [](std::function<std::string(std::string)> f) {
    Request r;
    r.header = std::move(f);
    return r;
  };
  auto withQuery = [](std::string q) {
    Request r;
    r.query = std::move(q);
    return r;
  };
  Request noAuth;
  noAuth.sendAuthorization = false;
  Request stale;
  stale.signShift = -301;
  Request ahead;
  ahead.signShift = 301;
  Request justInside;
  justInside.signShift = -290;
  Request questionMark;
  // Signed with a leading '?' but sent without one, so the server's message differs and the
  // signature fails.
  questionMark.signedQuery = "?" + rightQuery(now);
  Request reEncoded;  // signed with the '+' decoded, sent encoded
  reEncoded.signedQuery = "createdAtFrom=" + kstText(now - 86400, "%Y-%m-%d") + "+09:00&createdAtTo=" + today +
                          "+09:00&maxPerPage=50&status=ACCEPT";
  Request otherVendor;
  // The path is signed with this ID, so the signature holds and the refusal comes from the vendor
  // check (404).
  otherVendor.vendorId = "A99999999";
  Request v4;
  v4.version = "v4";
  // v4 takes plain dates and is refused when given an offset; v5 requires the offset.
  v4.query = "createdAtFrom=" + today + "&createdAtTo=" + today + "&maxPerPage=50&status=ACCEPT";
  Request v4WithOffset;
  v4WithOffset.version = "v4";
  v4WithOffset.query = "createdAtFrom=" + today + "%2B09:00&createdAtTo=" + today + "%2B09:00&status=ACCEPT";

  const std::vector<Case> cases{
      {"right request", Request{}, 200, "OK"},
      {"right request signed 290 s ago", justInside, 200, "OK"},
      {"v4 plain dates", v4, 200, "OK"},
      {"minute mode inside one day",
       withQuery("createdAtFrom=" + today + "T00:00%2B09:00&createdAtTo=" + today + "T23:59%2B09:00&searchType=timeFrame&status=ACCEPT"),
       200, "OK"},
      {"no Authorization", noAuth, 401, "HMAC format is invalid."},
      {"other scheme", withHeader([](std::string h) { return "Authorization: HMAC" + h.substr(h.find(" algorithm")); }), 401,
       "HMAC format is invalid."},
      {"other algorithm", withHeader([](std::string h) { return h.replace(h.find("HmacSHA256"), 10, "HmacSHA1"); }), 401,
       "HMAC format is invalid."},
      {"garbled", withHeader([](std::string h) { return h.substr(0, h.find(", signature")); }), 401, "HMAC format is invalid."},
      {"unknown access key",
       withHeader([](std::string h) {
         // Adding 11 skips the text "access-key=". The first four characters of the key are
         // overwritten, so the format stays valid but the key is unknown.
         const auto at = h.find("access-key=") + 11;
         return h.replace(at, 4, "ffff");
       }),
       401, "Request is not authorized."},
      {"signature of another message",
       withHeader([](std::string h) {
         // The last character is the final hex digit of the signature. A '0' becomes '1' and
         // anything else becomes '0', so it always changes while the format still parses.
         auto& c = h.back();
         c = c == '0' ? '1' : '0';
         return h;
       }),
       401, "Invalid signature."},
      {"'?' in the signed message", questionMark, 401, "Invalid signature."},
      {"query signed decoded, sent encoded", reEncoded, 401, "Invalid signature."},
      {"signed 301 s ago", stale, 401, "Specified signature is expired."},
      {"signed 301 s ahead", ahead, 401, "Specified signature is expired."},
      {"another vendor's id", otherVendor, 404, "Invalid vendor ID"},
      {"no status", withQuery("createdAtFrom=" + today + "%2B09:00&createdAtTo=" + today + "%2B09:00"), 400, ""},
      {"v5 date without offset", withQuery("createdAtFrom=" + today + "&createdAtTo=" + today + "&status=ACCEPT"), 400, ""},
      {"v5 offset sent as a literal +", withQuery("createdAtFrom=" + today + "+09:00&createdAtTo=" + today + "+09:00&status=ACCEPT"),
       400, ""},
      {"v4 date with offset", v4WithOffset, 400, ""},
      {"32 days", withQuery("createdAtFrom=" + kstText(now - 31 * 86400, "%Y-%m-%d") + "%2B09:00&createdAtTo=" + today +
                            "%2B09:00&status=ACCEPT"),
       400, ""},
      {"end before start", withQuery("createdAtFrom=" + today + "%2B09:00&createdAtTo=" + kstText(now - 86400, "%Y-%m-%d") +
                                     "%2B09:00&status=ACCEPT"),
       400, ""},
      {"51 per page", withQuery("createdAtFrom=" + today + "%2B09:00&createdAtTo=" + today + "%2B09:00&maxPerPage=51&status=ACCEPT"),
       400, ""},
      {"unknown nextToken",
       withQuery("createdAtFrom=" + today + "%2B09:00&createdAtTo=" + today + "%2B09:00&status=ACCEPT&nextToken=zz9"), 400, ""},
      {"minute mode across two dates",
       withQuery("createdAtFrom=" + kstText(now - 86400, "%Y-%m-%d") + "T12:00%2B09:00&createdAtTo=" + today +
                 "T11:00%2B09:00&searchType=timeFrame&status=ACCEPT"),
       400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn.services().rates.clear();  // the table is faster than the limit; that has its own test
    const Answer a = send(standIn, c.request);
    EXPECT_EQ(a.status, c.status) << a.body;
    if (!c.message.empty()) {
      EXPECT_EQ(a.json().value("message", ""), c.message) << a.body;
    }
    // Every 400 answer also carries code 400 in its JSON body.
    if (c.status == 400) {
      EXPECT_EQ(a.json()["code"], 400) << a.body;
    }
  }
}

TEST(CoupangContract, PagesEndWithAnEmptyTokenAndCarryEveryAcceptedBoxOnceWithExactIds) {
  StandIn standIn;
  const std::int64_t now = standIn.nowMs() / 1000;
  std::set<std::string> want;
  // Several lines can share one box, so a set of box IDs is built for the ACCEPT lines.
  for (const auto& l : standIn.store().allLines(marketplaces::kCoupang)) {
    if (l.status == "ACCEPT") want.insert(l.boxId);
  }
  // More than 100 boxes need at least 3 pages of 50.
  ASSERT_GT(want.size(), 100u);
  std::set<std::string> seen;
  std::string token;
  int pages = 0;
  bool severalLines = false, cancelledLine = false;
  // The loop follows nextToken until it is empty; the cap of 20 pages stops a token that never
  // ends.
  do {
    Request r;
    r.query = "createdAtFrom=" + kstText(now - 86400, "%Y-%m-%d") + "%2B09:00&createdAtTo=" + kstText(now, "%Y-%m-%d") +
              "%2B09:00&maxPerPage=50&status=ACCEPT" + (token.empty() ? "" : "&nextToken=" + token);
    const Answer a = send(standIn, r);
    ASSERT_EQ(a.status, 200) << a.body;
    const auto doc = a.json();
    ASSERT_LE(doc["data"].size(), 50u);
    for (const auto& box : doc["data"]) {
      // The exact digits must be in the text: a reader through double would get other ones.
      const std::string id = std::to_string(box["shipmentBoxId"].get<std::int64_t>());
      // Above 2^53 a double cannot hold every integer, so these IDs show whether a reader keeps
      // the exact digits.
      EXPECT_GT(box["shipmentBoxId"].get<std::int64_t>(), std::int64_t{1} << 53);
      EXPECT_GT(box["orderId"].get<std::int64_t>(), std::int64_t{1} << 53);
      EXPECT_NE(a.body.find("\"shipmentBoxId\":" + id), std::string::npos);
      // A box on two pages fails here.
      EXPECT_TRUE(seen.insert(id).second) << "box twice: " << id;
      EXPECT_EQ(box["status"], "ACCEPT");
      // At least one box must hold two or more items, and at least one item must be fully
      // cancelled (cancelCount equal to shippingCount).
      severalLines |= box["orderItems"].size() >= 2;
      for (const auto& item : box["orderItems"]) cancelledLine |= item["cancelCount"] == item["shippingCount"];
    }
    token = doc["nextToken"].get<std::string>();
    ++pages;
  } while (!token.empty() && pages < 20);
  EXPECT_GE(pages, 3);
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(severalLines);
  EXPECT_TRUE(cancelledLine);
}
