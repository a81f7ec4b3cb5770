// Every route that takes a JSON body refuses one that is not a JSON object the same way, before its
// handler runs: 400, the reason the page shows, and nothing written.
#include <gtest/gtest.h>

#include "cloud_fixture.h"

namespace devcloud_test {
namespace {

// Posts four kinds of bad body to every JSON route in kBodyRoutes and expects the same refusal
// from each: status 400, an exact JSON error text with a trailing newline, and a JSON content
// type. Caller says which token a route needs, so staff and admin routes get a valid bearer token
// and the refusal comes from the body, not from a missing login. A row count over four tables,
// taken before and after, shows nothing was written. A final GET checks that the bad bodies sent
// to the faults route set up nothing.
enum class Caller { Anyone, Staff, Admin };

// One POST route and the kind of caller it needs.
struct BodyRoute {
  const char* path;
  Caller caller;
};

// Each POST route whose body is one JSON object (the packing-list upload is multipart).
const std::vector<BodyRoute> kBodyRoutes{
    {"/api/v1/auth/login", Caller::Anyone},
    {"/api/v1/malls", Caller::Staff},
    {"/api/v1/orders", Caller::Anyone},
    {"/api/v1/update/check", Caller::Anyone},
    {"/api/v1/telemetry/report", Caller::Anyone},
    {"/api/v1/collector/invoice-results", Caller::Anyone},
    {"/api/v1/collector/stock-results", Caller::Anyone},
    {"/api/v1/invoices/batch", Caller::Staff},
    {"/api/v1/erp/invoices/onestep", Caller::Staff},
    {"/api/v1/erp/orders/status-action", Caller::Staff},
    {"/api/v1/erp/orders/memo-bulk", Caller::Staff},
    {"/api/v1/erp/orders/gift-bulk", Caller::Staff},
    {"/api/v1/erp/orders/match-rules", Caller::Staff},
    {"/api/v1/erp/claims/returns", Caller::Staff},
    {"/api/v1/products/manage/save", Caller::Staff},
    {"/api/v1/products/manage/option-stock", Caller::Staff},
    {"/api/v1/erp/products/warehouse-assign", Caller::Staff},
    {"/api/v1/erp/products/bundles", Caller::Staff},
    {"/api/v1/erp/products/bulk-channel-price", Caller::Staff},
    {"/api/v1/erp/products/unified-params", Caller::Staff},
    {"/api/v1/erp/products/transfer-queue", Caller::Staff},
    {"/api/v1/erp/products/bulk-edit", Caller::Staff},
    {"/api/v1/erp/products/ai-classify", Caller::Staff},
    {"/api/v1/erp/stock/assort-rules", Caller::Staff},
    {"/api/v1/erp/stock/force-soldout", Caller::Staff},
    {"/api/v1/erp/sales/sheet-rows", Caller::Staff},
    {"/api/v1/erp/design/thumbnails", Caller::Staff},
    {"/api/v1/erp/design/requests", Caller::Staff},
    {"/api/v1/erp/design/deal-urls", Caller::Staff},
    {"/api/v1/erp/warehouses", Caller::Staff},
    {"/api/v1/erp/sales/gsheet-config", Caller::Staff},
    {"/api/v1/erp/admin/users", Caller::Admin},
    {"/api/v1/erp/packing-list/commit", Caller::Staff},
    {"/__devcloud/update", Caller::Anyone},
    {"/__devcloud/faults", Caller::Anyone},
};

TEST(DevCloudRequestBodies, aBodyThatIsNotOneJsonObjectIsRefusedBeforeTheHandler) {
  CloudFixture cloud;
  const std::string staff = cloud.login("cs_park", kStaffPassword);
  const std::string admin = cloud.login("superadmin", kAdminPassword);
  ASSERT_FALSE(staff.empty());
  ASSERT_FALSE(admin.empty());
  struct Body {
    const char* name;
    const char* text;
    const char* answer;
  };
  // Text that is not JSON, or is empty, gets one error; valid JSON that is a list or a string
  // rather than an object gets the other.
  const std::vector<Body> bodies{
      {"not JSON", "{\"rows\": [", "{\"error\":\"요청 본문이 JSON이 아닙니다.\"}\n"},
      {"empty", "", "{\"error\":\"요청 본문이 JSON이 아닙니다.\"}\n"},
      {"a list", "[{\"order_id\":\"x\"}]", "{\"error\":\"요청 본문은 JSON 객체여야 합니다.\"}\n"},
      {"a text", "\"PROD\"", "{\"error\":\"요청 본문은 JSON 객체여야 합니다.\"}\n"},
  };
  // Sums the rows of four tables the routes write to, so a write to any of them shows as a change.
  const auto written = [&cloud] {
    return cloud.db()
        .queryOne(
            "SELECT (SELECT COUNT(*) FROM records) + (SELECT COUNT(*) FROM order_posts) + "
            "(SELECT COUNT(*) FROM telemetry_reports) + (SELECT COUNT(*) FROM jobs) AS n")
        ->integer("n");
  };
  const auto before = written();
  for (const auto& route : kBodyRoutes) {
    std::vector<std::string> headers{"Content-Type: application/json"};
    // Routes open to anyone get no Authorization header.
    if (route.caller != Caller::Anyone) {
      headers.push_back("Authorization: Bearer " + (route.caller == Caller::Admin ? admin : staff));
    }
    for (const auto& body : bodies) {
      const auto a = cloud.call("POST", route.path, body.text, headers);
      EXPECT_EQ(a.status, 400) << route.path << ", " << body.name;
      EXPECT_EQ(a.body, body.answer) << route.path << ", " << body.name;
      EXPECT_EQ(a.headers.get("Content-Type"), "application/json") << route.path << ", " << body.name;
    }
  }
  EXPECT_EQ(written(), before);
  // The faults route also got the bad bodies, and a plain GET still answering 200 shows none of
  // them took effect.
  EXPECT_EQ(cloud.call("GET", "/api/v1/malls").status, 200) << "no fault was planted";
}

}  // namespace
}  // namespace devcloud_test
