// Who may call what: logins and bearer tokens on the page's writes, the page origins' CORS
// answers, and the test-control routes with their faults.
#include <gtest/gtest.h>

#include "cloud_fixture.h"

namespace devcloud_test {
namespace {

// Each case checks the status and the shape of the answer. A 200 carries the user, a menu array
// and a 64-character token; any refusal carries a string error. An empty password gets 400, not
// 401.
TEST(DevCloudAccess, loginGivesATokenThatThePagesWritesNeed) {
  CloudFixture cloud;
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    int status;
  };
  const std::vector<Case> cases{
      {"administrator", "superadmin", kAdminPassword, 200},
      {"department account", "cs_park", kStaffPassword, 200},
      {"wrong password", "superadmin", kStaffPassword, 401},
      {"unknown account", "nobody", kAdminPassword, 401},
      {"empty password", "cs_park", "", 400},
  };
  for (const auto& c : cases) {
    auto a = cloud.post("/api/v1/auth/login", {{"username", c.user}, {"password", c.password}});
    EXPECT_EQ(a.status, c.status) << c.name;
    const auto j = a.json();
    if (c.status == 200) {
      EXPECT_EQ(j["user"]["user_id"], c.user) << c.name;
      EXPECT_TRUE(j["user"]["allowed_menus"].is_array()) << c.name;
      EXPECT_EQ(j["token"].get<std::string>().size(), 64u) << c.name;
    } else {
      EXPECT_TRUE(j["error"].is_string()) << c.name;
    }
  }
  // An unknown id and a wrong password read the same.
  EXPECT_EQ(cloud.post("/api/v1/auth/login", {{"username", "nobody"}, {"password", "x"}}).body,
            cloud.post("/api/v1/auth/login", {{"username", "superadmin"}, {"password", "x"}}).body);

  // The same write is tried with no credential, an empty bearer, a workstation session string and
  // a real token; only the real token passes.
  const std::string token = cloud.login("cs_park", kStaffPassword);
  const nlohmann::json memo{{"rows", {{{"order_id", "x"}, {"memo", "y"}}}}};
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/memo-bulk", memo).status, 401) << "no token";
  // The header is sent with nothing after "Bearer ", as the page sends it before a login.
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/memo-bulk", memo, "", {"Authorization: Bearer "}).status, 401)
      << "the page's empty token";
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/memo-bulk", memo, "local-session-1765000000000").status, 401)
      << "a workstation-only session";
  EXPECT_EQ(cloud.post("/api/v1/erp/orders/memo-bulk", memo, token).status, 200) << "logged in";
  // A GET passes with no token at all.
  EXPECT_EQ(cloud.call("GET", "/api/v1/claims").status, 200) << "reads carry no credential";

  // Neither the token nor the password is on file in clear.
  EXPECT_FALSE(cloud.db().queryOne("SELECT 1 FROM sessions WHERE token_sha256 = ?", {token}));
  auto hash = cloud.db().queryOne("SELECT password_hash FROM users WHERE user_id = 'cs_park'")->text("password_hash");
  // rfind at position 0 tests that the stored hash starts with the argon2id prefix.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find(kStaffPassword), std::string::npos);
}

// A staff account is refused with 403; a tenant administrator may create the account. The new
// account must then log in with the password that was sent.
TEST(DevCloudAccess, staffAccountsAreManagedByAdministratorsOnly) {
  CloudFixture cloud;
  const nlohmann::json account{{"user_id", "sales_yoon"}, {"password", "first-pass"}, {"display_name", "1팀/윤지우"},
                               {"department", "SALES"},    {"role", "STAFF"},          {"can_edit", true},
                               {"allowed_menus", {"home-worker", "sales-daily"}}};
  EXPECT_EQ(cloud.post("/api/v1/erp/admin/users", account, cloud.login("sales_kim", kStaffPassword)).status, 403);
  EXPECT_EQ(cloud.post("/api/v1/erp/admin/users", account, cloud.login("orbexcompany", kAdminPassword)).status, 200);
  const std::string token = cloud.login("sales_yoon", "first-pass");
  ASSERT_FALSE(token.empty());
  // Saving again with an empty password keeps it; a tenant administrator cannot make a super one.
  auto kept = account;
  kept["password"] = "";
  // The empty password is saved by the super administrator, and the old password must still log in
  // afterwards.
  EXPECT_EQ(cloud.post("/api/v1/erp/admin/users", kept, cloud.login("superadmin", kAdminPassword)).status, 200);
  EXPECT_FALSE(cloud.login("sales_yoon", "first-pass").empty());
  auto raise = account;
  raise["role"] = "SUPER_ADMIN";
  // The same tenant administrator gets 403 when the role asks for SUPER_ADMIN.
  EXPECT_EQ(cloud.post("/api/v1/erp/admin/users", raise, cloud.login("orbexcompany", kAdminPassword)).status, 403);
}

// Both the preflight and the real answers must echo the exact origin for the two page origins and
// leave the header empty otherwise. A look-alike host, another port, "null" or a missing Origin
// all count as refused.
TEST(DevCloudAccess, corsAnswersOnlyThePageOrigins) {
  CloudFixture cloud;
  struct Case {
    const char* name;
    const char* origin;  // "" = no Origin header
    bool allowed;
  };
  const std::vector<Case> cases{
      {"page by address", "http://127.0.0.1:18583", true},
      {"page by name", "http://localhost:18583", true},
      {"other site", "https://evil.example", false},
      {"other local port", "http://127.0.0.1:8080", false},
      {"look-alike name", "http://localhost.evil.example:18583", false},
      {"opaque origin", "null", false},
      {"no origin", "", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> headers{"Access-Control-Request-Method: POST",
                                     "Access-Control-Request-Headers: content-type, authorization, x-orbex-mode"};
    // An empty origin string means the Origin header is left out altogether.
    if (*c.origin) headers.push_back(std::string("Origin: ") + c.origin);
    auto pre = cloud.call("OPTIONS", "/api/v1/erp/orders/status-action", "", headers);
    // A preflight always gets 204; only the allow-origin header differs.
    EXPECT_EQ(pre.status, 204) << c.name;
    EXPECT_EQ(pre.headers.get("Access-Control-Allow-Origin"), c.allowed ? c.origin : "") << c.name;
    if (c.allowed) {
      const auto allowHeaders = pre.headers.get("Access-Control-Allow-Headers");
      for (const char* h : {"Content-Type", "Authorization", "X-Orbex-Mode"}) {
        EXPECT_NE(allowHeaders.find(h), std::string::npos) << c.name << ": " << h;
      }
      EXPECT_NE(pre.headers.get("Access-Control-Allow-Methods").find("POST"), std::string::npos) << c.name;
    }
    // The answers themselves, errors included, so the page can read the refusal.
    std::vector<std::string> plain;
    if (*c.origin) plain.push_back(std::string("Origin: ") + c.origin);
    EXPECT_EQ(cloud.call("GET", "/api/v1/dashboard/stats", "", plain).headers.get("Access-Control-Allow-Origin"),
              c.allowed ? c.origin : "")
        << c.name;
    // The write has no token, so it fails with 401. The origin header must still follow the same
    // rule on this error answer.
    auto refused = cloud.post("/api/v1/erp/orders/status-action", {{"action", "CANCEL_ORDER"}}, "", plain);
    EXPECT_EQ(refused.status, 401) << c.name;
    EXPECT_EQ(refused.headers.get("Access-Control-Allow-Origin"), c.allowed ? c.origin : "") << c.name;
  }
}

TEST(DevCloudAccess, testControlRoutesExistOnlyWhenEnabled) {
  // With test control off, the fault and received routes answer 404 while ordinary routes still
  // work.
  CloudFixture cloud(false);
  EXPECT_EQ(cloud.post("/__devcloud/faults", {{"path", "/api/v1/malls"}, {"status", 500}}).status, 404);
  EXPECT_EQ(cloud.call("GET", "/__devcloud/received").status, 404);
  EXPECT_EQ(cloud.call("GET", "/api/v1/malls").status, 200);
}

// A fault fires only on its path and method, for its times count. A drop fault with no count
// closes the connection (status 0) until the faults are deleted.
TEST(DevCloudAccess, plantedFaultsHitTheirPathForTheirCount) {
  CloudFixture cloud;
  const nlohmann::json handOver{{"mode", "TEST"}, {"orders", nlohmann::json::array()}};
  // times 1 limits this fault to the next POST to /api/v1/orders.
  ASSERT_EQ(cloud.post("/__devcloud/faults", {{"path", "/api/v1/orders"}, {"method", "POST"}, {"status", 503}, {"times", 1}}).status, 200);
  EXPECT_EQ(cloud.post("/api/v1/orders", handOver).status, 503);
  EXPECT_EQ(cloud.post("/api/v1/orders", handOver).status, 200) << "the fault was spent";
  EXPECT_EQ(cloud.call("GET", "/api/v1/orders").status, 200) << "other methods are not hit";

  ASSERT_EQ(cloud.post("/__devcloud/faults", {{"path", "/api/v1/malls"}, {"drop", true}}).status, 200);
  EXPECT_EQ(cloud.call("GET", "/api/v1/malls").status, 0) << "connection closed without an answer";
  EXPECT_EQ(cloud.call("GET", "/api/v1/malls").status, 0) << "until cleared";
  EXPECT_EQ(cloud.call("DELETE", "/__devcloud/faults").status, 200);
  EXPECT_EQ(cloud.call("GET", "/api/v1/malls").status, 200);

  // Status actions of the page are read back with the mode they were sent in.
  const std::string token = cloud.login("cs_choi", kStaffPassword);
  // Takes the first NEW order of the seed as the target of the status action.
  const auto order = cloud.call("GET", "/api/v1/orders?status=NEW").json()["orders"][0]["order_id"].get<std::string>();
  ASSERT_EQ(cloud.post("/api/v1/erp/orders/status-action", {{"action", "SOLDOUT_CLOSE"}, {"order_ids", {order}}}, token,
                       {"X-Orbex-Mode: PROD"})
                .status,
            200);
  // The cloud logs each status action with its action, ids, mode header and actor. The order then
  // lists under SOLDOUT_CLOSED.
  const auto actions = cloud.call("GET", "/__devcloud/received").json()["status_actions"];
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["action"], "SOLDOUT_CLOSE");
  EXPECT_EQ(actions[0]["order_ids"], nlohmann::json({order}));
  EXPECT_EQ(actions[0]["mode"], "PROD");
  EXPECT_EQ(actions[0]["actor"], "cs_choi");
  EXPECT_EQ(cloud.call("GET", "/api/v1/orders?status=SOLDOUT_CLOSED").json()["orders"][0]["order_id"], order);
}

}  // namespace
}  // namespace devcloud_test
