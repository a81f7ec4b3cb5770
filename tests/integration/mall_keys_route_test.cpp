// "/api/local/mall-keys" over real sockets, through the real gates and route table: keys stored,
// listed by their last four characters and removed; bad saves refused with nothing stored; other
// sites refused on every method; and a recognisable secret that never leaves the keys file.
#include "host/mall_keys_route.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "embed/embedded_fs.h"
#include "host/routes.h"
#include "net/http_server.h"
#include "net/local_answers.h"
#include "support/raw_http.h"
#include "support/served_router.h"
#include "unit/worker/worker_test_support.h"

namespace fs = std::filesystem;
using testing_support::RawAnswer;

namespace {

// Any place that leaks a secret shows up as the substring "CANARY" in answers, logs or files.
constexpr const char* kCanary = "SECRET-CANARY-7f3a";
constexpr const char* kRoute = "/api/local/mall-keys";

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the real route table behind the real local gates. The cloud proxy is replaced by a stub
// that counts calls and answers 502, so any request this route forwarded would show.
class MallKeysRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mall-keys-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run with the same pid and test name are removed. Otherwise the
    // tests that assert no keys file exists could fail spuriously.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The same store object is shared with the route, so tests can inspect what the route stored
    // directly, without HTTP.
    store_ = std::make_shared<mall::KeyStore>(keysFile().string());
    host::RouteDeps deps;
    deps.ui = *embed::uiTree().sub("ui");
    // The stub runs on server threads, which is why the counter it bumps is atomic.
    deps.apiProxy = [this](net::Exchange& ex) {
      ++forwarded_;
      ex.respond(net::errorResponse(502, "no cloud in this test"));
    };
    deps.erpState = std::make_shared<host::ErpStateRoute>((dir_ / "workstation_erp_state.json").string());
    deps.mallKeys = store_;
    deps.hostName = [] { return std::string("test-host"); };
    deps.now = [] { return std::time(nullptr); };
    host::registerRoutes(router_, std::move(deps));
    // The gate configuration is built for the served port, so requests naming that origin pass the
    // gates.
    served_.serve(router_, host::localGateConfig(served_.port()));
  }
  void TearDown() override {
    served_.stop();
    fs::remove_all(dir_);
  }

  fs::path keysFile() const { return dir_ / std::string(mall::kKeysFileName); }
  std::string own() const { return "Origin: " + served_.baseUrl(); }

  // By default a request looks like a same-origin page request. Passing any headers replaces that
  // default entirely, so stranger cases send only their own. POSTs always get a JSON Content-Type.
  // Each answer's head and body are appended to answers_ for the leak checks.
  RawAnswer call(const std::string& method, const std::string& target, const std::string& body = "",
                 std::vector<std::string> headers = {}) {
    if (headers.empty()) headers = {own(), "Sec-Fetch-Site: same-origin"};
    if (method == "POST") headers.push_back("Content-Type: application/json");
    auto a = testing_support::request(served_.port(), method, target, headers, body);
    EXPECT_TRUE(a) << method << " " << target;
    answers_ += a ? a->rawHead + a->body : std::string();
    return a.value_or(RawAnswer{});
  }
  nlohmann::json listed() {
    const auto a = call("GET", kRoute);
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.headers.get("Content-Type"), "application/json");
    // Parsing without exceptions yields a discarded value on a bad body, which then simply
    // compares unequal.
    return nlohmann::json::parse(a.body, nullptr, false);
  }

  // Captures debug-log text so the tests can check it for leaked secrets and for named file paths.
  worker_testing::DebugLogCapture debugLog_;
  fs::path dir_;
  std::shared_ptr<mall::KeyStore> store_;
  std::atomic<int> forwarded_{0};
  std::string answers_;  // every answer of the test, head and body
  net::Router router_;
  testing_support::ServedRouter served_;
};

}  // namespace

TEST_F(MallKeysRoute, storesListsReplacesAndRemovesKeys) {
  EXPECT_EQ(listed(), nlohmann::json::parse(R"({"keys":[]})"));

  // The padded secret is stored trimmed, as "s3cr9f3a", so its last four characters are "9f3a".
  auto saved = call("POST", kRoute,
                    R"({"m_name":"쿠팡 실연동","vendor_id":"A00012345","access_key":"ab12ab12",)"
                    R"("secret_key":"  s3cr9f3a "})");
  EXPECT_EQ(saved.status, 200) << saved.body;
  // Unlike the state route, this answer ends with a newline.
  EXPECT_EQ(saved.body, "{\"success\":true}\n");
  EXPECT_EQ(call("POST", kRoute, R"({"m_name":"11번가 실연동","api_key":"k11-abcdef"})").status, 200);
  // The marketplace is derived from which fields are present: vendor_id, access_key and secret_key
  // give COUPANG, and api_key gives 11ST. Each value is shown only by its last four characters,
  // for example "A00012345" becomes "2345".
  EXPECT_EQ(listed(), nlohmann::json::parse(R"({"keys":[
      {"m_name":"11번가 실연동","marketplace":"11ST","last4":{"api_key":"cdef"}},
      {"m_name":"쿠팡 실연동","marketplace":"COUPANG",
       "last4":{"vendor_id":"2345","access_key":"ab12","secret_key":"9f3a"}}]})"));
  // The collector's view: whole values, trimmed.
  const auto coupang = store_->find("쿠팡 실연동");
  ASSERT_TRUE(coupang);
  EXPECT_EQ(coupang->secretKey, "s3cr9f3a");

  // A save replaces the account's keys whole, even with another marketplace's.
  EXPECT_EQ(call("POST", kRoute, R"({"m_name":"쿠팡 실연동","client_id":"cid-0001","client_secret":"cs-0002"})").status,
            200);
  // client_id with client_secret makes the account NAVER_SMARTSTORE. Fields of the old
  // marketplace, such as the secret key and account id, are cleared rather than merged.
  const auto replaced = store_->find("쿠팡 실연동");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->marketplace, "NAVER_SMARTSTORE");
  EXPECT_EQ(replaced->secretKey, "");
  EXPECT_EQ(replaced->accountId, "");

  // The name travels as a form or a script encodes it.
  EXPECT_EQ(call("DELETE", std::string(kRoute) + "?m_name=%EC%BF%A0%ED%8C%A1+%EC%8B%A4%EC%97%B0%EB%8F%99").status, 200);
  // The name arrived percent-encoded with '+' for the space, and it still matched the saved
  // account.
  EXPECT_FALSE(store_->find("쿠팡 실연동"));
  EXPECT_EQ(listed()["keys"].size(), 1u);
  // The same name again, this time with %20 for the space. It was already removed, so the answer
  // is 404 with an error body.
  const auto again = call("DELETE", std::string(kRoute) + "?m_name=%EC%BF%A0%ED%8C%A1%20%EC%8B%A4%EC%97%B0%EB%8F%99");
  EXPECT_EQ(again.status, 404);
  EXPECT_NE(again.body.find("\"error\""), std::string::npos);
  const std::string eleven = "11%EB%B2%88%EA%B0%80%20%EC%8B%A4%EC%97%B0%EB%8F%99";
  // m_name is found even when it is not the first query parameter.
  EXPECT_EQ(call("DELETE", std::string(kRoute) + "?x=1&m_name=" + eleven).status, 200);
  EXPECT_EQ(listed(), nlohmann::json::parse(R"({"keys":[]})"));
  EXPECT_EQ(forwarded_, 0) << "nothing of this route goes to the cloud";

#ifndef _WIN32
  // On POSIX the keys file must be readable and writable by its owner only.
  struct stat st {};
  ASSERT_EQ(::stat(keysFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
#endif
}

// Each bad request is refused with the expected status, and its body mentions the expected word.
// The keys file is never created by any of them.
TEST_F(MallKeysRoute, refusesBadRequestsAndStoresNothing) {
  struct Case {
    const char* name;
    const char* method;
    std::string target;
    std::string body;
    int status;
    const char* mentions;
  };
  const std::string route = kRoute;
  // The 70,000-character key exceeds the size limit, so it gets 413 rather than 400.
  const std::array cases{
      Case{"not JSON", "POST", route, "m_name=a&api_key=b", 400, "JSON"},
      Case{"missing secret key", "POST", route, R"({"m_name":"a","vendor_id":"v","access_key":"k"})", 400,
           "secret_key"},
      Case{"missing application secret", "POST", route, R"({"m_name":"a","client_id":"c"})", 400, "애플리케이션 시크릿"},
      Case{"no name", "POST", route, R"({"api_key":"k"})", 400, "m_name"},
      Case{"control character", "POST", route, "{\"m_name\":\"a\",\"api_key\":\"k\\nk\"}", 400, "제어 문자"},
      Case{"too large", "POST", route, R"({"m_name":"a","api_key":")" + std::string(70000, 'k') + "\"}", 413, "error"},
      Case{"delete without a name", "DELETE", route, "", 400, "m_name"},
      Case{"delete with an empty name", "DELETE", route + "?m_name=", "", 400, "m_name"},
      Case{"delete with a broken escape", "DELETE", route + "?m_name=%E", "", 400, "m_name"},
      Case{"delete of an unknown account", "DELETE", route + "?m_name=nobody", "", 404, "error"},
      Case{"another method", "PUT", route, R"({"m_name":"a","api_key":"k"})", 405, "error"},
  };
  for (const auto& c : cases) {
    const auto a = call(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    EXPECT_NE(a.body.find(c.mentions), std::string::npos) << c.name << ": " << a.body;
    EXPECT_FALSE(fs::exists(keysFile())) << c.name;
  }
  // A refused method gets an Allow header listing the three supported methods.
  EXPECT_EQ(call("PUT", kRoute).headers.get("Allow"), "GET, POST, DELETE");
}

// A key is saved first so there is a file to compare. Five foreign header sets are tried with five
// methods each. Each attempt gets 403, with no stored key in the body and no allow-origin header.
// This includes a same-site page on another port and the cloud's own origin. The file bytes must
// end unchanged.
TEST_F(MallKeysRoute, anotherSiteIsRefusedOnEveryMethod) {
  ASSERT_EQ(call("POST", kRoute, R"({"m_name":"a","api_key":"own-key-1"})").status, 200);
  const std::string before = readAll(keysFile());
  const std::vector<std::vector<std::string>> strangers{
      {"Origin: https://evil.example", "Sec-Fetch-Site: cross-site"},
      {"Origin: null", "Sec-Fetch-Site: cross-site"},
      {"Origin: http://127.0.0.1:8080", "Sec-Fetch-Site: same-site"},
      {"Origin: " + std::string(app::kCloudBaseUrl), "Sec-Fetch-Site: cross-site"},  // not even the cloud's page
      {"Sec-Fetch-Site: cross-site"},
  };
  for (const auto& who : strangers) {
    for (const std::string method : {"GET", "POST", "DELETE", "OPTIONS", "PUT"}) {
      const auto a = call(method, std::string(kRoute) + (method == "DELETE" ? "?m_name=a" : ""),
                          R"({"m_name":"a","api_key":"evil-key-2"})", who);
      EXPECT_EQ(a.status, 403) << method << " from " << who.front();
      EXPECT_EQ(a.body.find("own-key-1"), std::string::npos);
      EXPECT_FALSE(a.headers.has("Access-Control-Allow-Origin")) << method << " from " << who.front();
    }
  }
  EXPECT_EQ(readAll(keysFile()), before);
}

TEST_F(MallKeysRoute, aSecretNeverLeavesTheKeysFile) {
  const std::string c = kCanary;
  // One save per marketplace, with the canary in every field that marketplace accepts.
  const std::array saves{
      R"({"m_name":"쿠팡","vendor_id":")" + c + R"(","access_key":")" + c + R"(","secret_key":")" + c + "\"}",
      R"({"m_name":"스토어","client_id":")" + c + R"(","client_secret":")" + c + R"(","account_id":")" + c + "\"}",
      R"({"m_name":"11번가","api_key":")" + c + "\"}",
  };
  for (const auto& body : saves) EXPECT_EQ(call("POST", kRoute, body).status, 200) << body;
  (void)listed();
  // Refused saves that carry the secret in every place a page could put it.
  for (const auto& body : {R"({"m_name":"x","vendor_id":")" + c + "\"}",
                           R"({"m_name":"x","marketplace":")" + c + R"(","api_key":"k"})",
                           R"({"m_name":"x",")" + c + R"(":"k"})",
                           R"({"m_name":"x","api_key":")" + c + "\\u0001\"}",
                           R"({"m_name":"x","api_key":")" + c + "\",\"vendor_id\":\"v\"}"}) {
    // Each save is refused. The canary appears as an incomplete field set, as a marketplace value,
    // as an unknown field name, followed by a control character, and mixed with another
    // marketplace's field. No error text may echo it back.
    EXPECT_EQ(call("POST", kRoute, body).status, 400) << body;
  }
  // Deleting an account named by the canary gets 404 without repeating the name.
  EXPECT_EQ(call("DELETE", std::string(kRoute) + "?m_name=" + c).status, 404);
  EXPECT_EQ(call("DELETE", std::string(kRoute) + "?m_name=11%EB%B2%88%EA%B0%80").status, 200);
  // The page saves its own state beside the keys.
  EXPECT_EQ(call("POST", "/api/local/erp-state", R"({"v":1})").status, 200);

  // The canary must appear in no answer, in no debug-log text and not in the page's state file.
  EXPECT_EQ(answers_.find("CANARY"), std::string::npos);
  EXPECT_EQ(debugLog_.text().find("CANARY"), std::string::npos) << debugLog_.text();
  EXPECT_EQ(readAll(dir_ / "workstation_erp_state.json").find("CANARY"), std::string::npos);
#ifdef _WIN32
  // On Windows the keys file itself must not hold the secret in plain text.
  EXPECT_EQ(readAll(keysFile()).find("CANARY"), std::string::npos) << "sealed for the user";
#else
  // Here the file itself is the protection: it alone holds the secret.
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    if (!entry.is_regular_file()) continue;
    const bool holds = readAll(entry.path()).find(kCanary) != std::string::npos;
    EXPECT_EQ(holds, entry.path() == keysFile()) << entry.path();
  }
#endif
}

// A keys file holding truncated JSON makes listing, saving and deleting all fail with 500. The
// file is never overwritten, the store finds nothing, and the debug log names the file's path.
TEST_F(MallKeysRoute, anUnreadableKeysFileIsReportedAndKept) {
  {
    // The stream is scoped so it is flushed and closed before the file is read back.
    std::ofstream(keysFile(), std::ios::binary) << "{\"version\":1,\"keys\":[{\"m_name\":";
  }
  const std::string damaged = readAll(keysFile());
  const auto list = call("GET", kRoute);
  EXPECT_EQ(list.status, 500);
  EXPECT_NE(list.body.find("읽을 수 없어"), std::string::npos) << list.body;
  EXPECT_EQ(call("POST", kRoute, R"({"m_name":"a","api_key":"k-1234"})").status, 500);
  EXPECT_EQ(call("DELETE", std::string(kRoute) + "?m_name=a").status, 500);
  EXPECT_EQ(readAll(keysFile()), damaged) << "never written over";
  EXPECT_FALSE(store_->find("a"));
  EXPECT_NE(debugLog_.text().find(keysFile().string()), std::string::npos) << "the log names the file";
}

// Eight threads each store their own account five times, straight through the store. put returns a
// false value on success, as EXPECT_FALSE shows. All eight accounts must survive with their keys
// intact.
TEST_F(MallKeysRoute, saversAtOnceKeepEachOthersKeys) {
  std::vector<std::thread> savers;
  for (int i = 0; i < 8; ++i) {
    savers.emplace_back([this, i] {
      const std::string name = "acct-" + std::to_string(i);
      mall::MallKeys k;
      k.marketplace = "11ST";
      k.mName = name;
      k.apiKey = "key-" + name;
      for (int round = 0; round < 5; ++round) EXPECT_FALSE(store_->put(k));
    });
  }
  for (auto& t : savers) t.join();
  const auto all = store_->list();
  // list returns a variant. Holding the vector alternative means the file was read successfully.
  ASSERT_TRUE(std::holds_alternative<std::vector<mall::MallKeys>>(all));
  EXPECT_EQ(std::get<std::vector<mall::MallKeys>>(all).size(), 8u);
  EXPECT_EQ(store_->find("acct-3")->apiKey, "key-acct-3");
}
