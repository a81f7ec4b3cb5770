// Order confirmation at the three stand-ins: Naver's confirm call with its own answer lists, and
// a confirmed line leaving what each marketplace lists as new.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "marketplaces_fixture.h"

using namespace marketplaces_test;

namespace {

std::string naverToken(StandIn& standIn) {
  const auto a = standIn.account(marketplaces::kNaver);
  const std::string ts = std::to_string(standIn.nowMs());
  return standIn
      .call("POST", "/external/v1/oauth2/token", {"Content-Type: application/x-www-form-urlencoded"},
            "client_id=" + a.clientId + "&timestamp=" + ts + "&grant_type=client_credentials&client_secret_sign=" +
                formEncode(naverSign(a.clientId, ts, a.clientSecret)) + "&type=SELF")
      .json()
      .value("access_token", "");
}

Answer naverPost(StandIn& standIn, const std::string& bearer, const std::string& what, const nlohmann::json& body) {
  // The limiter is cleared before each call, so tests that make many calls within one second are
  // not refused by the per-second limit.
  standIn.services().rates.clear();
  return standIn.call("POST", "/external/v1/pay-order/seller/product-orders/" + what,
                      {"Authorization: Bearer " + bearer, "Content-Type: application/json"}, body.dump());
}

// Filters the store's lines, which come back in seq order, by status.
std::vector<marketplaces::OrderLine> linesIn(StandIn& standIn, std::string_view marketplace, std::string_view status) {
  std::vector<marketplaces::OrderLine> out;
  for (auto& l : standIn.store().allLines(marketplace)) {
    if (l.status == status) out.push_back(std::move(l));
  }
  return out;
}

}  // namespace

TEST(NaverConfirm, AnswersEachProductOrderInItsOwnLists) {
  StandIn standIn;
  const std::string bearer = naverToken(standIn);
  const auto paid = linesIn(standIn, marketplaces::kNaver, "PAYED");
  const auto cancelled = linesIn(standIn, marketplaces::kNaver, "CANCELED");
  ASSERT_GE(paid.size(), 3u);
  ASSERT_FALSE(cancelled.empty());

  // paid[1] appears twice, and a cancelled id and an unknown id are mixed in. Only the first
  // occurrence of each paid id should succeed, and the failures should come back in request order.
  const nlohmann::json ids{paid[0].lineId, paid[1].lineId, paid[1].lineId, cancelled[0].lineId, "1999999999999999"};
  const Answer first = naverPost(standIn, bearer, "confirm", {{"productOrderIds", ids}});
  ASSERT_EQ(first.status, 200) << first.body;
  const auto data = first.json()["data"];
  std::vector<std::string> confirmed;
  for (const auto& s : data["successProductOrderInfos"]) confirmed.push_back(s["productOrderId"]);
  EXPECT_EQ(confirmed, (std::vector<std::string>{paid[0].lineId, paid[1].lineId}));
  EXPECT_FALSE(data.contains("successProductOrderIds")) << "the confirm answer has lists of its own";
  std::vector<std::string> codes;
  for (const auto& f : data["failProductOrderInfos"]) codes.push_back(f["code"]);
  EXPECT_EQ(codes, (std::vector<std::string>{"104131", "104442", "101009"})) << "duplicate, cancelled, another seller's";

  // Confirming paid[0] a second time has to fail on its own.
  const Answer again = naverPost(standIn, bearer, "confirm", {{"productOrderIds", {paid[0].lineId}}});
  EXPECT_EQ(again.json()["data"]["failProductOrderInfos"][0]["code"], "105306") << "already confirmed";

  nlohmann::json tooMany = nlohmann::json::array();
  // The same id 31 times, so the list is refused for its size whatever its entries hold.
  for (std::size_t i = 0; i < 31; ++i) tooMany.push_back(paid[2].lineId);
  struct Case {
    const char* name;
    nlohmann::json body;
  };
  for (const auto& c : std::vector<Case>{{"31 ids", {{"productOrderIds", tooMany}}},
                                         {"no ids", {{"productOrderIds", nlohmann::json::array()}}},
                                         {"ids as numbers", {{"productOrderIds", {2026051300000001LL}}}},
                                         {"no list", nlohmann::json::object()}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(naverPost(standIn, bearer, "confirm", c.body).status, 400);
  }
  // paid[2] was named in every refused call above, yet it still has to be PAYED.
  EXPECT_EQ(standIn.store().linesByLineIds(marketplaces::kNaver, standIn.account(marketplaces::kNaver).mName,
                                           {paid[2].lineId})[0].status,
            "PAYED")
      << "a refused call confirms nothing";
}

TEST(ConfirmedOrders, LeaveWhatEachMarketplaceListsAsNew) {
  StandIn standIn;
  const std::int64_t now = standIn.nowMs() / 1000;
  const std::string bearer = naverToken(standIn);
  const auto coupang = standIn.account(marketplaces::kCoupang);
  const auto eleven = standIn.account(marketplaces::kElevenSt);

  struct Case {
    std::string_view marketplace;
    std::string_view newStatus;
    std::function<int(const marketplaces::OrderLine&)> confirm;  // the HTTP status
    std::function<std::set<std::string>()> listedNew;            // "orderId/lineId"s the collector would take as new
  };
  const std::string coupangBase = "/v2/providers/openapi/apis/api/v4/vendors/" + coupang.vendorId;
  // Per marketplace: the status of a new line, the confirm call, and the set the collector would
  // take as new.
  const std::vector<Case> cases{
      {marketplaces::kCoupang, "ACCEPT",
       [&](const marketplaces::OrderLine& l) {
         const std::string path = coupangBase + "/ordersheets/acknowledgement";
         // The body carries shipmentBoxIds as numbers, so the box id text is converted with stoll.
         return standIn
             .call("PATCH", path,
                   {coupangAuthorization(coupang, now, "PATCH", path, ""), "Content-Type: application/json;charset=UTF-8"},
                   nlohmann::json{{"vendorId", coupang.vendorId}, {"shipmentBoxIds", {std::stoll(l.boxId)}}}.dump())
             .status;
       },
       [&] {
         const std::string path = "/v2/providers/openapi/apis/api/v5/vendors/" + coupang.vendorId + "/ordersheets";
         std::set<std::string> ids;
         std::string token;
         // Pages follow nextToken until it comes back empty; the limiter is cleared before each
         // page.
         do {
           standIn.services().rates.clear();
           // The window runs from yesterday's date to today's, with "+09:00" sent as "%2B09:00"
           // because the query parser reads '+' as a blank.
           const std::string query = "createdAtFrom=" + kstText(now - 86400, "%Y-%m-%d") + "%2B09:00&createdAtTo=" +
                                     kstText(now, "%Y-%m-%d") + "%2B09:00&maxPerPage=50&status=ACCEPT" +
                                     (token.empty() ? "" : "&nextToken=" + token);
           const auto doc =
               standIn.call("GET", path + "?" + query, {coupangAuthorization(coupang, now, "GET", path, query)}).json();
           for (const auto& box : doc["data"]) {
             for (const auto& item : box["orderItems"]) {
               // Both ids are JSON numbers here, so they are turned into text to compare with the
               // store's strings.
               ids.insert(std::to_string(box["orderId"].get<std::int64_t>()) + "/" +
                          std::to_string(item["vendorItemId"].get<std::int64_t>()));
             }
           }
           token = doc.value("nextToken", "");
         } while (!token.empty());
         return ids;
       }},
      {marketplaces::kNaver, "PAYED",
       [&](const marketplaces::OrderLine& l) {
         return naverPost(standIn, bearer, "confirm", {{"productOrderIds", {l.lineId}}}).status;
       },
       [&] {
         // Still listed as paid (a confirmation is no change of its own); the details say it is taken on.
         std::vector<std::string> all;
         for (const auto& l : standIn.store().allLines(marketplaces::kNaver)) all.push_back(l.lineId);
         std::set<std::string> ids;
         // Details are asked for 300 ids at a time, covering every Naver line in the store.
         for (std::size_t at = 0; at < all.size(); at += 300) {
           const std::vector<std::string> batch(all.begin() + static_cast<std::ptrdiff_t>(at),
                                                all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + 300)));
           const Answer details = naverPost(standIn, bearer, "query", {{"productOrderIds", batch}});
           EXPECT_EQ(details.status, 200) << details.body;
           const auto doc = details.json();
           for (const auto& e : doc["data"]) {
             const auto& po = e["productOrder"];
             // A confirmed line stays PAYED, so only a NOT_YET placeOrderStatus marks it as new.
             if (po["productOrderStatus"] == "PAYED" && po["placeOrderStatus"] == "NOT_YET") {
               ids.insert(e["order"]["orderId"].get<std::string>() + "/" + po["productOrderId"].get<std::string>());
             }
           }
         }
         return ids;
       }},
      {marketplaces::kElevenSt, "COMPLETE",
       [&](const marketplaces::OrderLine& l) {
         standIn.services().rates.clear();
         // The path carries ordNo, ordPrdSeq, then dlvNo; the result is 0 unless the body has
         // result_code 0, so an HTTP 200 carrying an error code still fails the case.
         const auto a = standIn.call("GET", "/rest/ordservices/reqpackaging/" + l.orderId + "/" + l.lineId + "/N/0/" + l.boxId,
                                     {"openapikey: " + eleven.apiKey});
         return a.body.find("<result_code>0</result_code>") != std::string::npos ? a.status : 0;
       },
       [&] {
         std::set<std::string> ids;
         // The expected set comes from the store: COMPLETE lines paid within the last day.
         for (const auto& l : standIn.store().paidLines(marketplaces::kElevenSt, eleven.mName, "COMPLETE", now - 86400, now)) {
           ids.insert(l.orderId + "/" + l.lineId);
         }
         standIn.services().rates.clear();
         // The same window in the YYYYMMDDhhmm layout.
         const auto a = standIn.call("GET", "/rest/ordservices/complete/" + kstText(now - 86400, "%Y%m%d%H%M") + "/" +
                                                kstText(now, "%Y%m%d%H%M"),
                                     {"openapikey: " + eleven.apiKey});
         // The answer itself must agree with the store: the route reads COMPLETE lines only.
         std::set<std::string> listed;
         // Tags with and without `ns2:` are both accepted, and ordPrdSeq has to follow ordNo
         // directly.
         const std::regex row("<(?:ns2:)?ordNo>([0-9]+)</(?:ns2:)?ordNo><(?:ns2:)?ordPrdSeq>([0-9]+)</");
         for (std::sregex_iterator it(a.body.begin(), a.body.end(), row), end; it != end; ++it) {
           listed.insert((*it)[1].str() + "/" + (*it)[2].str());
         }
         EXPECT_EQ(listed, ids);
         return listed;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.marketplace));
    const auto fresh = linesIn(standIn, c.marketplace, c.newStatus);
    ASSERT_FALSE(fresh.empty());
    const auto& line = fresh.back();  // paid most recently: inside every window asked
    const std::string id = line.orderId + "/" + line.lineId;
    const auto before = c.listedNew();
    // The line has to be listed as new before it is confirmed, or the check after the confirm
    // would prove nothing.
    ASSERT_TRUE(before.count(id)) << "new before: " << id << " among " << before.size();
    EXPECT_EQ(c.confirm(line), 200);
    EXPECT_FALSE(c.listedNew().count(id)) << "not new after";
    // The stored status must have moved away from the new state, for example Naver PAYED to
    // PLACED.
    for (const auto& l : standIn.store().allLines(c.marketplace)) {
      if (l.seq == line.seq) {
        EXPECT_NE(l.status, c.newStatus) << "the stand-in shows it confirmed";
      }
    }
  }
}
