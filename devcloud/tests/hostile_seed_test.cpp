// The hostile records: what the routes answer with them, adding them twice, and taking them out
// again without touching the regular sample data.
#include "devcloud/seed/hostile.h"

#include <gtest/gtest.h>

#include <map>

#include "cloud_fixture.h"
#include "devcloud/orders/order_store.h"

namespace devcloud_test {
namespace {

// Every table the hostile seed writes to; each must grow after seeding and return to its old count
// after removal.
constexpr const char* kTables[] = {"malls", "warehouses", "products", "product_options", "channel_prices",
                                   "orders", "order_items", "claims", "jobs"};

std::map<std::string, std::int64_t> rowCounts(devcloud::Db& db) {
  std::map<std::string, std::int64_t> n;
  // One COUNT(*) per table; the queryOne result is dereferenced without a check, since COUNT
  // always yields a row.
  for (const char* t : kTables) n[t] = db.queryOne(std::string("SELECT COUNT(*) AS n FROM ") + t)->integer("n");
  return n;
}

TEST(DevCloudHostile, textsCarryEveryKindOfTrouble) {
  const std::string shortText = devcloud::hostileText("x");
  const std::string longText = devcloud::hostileLongText("x");
  EXPECT_NE(shortText.find(devcloud::kHostileMarkup), std::string::npos);
  EXPECT_NE(shortText.find("\u202E"), std::string::npos) << "right-to-left override";
  EXPECT_NE(shortText.find("𠀀"), std::string::npos) << "outside the Basic Multilingual Plane";
  EXPECT_NE(shortText.find('"'), std::string::npos);
  EXPECT_NE(shortText.find('\''), std::string::npos);
  // At least 2100 characters with no space, so a display has no place to wrap it.
  EXPECT_GE(longText.size(), 2100u);
  EXPECT_EQ(longText.find(' '), std::string::npos) << "one unbroken word";
}

TEST(DevCloudHostile, routesAnswerWithTheRecordsUntilTheyAreRemoved) {
  CloudFixture cloud;
  const auto before = rowCounts(cloud.db());
  ASSERT_EQ(cloud.call("POST", "/__devcloud/hostile").status, 200);
  // Adding a second time must succeed; the seed replaces its records instead of failing.
  ASSERT_EQ(cloud.call("POST", "/__devcloud/hostile").status, 200) << "adding again replaces";
  const auto with = rowCounts(cloud.db());
  for (const char* t : kTables) EXPECT_GT(with.at(t), before.at(t)) << t;

  const std::string markup(devcloud::kHostileMarkup);
  struct Case {
    const char* name;
    std::string path;
    int copies;  // at least this many texts with the markup in the answer
  };
  const Case cases[] = {
      {"malls", "/api/v1/malls", 2},
      {"orders", "/api/v1/orders?status=ALL", 3},
      {"claims", "/api/v1/claims", 3},
      {"products", "/api/v1/products/manage/list?keyword=HX26", 2},
      {"detail", "/api/v1/products/manage/detail?gid=HX26-0001", 1},
      {"transfer queue", "/api/v1/erp/products/transfer-queue", 1},
  };
  for (const auto& c : cases) {
    const auto a = cloud.call("GET", c.path);
    ASSERT_EQ(a.status, 200) << c.name;
    // The answers write < and > as \u003c and \u003e; read back, the texts are whole again.
    const std::string text = a.json().dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    int copies = 0;
    // Steps one character past each hit; the searched text cannot overlap itself, so each copy is
    // counted once.
    for (auto at = text.find("window.__hostile=1</script>"); at != std::string::npos;
         at = text.find("window.__hostile=1</script>", at + 1)) {
      ++copies;
    }
    EXPECT_GE(copies, c.copies) << c.name;
  }
  const auto orders = cloud.call("GET", "/api/v1/orders?status=ALL").json()["orders"];
  ASSERT_FALSE(orders.empty());
  // The list is newest first, so the hostile order seeded last comes first.
  EXPECT_NE(orders[0]["buyer_name"].get<std::string>().find(markup), std::string::npos) << "newest first";

  ASSERT_EQ(cloud.call("DELETE", "/__devcloud/hostile").status, 200);
  // Removal restores every table to its earlier count, so the regular sample rows were left alone.
  EXPECT_EQ(rowCounts(cloud.db()), before);
  EXPECT_EQ(cloud.call("GET", "/api/v1/products/manage/detail?gid=HX26-0001").status, 404);
}

// An order inserted outside the seed, but collected from a hostile mall, must also go when the
// hostile records are removed.
TEST(DevCloudHostile, removalTakesOrdersCollectedFromAHostileMall) {
  CloudFixture cloud;
  const auto before = rowCounts(cloud.db());
  devcloud::seedHostile(cloud.db(), cloud.services().now());
  // The LIKE prefix selects a hostile mall; its name ties the new order to it.
  const auto mall = cloud.db().queryOne("SELECT m_name FROM malls WHERE m_name LIKE '악성몰%'")->text("m_name");
  devcloud::NewOrder o;
  o.orderId = "20261216-C0001";
  o.mallName = mall;
  o.orderTime = "2026-12-16 10:00:00";
  o.status = "TEST_COLLECTED";
  o.mode = "TEST";
  o.source = "COLLECTOR";
  o.items.push_back({"HX26-0001", "상품", "옵션", 1, 1000, false});
  ASSERT_TRUE(devcloud::insertOrder(cloud.db(), o));
  devcloud::removeHostile(cloud.db());
  EXPECT_EQ(rowCounts(cloud.db()), before);
}

}  // namespace
}  // namespace devcloud_test
