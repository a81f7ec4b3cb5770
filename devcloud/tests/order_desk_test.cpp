// The order desk behind the order and customer-service screens: status actions and invoices checked
// against each order's state (refused batches change nothing and name each order), the action logs,
// gift lines and run mode, matching rules and the unmatched count.
#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "devcloud/orders/order_rules.h"
#include "devcloud/orders/order_store.h"

namespace devcloud_test {
namespace {

// Tests the order desk at two levels: the rule functions that decide whether a status or invoice
// action is refused for an order's state, and the HTTP routes that apply those actions, add gift
// lines and keep matching rules. Each route test builds its own CloudFixture, logs a staff account
// in for a bearer token and seeds orders through addOrder. It then reads results back both from
// the JSON answer and straight from the orders, order_actions, invoice_actions and product_options
// tables. addOrder must return void for ASSERT_TRUE, and a failed insert ends only the helper, so
// the calling test goes on.
void addOrder(CloudFixture& cloud, const std::string& id, const std::string& status, const std::string& code = "OD-ITEM",
              const std::string& tracking = "") {
  devcloud::NewOrder o;
  o.orderId = o.mallOrderId = id;
  o.mallName = "검증몰_주문";
  o.orderTime = "2021-05-06 10:00:00";
  o.buyerName = o.receiverName = "검증";
  o.status = status;
  o.trackingNumber = tracking;
  o.mode = "PROD";
  o.source = "TEST";
  o.items.push_back({code, code + " 상품", "블랙/M", 1, 10000, false});
  ASSERT_TRUE(devcloud::insertOrder(cloud.db(), o)) << id;
}

// Reads the stored status straight from the orders table; the row is dereferenced, so the order
// must exist.
std::string statusOf(CloudFixture& cloud, const std::string& id) {
  return cloud.db().queryOne("SELECT order_status FROM orders WHERE order_id = ?", {id})->text("order_status");
}

TEST(DevCloudOrderRules, statusAndInvoiceActionsByState) {
  struct Case {
    const char* action;
    const char* state;
    bool refused;
  };
  // Each row is one action tried on one state and whether refuseStatusAction must give a reason;
  // the same action passes in one state and is refused in another, e.g. CANCEL_ORDER passes on
  // DISPATCHED but not on SHIPPED.
  const Case status[] = {
      {"SOLDOUT_CLOSE", "NEW", false},       {"SOLDOUT_CLOSE", "SHIPPED", true},   {"SOLDOUT_CLOSE", "CANCELLED", true},
      {"DISPATCH_CONFIRM", "NEW", false},    {"DISPATCH_CONFIRM", "SOLDOUT_CLOSED", true},
      {"WITHDRAW_CANCEL", "CANCELLED", false}, {"WITHDRAW_CANCEL", "SHIPPED", true},
      {"CANCEL_ORDER", "DISPATCHED", false}, {"CANCEL_ORDER", "SHIPPED", true},
  };
  for (const auto& c : status) {
    EXPECT_EQ(devcloud::refuseStatusAction(c.action, c.state).has_value(), c.refused) << c.action << " " << c.state;
  }
  // statusAfter moves a CANCELLED order back to NEW on WITHDRAW_CANCEL; any other state comes back
  // unchanged, and an action it does not know yields no value at all.
  EXPECT_EQ(devcloud::statusAfter("WITHDRAW_CANCEL", "CANCELLED"), "NEW");
  EXPECT_EQ(devcloud::statusAfter("WITHDRAW_CANCEL", "DISPATCHED"), "DISPATCHED") << "not cancelled: stays";
  EXPECT_FALSE(devcloud::statusAfter("SHIP_IT", "NEW"));

  struct InvoiceCase {
    const char* action;
    const char* state;
    const char* stored;
    const char* tracking;
    bool refused;
  };
  // Fields are action, order state, tracking number already stored, tracking number sent, and
  // refused. Registering needs a number sent, modifying or cancelling needs one stored, and
  // registering or cancelling an invoice on a CANCELLED order is refused.
  const InvoiceCase invoices[] = {
      {"REGISTER_AND_SEND", "NEW", "", "123", false},      {"REGISTER_AND_SEND", "NEW", "", "", true},
      {"REGISTER_AND_SEND", "CANCELLED", "", "123", true}, {"MODIFY_INVOICE", "SHIPPED", "1", "2", false},
      {"MODIFY_INVOICE", "NEW", "", "2", true},            {"CANCEL_INVOICE", "SHIPPED", "1", "", false},
      {"CANCEL_INVOICE", "CANCELLED", "1", "", true},      {"CANCEL_INVOICE", "NEW", "", "", true},
  };
  for (const auto& c : invoices) {
    EXPECT_EQ(devcloud::refuseInvoiceAction(c.action, c.state, c.stored, c.tracking).has_value(), c.refused)
        << c.action << " " << c.state << " '" << c.stored << "' '" << c.tracking << "'";
  }
}

TEST(DevCloudOrderDesk, refusedStatusBatchChangesNothingAndNamesEachOrder) {
  CloudFixture cloud;
  const std::string token = cloud.login("cs_park", kStaffPassword);
  addOrder(cloud, "OD-NEW", "NEW");
  addOrder(cloud, "OD-SHIPPED", "SHIPPED", "OD-ITEM", "654321098765");
  // OD-NEW passes, because withdrawing a cancel on a NEW order is not refused. OD-SHIPPED is in
  // the wrong state and OD-NONE does not exist, and one bad id is enough for a 422.
  auto a = cloud.post("/api/v1/erp/orders/status-action",
                      {{"action", "WITHDRAW_CANCEL"}, {"order_ids", {"OD-NEW", "OD-SHIPPED", "OD-NONE"}}}, token);
  ASSERT_EQ(a.status, 422) << a.body;
  auto j = a.json();
  // failed holds only the refused ids, in the order they were sent, and the shipped order still
  // reads SHIPPED, so no part of the refused batch was applied.
  ASSERT_EQ(j["failed"].size(), 2u);
  EXPECT_EQ(j["failed"][0]["order_id"], "OD-SHIPPED");
  EXPECT_EQ(j["failed"][1]["order_id"], "OD-NONE");
  EXPECT_FALSE(j["error"].get<std::string>().empty());
  EXPECT_EQ(statusOf(cloud, "OD-SHIPPED"), "SHIPPED");

  // Cancel, then withdraw: the order is back to NEW; both actions are logged with who and how.
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/status-action", {{"action", "CANCEL_ORDER"}, {"order_ids", {"OD-NEW"}}}, token,
                       {"X-Orbex-Mode: TEST"}).status, 200);
  // The mode header sent with the cancel is what the log's mode column records, and the logged-in
  // user is recorded as actor.
  EXPECT_EQ(statusOf(cloud, "OD-NEW"), "CANCELLED");
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/status-action", {{"action", "WITHDRAW_CANCEL"}, {"order_ids", {"OD-NEW"}}},
                       token).status, 200);
  EXPECT_EQ(statusOf(cloud, "OD-NEW"), "NEW");
  // Exactly two rows: the refused WITHDRAW_CANCEL batch above left no log entry.
  auto log = cloud.db().query("SELECT action, actor, mode FROM order_actions ORDER BY id");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text("action"), "CANCEL_ORDER");
  EXPECT_EQ(log[0].text("actor"), "cs_park");
  EXPECT_EQ(log[0].text("mode"), "TEST");
}

TEST(DevCloudOrderDesk, oneStepInvoicesRefuseBadLinesAndLogWhatWasSent) {
  CloudFixture cloud;
  const std::string token = cloud.login("cs_park", kStaffPassword);
  addOrder(cloud, "OD-A", "NEW");
  addOrder(cloud, "OD-B", "CANCELLED", "OD-ITEM", "402918273645");
  const std::string path = "/api/v1/erp/invoices/onestep";
  // Builds a request body whose own actor field differs from the logged-in user; the log below
  // records the token's user instead.
  auto body = [](const char* action, nlohmann::json invoices) {
    return nlohmann::json{{"action", action}, {"send_mall", true}, {"invoices", invoices}, {"actor", "CS팀"}};
  };
  // An empty tracking number refuses the line; the 422 names the order and its status stays NEW.
  auto empty = cloud.post(path, body("REGISTER_AND_SEND", {{{"order_id", "OD-A"}, {"courier_code", "CJ"}, {"tracking_number", ""}}}), token);
  ASSERT_EQ(empty.status, 422) << empty.body;
  EXPECT_EQ(empty.json()["failed"][0]["order_id"], "OD-A");
  EXPECT_EQ(statusOf(cloud, "OD-A"), "NEW");

  // OD-B is CANCELLED, so cancelling its invoice is refused even though a tracking number is
  // stored.
  auto cancelled = cloud.post(path, body("CANCEL_INVOICE", {{{"order_id", "OD-B"}, {"courier_code", "CJ"}, {"tracking_number", ""}}}), token);
  EXPECT_EQ(cancelled.status, 422) << cancelled.body;

  // The number starts with a zero to check that it is kept as text and not read as a number.
  auto ok = cloud.post(path, body("REGISTER_AND_SEND", {{{"order_id", "OD-A"}, {"courier_code", "LOTTE"}, {"tracking_number", "012345678901"}}}), token);
  ASSERT_EQ(ok.status, 200) << ok.body;
  auto order = cloud.db().queryOne("SELECT order_status, tracking_number FROM orders WHERE order_id = 'OD-A'");
  EXPECT_EQ(order->text("order_status"), "SHIPPED");
  EXPECT_EQ(order->text("tracking_number"), "012345678901") << "leading zero kept";
  // Only the accepted batch is logged; send_mall is stored as 1 for true and changed counts the
  // one order updated.
  auto log = cloud.db().query("SELECT action, send_mall, actor, changed FROM invoice_actions");
  ASSERT_EQ(log.size(), 1u) << "refused batches are not logged as done";
  EXPECT_EQ(log[0].integer("send_mall"), 1);
  EXPECT_EQ(log[0].text("actor"), "cs_park");
  EXPECT_EQ(log[0].integer("changed"), 1);
}

TEST(DevCloudOrderDesk, giftLinesTakeStockOnlyInProdAndAreMarkedAsGifts) {
  CloudFixture cloud;
  const std::string token = cloud.login("sales_kim", kStaffPassword);
  addOrder(cloud, "OD-G", "NEW");
  // Seeds a gift product with one option holding 10 units, so stock changes can be read back.
  cloud.db().run("INSERT INTO products (gid, gmodel, gbrand, gname, price_retail, price_selling, price_cost, reg_day, sold_30d) "
                 "VALUES ('OD-GIFT', 'OD-GIFT', '검증', '양말', 0, 0, 0, '2021-01-01', 0)");
  cloud.db().run("INSERT INTO product_options (goid, gid, goname, goption, barcode, stock, position) "
                 "VALUES ('OD-GIFT-01', 'OD-GIFT', '단품', 'FREE', '8800000000001', 10, 1)");
  auto stock = [&] { return cloud.db().queryOne("SELECT stock FROM product_options WHERE goid = 'OD-GIFT-01'")->integer("stock"); };
  nlohmann::json gift{{"order_ids", {"OD-G"}}, {"gift_gid", "OD-GIFT"}, {"gift_option", "FREE"}, {"quantity", 2}, {"mode", "PROD"}};
  // The body asks for PROD, but the X-Orbex-Mode header decides: with TEST the call succeeds and
  // takes no stock.
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/gift-bulk", gift, token, {"X-Orbex-Mode: TEST"}).status, 200);
  EXPECT_EQ(stock(), 10) << "a TEST header takes no stock";
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/gift-bulk", gift, token, {"X-Orbex-Mode: PROD"}).status, 200);
  // Under a PROD header the quantity of 2 comes off the option: 10 - 2 = 8.
  EXPECT_EQ(stock(), 8);
  auto list = cloud.call("GET", "/api/v1/orders?status=ALL").json();
  for (const auto& o : list["orders"]) {
    if (o["order_id"] != "OD-G") continue;
    // Three lines: the ordered item first, then two added by the gift calls.
    ASSERT_EQ(o["items"].size(), 3u);
    EXPECT_FALSE(o["items"][0]["is_gift"].get<bool>());
    EXPECT_TRUE(o["items"][1]["is_gift"].get<bool>()) << "the page leaves these out of the goods cell";
  }
}

TEST(DevCloudOrderDesk, matchingRulesAreKeptAndCountAgainstUnmatchedLines) {
  CloudFixture cloud;
  const std::string token = cloud.login("sales_kim", kStaffPassword);
  // Reads the unmatched count for one matching mode; the GET is made without a token.
  auto count = [&](const char* mode) {
    auto a = cloud.call("GET", std::string("/api/v1/erp/orders/match-rules?mode=") + mode);
    EXPECT_EQ(a.status, 200);
    return a.json()["unmatched_count"].get<std::int64_t>();
  };
  // Counts are compared with this baseline, not with a fixed number.
  const auto before = count("CODE");
  addOrder(cloud, "OD-M", "NEW", "MALL-CODE-77");
  EXPECT_EQ(count("CODE"), before + 1) << "an unknown product code waits for a rule";
  // The rule's mall name differs from the order's, yet the count drops back below, so the line is
  // matched on its code here.
  const nlohmann::json rule{{"mode", "CODE"}, {"mall_name", "11번가단품"}, {"mall_code", "MALL-CODE-77"}, {"target", "SPLSF38KU2"}};
  // Writing a rule needs a token: an empty one gets 401, and the list below shows that only the
  // later accepted rule was stored.
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/match-rules", rule, "").status, 401);
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/match-rules", rule, token).status, 200);
  EXPECT_EQ(count("CODE"), before);
  auto rules = cloud.call("GET", "/api/v1/erp/orders/match-rules?mode=CODE").json()["rules"];
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]["target"], "SPLSF38KU2");
  // Rules are kept per mode, so a CODE rule does not show under OPTION.
  EXPECT_EQ(cloud.call("GET", "/api/v1/erp/orders/match-rules?mode=OPTION").json()["rules"].size(), 0u);
  // A rule with an empty target is a bad request (400), unlike the missing token above (401).
  auto bad = rule;
  bad["target"] = "";
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/match-rules", bad, token).status, 400);
}

}  // namespace
}  // namespace devcloud_test
