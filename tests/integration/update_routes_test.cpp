// The updater routes behind the real route table and request gates: only the page's own origin
// (or a local program sending no origin) can start an install.
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "embed/embedded_fs.h"
#include "host/routes.h"
#include "net/http_server.h"
#include "net/proxy/reverse_proxy.h"
#include "support/raw_http.h"
#include "support/served_router.h"
#include "update/updater_routes.h"

namespace {

// Builds the real route table and request gates around a counting install handler, then serves
// them on a local port for raw HTTP requests.
class UpdaterRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    stateFile_ = std::filesystem::temp_directory_path() / ("updater-routes-" + std::to_string(::getpid()) + ".json");
    host::RouteDeps deps;
    deps.ui = *embed::uiTree().sub("ui");
    // The API proxy points at a fixed local port; these tests never call the proxied API.
    deps.apiProxy = net::makeApiProxy(net::ProxyTarget::parse("http://127.0.0.1:9"));
    deps.erpState = std::make_shared<host::ErpStateRoute>(stateFile_.string());
    deps.hostName = [] { return std::string("pc"); };
    deps.now = [] { return std::time(nullptr); };
    // The apply handler increments `installs_` instead of installing, so each test can count how
    // many requests got through the gates.
    deps.updaterApply = update::makeUpdaterApplyHandler(state_, [this] { ++installs_; });
    deps.updaterStatus = update::makeUpdaterStatusHandler(state_);
    host::registerRoutes(router_, std::move(deps));
    served_.serve(router_, host::localGateConfig(port_));
  }
  void TearDown() override {
    served_.stop();
    std::filesystem::remove(stateFile_);
  }

  std::shared_ptr<update::UpdateState> state_ = std::make_shared<update::UpdateState>();
  std::atomic<int> installs_{0};
  std::filesystem::path stateFile_;
  net::Router router_;
  testing_support::ServedRouter served_;
  // Initialised from `served_`, which is declared earlier and therefore constructed first. Moving
  // this member above `served_` would read an unconstructed object.
  const std::uint16_t port_ = served_.port();
};

}  // namespace

// `installsAfter` is a running total across the steps. The second same-origin POST still gets 200
// but with an error body, and the count stays at 1: an install already under way is not started
// again.
TEST_F(UpdaterRoutes, foreignRequestsNeverStartAnInstall) {
  const std::string self = "http://127.0.0.1:" + std::to_string(port_);
  struct Step {
    const char* name;
    const char* method;
    std::vector<std::string> headers;
    int status;
    int installsAfter;
    const char* bodyStart;
  };
  const std::vector<Step> steps{
      {"other site's form post", "POST", {"Origin: https://evil.example", "Sec-Fetch-Site: cross-site"}, 403, 0, "Forbidden"},
      {"other site's image GET", "GET", {"Sec-Fetch-Site: cross-site"}, 403, 0, "Forbidden"},
      {"opaque origin", "POST", {"Origin: null"}, 403, 0, "Forbidden"},
      {"rebound host name", "POST", {}, 421, 0, "Misdirected"},
      {"the page itself", "POST", {"Origin: " + self, "Sec-Fetch-Site: same-origin"}, 200, 1, "{\"message\":"},
      {"the page again", "POST", {"Origin: " + self, "Sec-Fetch-Site: same-origin"}, 200, 1, "{\"error\":"},
  };
  for (const auto& s : steps) {
    // Only the step named for a foreign host sends another Host header; the other steps send the
    // default.
    const std::string host = std::string(s.name) == "rebound host name" ? "attacker.example:" + std::to_string(port_) : "";
    auto a = testing_support::request(port_, s.method, "/api/local/updater/apply", s.headers, "", host);
    ASSERT_TRUE(a) << s.name;
    EXPECT_EQ(a->status, s.status) << s.name;
    // `rfind(prefix, 0) == 0` tests whether the body starts with `bodyStart`.
    EXPECT_EQ(a->body.rfind(s.bodyStart, 0), 0u) << s.name << ": " << a->body;
    EXPECT_EQ(installs_.load(), s.installsAfter) << s.name;
  }
}

// The status route echoes an allowed local origin in `Access-Control-Allow-Origin`. Its JSON body
// has keys in sorted order, ends with a newline, and omits the announced digest.
TEST_F(UpdaterRoutes, statusIsReadableWithCors) {
  state_->announce("2.3.0", "digest");
  const std::string localhost = "http://localhost:" + std::to_string(port_);
  auto a = testing_support::request(port_, "GET", "/api/local/updater/status", {"Origin: " + localhost});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->headers.get("Access-Control-Allow-Origin"), localhost);
  EXPECT_EQ(a->body,
            R"({"checked":false,"download":null,"error":null,"latest_version":"2.3.0","phase":"idle","update_available":true,"updating":false})"
            "\n");
  EXPECT_EQ(a->body.find("digest"), std::string::npos) << "the digest stays inside the program";
}
