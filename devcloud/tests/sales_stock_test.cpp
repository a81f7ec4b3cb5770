// The sales figures and stock writes behind the sales and stock screens: which orders count, the
// date bounds, the 30-day sell-through, and what TEST mode does to stock writes.
#include <cmath>

#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "devcloud/orders/order_store.h"
#include "devcloud/server/api.h"

namespace devcloud_test {
namespace {

// Every order addOrder makes carries this mall name, and each summary query below filters on a
// mall, so the expected figures hold only the orders these tests add.
constexpr const char* kMall = "검증몰_매출";  // no seeded order is from this mall
// Both date bounds of the summary queries are this day; the absent-date case in
// anEmptyDateMeansNoBound expects 0 rows, so neither this day nor the older order falls in the
// default 30-day window.
constexpr const char* kDay = "2021-03-04";    // nor from this day

// Adds a product whose retail and selling prices both equal price and whose cost is 0, with one
// option "<gid>-01" holding the given stock. sold_30d is stored as 500, so the sell-through test
// can show that this stored figure is not added to the counted sales.
void addProduct(CloudFixture& cloud, const std::string& gid, const std::string& brand, std::int64_t price,
                std::int64_t stock) {
  cloud.db().run("INSERT INTO products (gid, gmodel, gbrand, gname, price_retail, price_selling, price_cost, reg_day, "
                 "sold_30d) VALUES (?, ?, ?, ?, ?, ?, 0, '2021-01-01', 500)",
                 {gid, gid, brand, gid + " 상품", price, price});
  cloud.db().run("INSERT INTO product_options (goid, gid, goname, goption, barcode, stock, position) "
                 "VALUES (?, ?, '단품', 'FREE', '8800000000000', ?, 1)",
                 {gid + "-01", gid, stock});
}

// One order line: product id, quantity and the unit price the customer paid, which may sit below
// the product's selling price, as 9000 against 10000 for a coupon.
struct Line {
  std::string gid;
  std::int64_t qty;
  double price;
};

// Inserts an order of kMall through the order store rather than raw SQL, with source TEST and the
// given status and mode. totalAmount is the sum of qty x price, e.g. {1 x 9000, 1 x 20000} gives
// 29000. ASSERT_TRUE in a void helper ends only this helper, so the calling test goes on after a
// failed insert.
void addOrder(CloudFixture& cloud, const std::string& id, const std::string& time, const std::string& status,
              const std::string& mode, const std::vector<Line>& lines) {
  devcloud::NewOrder o;
  o.orderId = o.mallOrderId = id;
  o.mallName = kMall;
  o.orderTime = time;
  o.buyerName = o.receiverName = "검증";
  o.status = status;
  o.mode = mode;
  o.source = "TEST";
  for (const auto& l : lines) {
    o.items.push_back({l.gid, l.gid, "FREE", l.qty, l.price, false});
    o.totalAmount += static_cast<double>(l.qty) * l.price;
  }
  ASSERT_TRUE(devcloud::insertOrder(cloud.db(), o)) << id;
}

// A non-200 answer is recorded as a failure, but its body is still parsed and returned, so the
// caller's own assertions report what came back.
nlohmann::json summary(CloudFixture& cloud, const std::string& query) {
  auto a = cloud.call("GET", "/api/v1/erp/sales/summary?" + query);
  EXPECT_EQ(a.status, 200) << query;
  return a.json();
}

TEST(DevCloudSales, summaryCountsLiveSalesOnceAndClaimsOncePerOrder) {
  CloudFixture cloud;
  const std::string token = cloud.login("cs_park", kStaffPassword);
  addProduct(cloud, "H13-A", "검증A", 10000, 5);
  addProduct(cloud, "H13-B", "검증B", 20000, 5);
  const std::string at = std::string(kDay) + " 10:00:00";
  // Brand A sells 2 x 10000 here and 1 x 9000 on the two-brand order. Its row therefore shows 3
  // sold, 29000 paid and 30000 at the 10000 selling price.
  addOrder(cloud, "H13-LIVE", at, "NEW", "PROD", {{"H13-A", 2, 10000}});
  // Two brands on one order with one claim: one row per brand, one claim in the totals.
  addOrder(cloud, "H13-TWO", at, "SHIPPED", "PROD", {{"H13-A", 1, 9000}, {"H13-B", 1, 20000}});
  // The claim belongs to H13-TWO, whose lines fall under both brands, so each brand row counts it
  // while the totals count it once.
  cloud.db().run("INSERT INTO claims VALUES ('CLM-H13', 'H13-TWO', ?, '검증', 'RETURN_PICKUP', '변심', 'RECEIVED', ?)",
                 {kMall, at});
  // Cancelled and sold-out-closed orders add no sales, only claims in brand A's row: with TWO's
  // claim that makes A's 3.
  addOrder(cloud, "H13-CANCELLED", at, "CANCELLED", "PROD", {{"H13-A", 1, 10000}});
  addOrder(cloud, "H13-CLOSED", at, "NEW", "PROD", {{"H13-A", 3, 10000}});
  // Test collections, one of them moved to a live status afterwards.
  addOrder(cloud, "H13-TEST", at, "TEST_COLLECTED", "TEST", {{"H13-A", 4, 10000}});
  addOrder(cloud, "H13-TEST-MOVED", at, "TEST_COLLECTED", "TEST", {{"H13-B", 4, 20000}});
  // The sold-out close goes through the status-action route after insertion, so H13-CLOSED reaches
  // its closed status the way a staff action would.
  ASSERT_EQ(cloud.post("/api/v1/erp/orders/status-action",
                       {{"action", "SOLDOUT_CLOSE"}, {"order_ids", {"H13-CLOSED"}}}, token)
                .status,
            200);
  ASSERT_EQ(cloud.post("/api/v1/erp/orders/status-action",
                       {{"action", "WITHDRAW_CANCEL"}, {"order_ids", {"H13-TEST-MOVED"}}}, token)
                .status,
            200);

  // Both bounds are kDay and the mall filter is percent-encoded. Rows come back brand A first,
  // then B.
  const auto doc = summary(cloud, std::string("date_from=") + kDay + "&date_to=" + kDay + "&mall=" + "%EA%B2%80%EC%A6%9D");
  ASSERT_EQ(doc["rows"].size(), 2u) << doc.dump();
  const auto& a = doc["rows"][0];
  const auto& b = doc["rows"][1];
  EXPECT_EQ(a["brand"], "검증A");
  EXPECT_EQ(a["order_count"], 2) << "the live order and the two-brand one";
  EXPECT_EQ(a["sold_qty"], 3);
  EXPECT_EQ(a["customer_paid_amount"], 29000);
  EXPECT_EQ(a["list_selling_amount"], 30000) << "the house price before the coupon";
  EXPECT_EQ(a["claim_count"], 3) << "the claim of the two-brand order, the cancellation, the sold-out close";
  EXPECT_EQ(b["brand"], "검증B");
  EXPECT_EQ(b["order_count"], 1) << "the TEST order stays out after its status change";
  EXPECT_EQ(b["sold_qty"], 1);
  EXPECT_EQ(b["claim_count"], 1);
  const auto& t = doc["totals"];
  // 29000 from brand A plus the single 20000 line of brand B gives 49000.
  EXPECT_EQ(t["customer_paid_amount"], 49000);
  EXPECT_EQ(t["claim_count"], 3) << "the two-brand order's claim once";
  const double fee = t["mall_fee_amount"].get<double>();
  EXPECT_DOUBLE_EQ(t["settle_amount"].get<double>(), 49000 - fee);
  // The fee is 12 percent, rounded per order line: 2400 for the live order's 20000, 1080 for the
  // 9000 line and 2400 for the 20000 line, 5880 in all. settle_amount is then 49000 - 5880 =
  // 43120.
  EXPECT_DOUBLE_EQ(fee, std::round(20000 * 0.12) + std::round(9000 * 0.12) + std::round(20000 * 0.12));

  // The status choice narrows to one status; cancelled orders show as claims without sales.
  const auto cancelled =
      summary(cloud, std::string("date_from=") + kDay + "&date_to=" + kDay + "&status=CANCELLED&mall=%EA%B2%80%EC%A6%9D");
  // With status=CANCELLED only H13-CANCELLED is left: one brand A row holding its claim and no
  // sales.
  ASSERT_EQ(cancelled["rows"].size(), 1u) << cancelled.dump();
  EXPECT_EQ(cancelled["rows"][0]["order_count"], 0);
  EXPECT_EQ(cancelled["rows"][0]["customer_paid_amount"], 0);
  EXPECT_EQ(cancelled["rows"][0]["claim_count"], 1);
}

TEST(DevCloudSales, anEmptyDateMeansNoBound) {
  CloudFixture cloud;
  addProduct(cloud, "H13-A", "검증A", 10000, 5);
  // H13-OLD lies years before kDay and H13-DAY falls in kDay's last second, so only the date
  // bounds decide which of them counts.
  addOrder(cloud, "H13-OLD", "2019-05-06 10:00:00", "NEW", "PROD", {{"H13-A", 1, 10000}});
  addOrder(cloud, "H13-DAY", std::string(kDay) + " 23:59:59", "NEW", "PROD", {{"H13-A", 1, 10000}});
  const std::string mall = "&mall=%EA%B2%80%EC%A6%9D";
  struct Case {
    const char* name;
    std::string query;
    std::size_t rows;
  };
  // An empty date_from or date_to drops only that bound. from=kDay with an empty to keeps H13-DAY
  // alone (1 row), while an empty from keeps both (2). mall.substr(1) strips the leading '&' so
  // the mall filter is the whole query, and leaving both dates out falls back to the last 30 days,
  // which holds neither order.
  const std::vector<Case> cases{
      {"both empty", "date_from=&date_to=" + mall, 2},
      {"empty from", std::string("date_from=&date_to=") + kDay + mall, 2},
      {"empty to", std::string("date_from=") + kDay + "&date_to=" + mall, 1},
      {"one day, its last second included", std::string("date_from=") + kDay + "&date_to=" + kDay + mall, 1},
      {"absent: the last 30 days", mall.substr(1), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(summary(cloud, c.query)["rows"].size(), c.rows) << c.name;
}

TEST(DevCloudSales, sellThroughCountsLiveOrdersOfTheLast30Days) {
  CloudFixture cloud;
  addProduct(cloud, "H13-SOLD", "검증A", 12000, 7);
  addProduct(cloud, "H13-IDLE", "검증A", 15000, 4);
  // Order times are taken from the service clock, so the window is probed at 2, 29 and 31 days
  // back whatever day the test runs.
  const auto now = cloud.services().now();
  const std::string recent = devcloud::wireTime(now - 2 * 86400);
  // Only H13-1 and H13-2 count, 2 + 1 = 3. H13-OLD is outside the 30 days, and the TEST and
  // CANCELLED orders are left out; each of these would have added 5.
  addOrder(cloud, "H13-1", recent, "SHIPPED", "PROD", {{"H13-SOLD", 2, 9000}});
  addOrder(cloud, "H13-2", devcloud::wireTime(now - 29 * 86400), "NEW", "PROD", {{"H13-SOLD", 1, 12000}});
  addOrder(cloud, "H13-OLD", devcloud::wireTime(now - 31 * 86400), "SHIPPED", "PROD", {{"H13-SOLD", 5, 12000}});
  addOrder(cloud, "H13-TEST", recent, "NEW", "TEST", {{"H13-SOLD", 5, 12000}});
  addOrder(cloud, "H13-CANCEL", recent, "CANCELLED", "PROD", {{"H13-SOLD", 5, 12000}});
  // keyword=H13- matches just the two products added here, and sort=best puts the one with more
  // counted sales first.
  auto a = cloud.call("GET", "/api/v1/products/omnichannel?page=1&limit=50&sort=best&keyword=H13-");
  ASSERT_EQ(a.status, 200);
  const auto items = a.json()["items"];
  ASSERT_EQ(items.size(), 2u) << a.body;
  EXPECT_EQ(items[0]["gid"], "H13-SOLD") << "best sellers first";
  EXPECT_EQ(items[0]["total_sold_qty"], 3) << "no figure on file is added";
  EXPECT_EQ(items[0]["total_stock"], 7);
  EXPECT_EQ(items[0]["origin_price"], 12000);
  EXPECT_EQ(items[0]["min_real_price"], 10000) << "(2 x 9,000 + 12,000) / 3";
  EXPECT_EQ(items[1]["total_sold_qty"], 0);
  EXPECT_FALSE(items[1].contains("min_real_price")) << "nothing sold: no average";
}

// Reads one option's stock straight from the table. The row is dereferenced without a check, so
// the goid must exist.
std::int64_t stockOf(CloudFixture& cloud, const std::string& goid) {
  return cloud.db().queryOne("SELECT stock FROM product_options WHERE goid = ?", {goid})->integer("stock");
}

TEST(DevCloudStock, stockWritesChangeStockOnlyInProdMode) {
  CloudFixture cloud;
  const std::string token = cloud.login("cs_park", kStaffPassword);
  addProduct(cloud, "H13-S", "검증A", 10000, 5);
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    bool changes;
  };
  // The mode header must read exactly PROD. No header, TEST and lower-case prod all answer 200
  // with stock_changed false and leave the stock alone.
  const std::vector<Case> cases{
      {"no mode header", {}, false},
      {"TEST", {"X-Orbex-Mode: TEST"}, false},
      {"lower-case prod", {"X-Orbex-Mode: prod"}, false},
      {"PROD", {"X-Orbex-Mode: PROD"}, true},
  };
  // expected follows the stored stock: it stays 5 through the first three cases and becomes -2
  // only after the PROD write, which also shows a negative stock is accepted.
  std::int64_t expected = 5;
  for (const auto& c : cases) {
    auto a = cloud.post("/api/v1/products/manage/option-stock", {{"gid", "H13-S"}, {"goid", "H13-S-01"}, {"new_stock", -2}},
                        token, c.headers);
    ASSERT_EQ(a.status, 200) << c.name << a.body;
    EXPECT_EQ(a.json()["stock_changed"], c.changes) << c.name;
    if (c.changes) expected = -2;
    EXPECT_EQ(stockOf(cloud, "H13-S-01"), expected) << c.name;
  }
  // The option is looked up even when TEST mode would write nothing, so an unknown goid still gets
  // 404.
  EXPECT_EQ(cloud.post("/api/v1/products/manage/option-stock", {{"gid", "H13-S"}, {"goid", "nope"}, {"new_stock", 1}},
                       token, {"X-Orbex-Mode: TEST"})
                .status,
            404)
      << "an unknown option is refused in TEST mode too";
  // A fractional new_stock is refused with 400.
  EXPECT_EQ(cloud.post("/api/v1/products/manage/option-stock", {{"gid", "H13-S"}, {"goid", "H13-S-01"}, {"new_stock", 1.5}},
                       token)
                .status,
            400);

  // Stock is set to 9 so the TEST call's no-change and the PROD call's drop to 0 can both be seen.
  cloud.db().run("UPDATE product_options SET stock = 9 WHERE goid = 'H13-S-01'");
  const nlohmann::json soldOut{{"gids", {"H13-S", "NO-SUCH"}}, {"actor", "sales_kim"}};
  // In TEST mode the sell-out reports H13-S as updated and NO-SUCH as not found, yet the stock
  // stays 9. Only the PROD call below sets it to 0.
  auto test = cloud.post("/api/v1/erp/stock/force-soldout", soldOut, token, {"X-Orbex-Mode: TEST"});
  ASSERT_EQ(test.status, 200) << test.body;
  EXPECT_EQ(test.json()["updated"], 1);
  EXPECT_EQ(test.json()["not_found"], nlohmann::json::array({"NO-SUCH"}));
  EXPECT_EQ(stockOf(cloud, "H13-S-01"), 9);
  auto live = cloud.post("/api/v1/erp/stock/force-soldout", soldOut, token, {"X-Orbex-Mode: PROD"});
  ASSERT_EQ(live.status, 200) << live.body;
  EXPECT_EQ(stockOf(cloud, "H13-S-01"), 0);
  // The queue is read newest first: jobs[0] is the live sell-out and jobs[1] the earlier TEST
  // request.
  const auto jobs = cloud.call("GET", "/api/v1/erp/products/transfer-queue").json()["jobs"];
  EXPECT_EQ(jobs[0]["message"], "H13-S 전몰 재고 0 강제품절 완료");
  EXPECT_EQ(jobs[1]["message"], "H13-S 전몰 재고 0 강제품절 요청 (TEST 모드: 재고 변경 없음)");
  // A list of only unknown gids gives 404, an empty list 400, and a call without a token 401.
  EXPECT_EQ(cloud.post("/api/v1/erp/stock/force-soldout", {{"gids", {"NO-SUCH"}}}, token).status, 404);
  EXPECT_EQ(cloud.post("/api/v1/erp/stock/force-soldout", {{"gids", nlohmann::json::array()}}, token).status, 400);
  EXPECT_EQ(cloud.post("/api/v1/erp/stock/force-soldout", soldOut).status, 401);
}

TEST(DevCloudSales, sheetRowsAreKeptAndReadBack) {
  CloudFixture cloud;
  const std::string token = cloud.login("cs_park", kStaffPassword);
  const nlohmann::json rows{{{"sale_date", kDay}, {"mall_name", kMall}, {"settle_amount", 8800}}};
  struct Case {
    const char* name;
    nlohmann::json body;
    int status;
  };
  // sheet_url must be non-empty and https. An empty rows array is still accepted, as a day without
  // sales.
  const std::vector<Case> cases{
      {"no sheet", {{"sheet_url", ""}, {"tab_name", "일매출"}, {"rows", rows}}, 400},
      {"not https", {{"sheet_url", "javascript:alert(1)"}, {"tab_name", "일매출"}, {"rows", rows}}, 400},
      {"a day without sales", {{"sheet_url", "https://sheets.example/d/1"}, {"tab_name", "일매출"}, {"rows", nlohmann::json::array()}}, 200},
      {"rows", {{"sheet_url", "https://sheets.example/d/1"}, {"tab_name", "일매출"}, {"rows", rows}}, 200},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud.post("/api/v1/erp/sales/sheet-rows", c.body, token).status, c.status) << c.name;
  // Without a token the same body gets 401 and nothing is kept, so exactly the two accepted
  // uploads are read back.
  EXPECT_EQ(cloud.post("/api/v1/erp/sales/sheet-rows", cases.back().body).status, 401);
  // Read back oldest first: kept[0] is the empty day, and kept[1] holds the rows with the
  // uploading account as actor.
  const auto kept = cloud.call("GET", "/api/v1/erp/sales/sheet-rows").json()["rows"];
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["rows"], nlohmann::json::array());
  EXPECT_EQ(kept[1]["tab_name"], "일매출");
  EXPECT_EQ(kept[1]["rows"], rows);
  EXPECT_EQ(kept[1]["actor"], "cs_park");
}

}  // namespace
}  // namespace devcloud_test
