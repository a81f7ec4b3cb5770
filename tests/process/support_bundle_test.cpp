// The support bundle of the built executable after a run that handled real credentials: a cloud
// login through the product, marketplace keys stored on the PC, a state document holding a password,
// and calls that carried the token. None of them may be in the file support receives; the last
// four characters the settings screen already shows are allowed.
#ifdef BRIMVAULT_DEVCLOUD_EXE

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process_harness.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;

namespace {

constexpr unsigned short kPort = 18583;
constexpr unsigned short kCloudPort = 18600;
constexpr const char* kCloudPassword = "CLOUD-PASS-Zq81x7";
constexpr const char* kStaffPassword = "STAFF-PASS-Lm42p9";
constexpr const char* kSecretKey = "SECRET-XYZ-1234abcd";
constexpr const char* kAccessKey = "ACCESS-KEY-98765wxyz";
constexpr const char* kClientSecret = "NAVER-SECRET-55aa66bb";

std::optional<testing_support::RawAnswer> post(unsigned short port, const std::string& target, const nlohmann::json& body,
                                               std::vector<std::string> headers = {}) {
  headers.emplace_back("Content-Type: application/json");
  return testing_support::request(port, "POST", target, headers, body.dump());
}

}  // namespace

TEST(SupportBundleProcess, noSecretOfASeededRunIsInTheBundle) {
  ScratchDir dir;
  ProductProcess cloud(BRIMVAULT_DEVCLOUD_EXE,
                       {"--port", std::to_string(kCloudPort), "--db", ":memory:", "--test-control", "--quiet",
                        "--admin-password", kCloudPassword, "--staff-password", kStaffPassword},
                       {{"TMPDIR", dir.path()}, {"HOME", dir.path()}});
  ASSERT_TRUE(testing_support::waitForPort(kCloudPort, 15s));
  ProductProcess product(BRIMVAULT_EXE, {{"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}});
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  const std::vector<std::string> page{"Origin: http://127.0.0.1:18583", "Sec-Fetch-Site: same-origin"};

  // A login through the product, as the page does it, and a call that carries the token.
  const auto login = post(kPort, "/api/v1/auth/login", {{"username", "superadmin"}, {"password", kCloudPassword}}, page);
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200) << login->body;
  const std::string token = nlohmann::json::parse(login->body).value("token", "");
  ASSERT_GE(token.size(), 16u) << login->body;
  auto withToken = page;
  withToken.push_back("Authorization: Bearer " + token);
  ASSERT_TRUE(testing_support::request(kPort, "GET", "/api/v1/orders?token=" + token, withToken));

  // Keys typed into settings, and a state document with a staff password in it.
  const auto coupang = post(kPort, "/api/local/mall-keys",
                            {{"m_name", "쿠팡본점"}, {"marketplace", "COUPANG"}, {"vendor_id", "A00012345"},
                             {"access_key", kAccessKey}, {"secret_key", kSecretKey}},
                            page);
  ASSERT_TRUE(coupang);
  ASSERT_EQ(coupang->status, 200) << coupang->body;
  const auto naver = post(kPort, "/api/local/mall-keys",
                          {{"m_name", "네이버스토어"}, {"marketplace", "NAVER_SMARTSTORE"}, {"client_id", "naver-client-01"},
                           {"client_secret", kClientSecret}},
                          page);
  ASSERT_TRUE(naver);
  ASSERT_EQ(naver->status, 200) << naver->body;
  const nlohmann::json state{{"staff", {{{"id", "kim"}, {"password", kStaffPassword}}}}, {"token", token}};
  const auto saved = post(kPort, "/api/local/erp-state", state, page);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;

  const auto bundle = testing_support::request(kPort, "GET", "/api/local/support-bundle", page);
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->status, 200) << bundle->body;
  EXPECT_EQ(bundle->headers.get("Cache-Control"), "no-store");
  EXPECT_TRUE(bundle->headers.get("Content-Disposition").starts_with("attachment; filename=\"brimvault-support-"))
      << bundle->headers.get("Content-Disposition");
  const std::string& text = bundle->body;
  for (const std::string& secret : {std::string(kCloudPassword), std::string(kStaffPassword), std::string(kSecretKey),
                                    std::string(kAccessKey), std::string(kClientSecret), token}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the bundle:\n" << text;
  }
  // What the bundle is for: the accounts with keys by name, the state file by size, the run's log.
  for (const char* fact : {"COUPANG 쿠팡본점\n", "NAVER_SMARTSTORE 네이버스토어\n", "workstation_erp_state.json: ",
                           "바이트, 읽힘\n", "버전: 2.2.0", "== 디버그 로그 (최근 500줄) ==",
                           "마켓 API 키를 저장했습니다: 쿠팡본점 (COUPANG)"}) {
    EXPECT_NE(text.find(fact), std::string::npos) << fact << "\n" << text;
  }

  // Another site's page gets nothing, even though a browser would send its request.
  const auto foreign = testing_support::request(kPort, "GET", "/api/local/support-bundle",
                                                {"Origin: https://evil.example", "Sec-Fetch-Site: cross-site"});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(foreign->body.find("쿠팡본점"), std::string::npos);
}

#endif  // BRIMVAULT_DEVCLOUD_EXE
