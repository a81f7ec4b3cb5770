// Tracking numbers on their way to the marketplaces: what the invoice screens queue, what the
// collecting workstation takes (with the dispatch keys the hand-over brought), and the results it
// reports, which the order list then shows.
#include <map>

#include <gtest/gtest.h>

#include "cloud_fixture.h"

namespace devcloud_test {
namespace {

// A minimal handed-over order; mall_dispatch is left out entirely when empty, so the cloud sees
// orders with and without the key.
nlohmann::json handedOver(const std::string& id, const std::string& dispatch) {
  nlohmann::json o{{"order_id", id},          {"mall_order_id", id},       {"mall_name", "쿠팡_오르벡스본점"},
                   {"buyer_name", "김도윤"},  {"receiver_name", "김도윤"}, {"receiver_phone", "010-1234-5678"},
                   {"receiver_addr", "서울"}, {"total_amount", 39900},     {"product_code", "0000000001"},
                   {"product_name", "0000000001"}, {"option_name", "Black / L"}, {"quantity", 1},
                   {"unit_price", 39900},     {"order_time", "2026-12-16 09:05:07"}};
  if (!dispatch.empty()) o["mall_dispatch"] = dispatch;
  return o;
}

nlohmann::json listed(CloudFixture& cloud, const std::string& id) {
  const auto doc = cloud.call("GET", "/api/v1/orders?status=ALL").json();
  for (const auto& o : doc["orders"]) {
    if (o["order_id"] == id) return o;
  }
  // A null json stands for "not listed"; callers index it at once, so the order is expected to
  // exist.
  return nullptr;
}

TEST(DevCloudInvoiceUploads, invoicesSentToTheMallWaitForTheCollectorAndShowItsResult) {
  CloudFixture cloud;
  const std::string token = cloud.login("cs_park", kStaffPassword);
  // Three live orders: two with dispatch keys, and 1003-1 with none.
  ASSERT_EQ(cloud.post("/api/v1/orders",
                       {{"mode", "PROD"},
                        {"orders", {handedOver("1001-1", "77/1 77/2"), handedOver("1002-1", "78/1"), handedOver("1003-1", "")}}},
                       "", {"X-Orbex-Mode: PROD"})
                .status,
            200);
  // A test-mode order, which must never be queued for a marketplace.
  ASSERT_EQ(cloud.post("/api/v1/orders", {{"mode", "TEST"}, {"orders", {handedOver("T-1", "79/1")}}}, "", {"X-Orbex-Mode: TEST"}).status,
            200);
  auto invoice = [&](const char* action, const char* id, const char* tracking, bool sendMall) {
    return cloud.post("/api/v1/erp/invoices/onestep",
                      {{"action", action},
                       {"send_mall", sendMall},
                       {"invoices", {{{"order_id", id}, {"courier_code", "CJ"}, {"tracking_number", tracking}}}},
                       {"actor", "CS팀"}},
                      token);
  };
  ASSERT_EQ(invoice("REGISTER_AND_SEND", "1001-1", "600012345678", true).status, 200);
  ASSERT_EQ(invoice("REGISTER_AND_SEND", "1002-1", "600012345679", true).status, 200);
  // With send_mall false, onestep does not queue 1003-1; the barcode batch below does, with HANJIN
  // and 5555.
  ASSERT_EQ(invoice("REGISTER_AND_SEND", "1003-1", "600012345670", false).status, 200);  // not to the mall
  ASSERT_EQ(invoice("REGISTER_AND_SEND", "T-1", "600012345671", true).status, 200);      // a test order
  // The barcode scan ships and tells the marketplace in one step.
  ASSERT_EQ(cloud.post("/api/v1/invoices/batch",
                       {{"mode", "PROD"}, {"invoices", {{{"order_id", "1003-1"}, {"courier_code", "HANJIN"}, {"tracking_number", "5555"}}}}},
                       token)
                .status,
            200);

  auto uploads = cloud.call("GET", "/api/v1/collector/invoice-uploads");
  ASSERT_EQ(uploads.status, 200) << uploads.body;
  const auto list = uploads.json()["uploads"];
  // Three uploads: 1001-1, 1002-1, and 1003-1 through the batch; T-1 is left out as a test order.
  ASSERT_EQ(list.size(), 3u) << list.dump();
  std::map<std::string, nlohmann::json> byId;
  for (const auto& u : list) byId[u["order_id"]] = u;
  EXPECT_EQ(byId["1001-1"]["mall_dispatch"], "77/1 77/2");
  EXPECT_EQ(byId["1001-1"]["mall_name"], "쿠팡_오르벡스본점");
  EXPECT_EQ(byId["1001-1"]["courier_code"], "CJ");
  EXPECT_EQ(byId["1001-1"]["tracking_number"], "600012345678");
  // An order handed over without a dispatch key is still uploaded, with an empty key.
  EXPECT_EQ(byId["1003-1"]["mall_dispatch"], "");
  EXPECT_EQ(byId["1003-1"]["courier_code"], "HANJIN");
  EXPECT_EQ(listed(cloud, "1001-1")["mall_upload_state"], "PENDING");
  // A test order has no upload state member at all, not even an empty one.
  EXPECT_FALSE(listed(cloud, "T-1").contains("mall_upload_state"));

  // A cancelled invoice not sent yet no longer goes.
  ASSERT_EQ(invoice("CANCEL_INVOICE", "1003-1", "", true).status, 200);
  // Cancelling the unsent 1003-1 removes it, leaving 1001-1 and 1002-1.
  EXPECT_EQ(cloud.call("GET", "/api/v1/collector/invoice-uploads").json()["uploads"].size(), 2u);

  const nlohmann::json results = {
      {{"order_id", "1001-1"}, {"tracking_number", "600012345678"}, {"state", "SENT"}, {"message", ""}},
      {{"order_id", "1002-1"}, {"tracking_number", "600012345679"}, {"state", "FAILED"}, {"message", "쿠팡: 이미 등록된 송장입니다."}},
      // A result for a number staff changed in the meantime is not theirs.
      {{"order_id", "1002-1"}, {"tracking_number", "999"}, {"state", "SENT"}, {"message", ""}},
  };
  // Only the first two results match a queued tracking number; the third names 999 and is ignored,
  // so updated is 2.
  auto taken = cloud.post("/api/v1/collector/invoice-results", {{"results", results}});
  ASSERT_EQ(taken.status, 200) << taken.body;
  EXPECT_EQ(taken.json()["updated"], 2);
  EXPECT_EQ(listed(cloud, "1001-1")["mall_upload_state"], "SENT");
  EXPECT_EQ(listed(cloud, "1002-1")["mall_upload_state"], "FAILED");
  EXPECT_EQ(listed(cloud, "1002-1")["mall_upload_message"], "쿠팡: 이미 등록된 송장입니다.");
  // Both SENT and FAILED leave the queue; only pending uploads are offered.
  EXPECT_TRUE(cloud.call("GET", "/api/v1/collector/invoice-uploads").json()["uploads"].empty());

  // A corrected number goes again.
  ASSERT_EQ(invoice("MODIFY_INVOICE", "1002-1", "600012345680", true).status, 200);
  const auto again = cloud.call("GET", "/api/v1/collector/invoice-uploads").json()["uploads"];
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["tracking_number"], "600012345680");

  // Refusals change nothing.
  EXPECT_EQ(cloud.post("/api/v1/collector/invoice-results", {{"results", {{{"order_id", "1002-1"}, {"state", "DONE"}}}}}).status, 400);
  EXPECT_EQ(cloud.post("/api/v1/collector/invoice-results", {{"results", {{{"state", "SENT"}}}}}).status, 400);
  // Still PENDING from the modification, so neither refused post changed anything.
  EXPECT_EQ(listed(cloud, "1002-1")["mall_upload_state"], "PENDING");
}

}  // namespace
}  // namespace devcloud_test
