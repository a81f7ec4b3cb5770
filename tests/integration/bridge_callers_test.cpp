// Who may drive the local server: every route that acts, over the wire through the real gates and
// route table, asked by every kind of caller a browser can be, with every method a page can send
// without or after a preflight. Each row checks the status, the CORS answer and whether anything
// changed, against the rule: the page's own origins may use every route, the cloud's web page the
// bridge routes, nobody else any route that acts; callers that are not browsers are let through.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "agy/packing_routes.h"
#include "embed/embedded_fs.h"
#include "host/routes.h"
#include "host/support_bundle_route.h"
#include "net/http_server.h"
#include "net/local_answers.h"
#include "support/raw_http.h"
#include "support/served_router.h"
#include "unit/worker/worker_test_support.h"
#include "update/updater_routes.h"
#include "worker/control_routes.h"

namespace fs = std::filesystem;
using testing_support::RawAnswer;

namespace {

constexpr const char* kCloudBaseUrl = "https://erp.example.com/";
constexpr const char* kCloudOrigin = "https://erp.example.com";

enum class Who { Own, Localhost, Cloud, Foreign, Null, CrossSiteNoOrigin, SameSiteOtherPort, NotABrowser };

struct Caller {
  Who who;
  const char* name;
};

const Caller kCallers[] = {
    {Who::Own, "the page"},
    {Who::Localhost, "the page opened as localhost"},
    {Who::Cloud, "the cloud's web page"},
    {Who::Foreign, "another site"},
    {Who::Null, "an opaque origin"},
    {Who::CrossSiteNoOrigin, "another site's image or link"},
    {Who::SameSiteOtherPort, "a page on another local port"},
    {Who::NotABrowser, "a program"},
};

enum class Access { Read, Bridge, OwnOnly };

struct Route {
  const char* path;
  Access access;
  const char* body;                 // sent with POST
  std::vector<std::string> actsOn;  // methods that change something when allowed
  bool gatesPostOnly = false;       // the state file: only a save acts; reads stay open
};

const Route kRoutes[] = {
    {"/api/local/worker/status", Access::Read, "", {}},
    {"/api/local/version", Access::Read, "", {}},
    {"/api/local/packing/agy-status", Access::Read, "", {}},
    {"/api/local/updater/status", Access::Read, "", {}},
    {"/api/local/worker/trigger", Access::Bridge, "", {"POST", "GET"}},
    {"/api/local/worker/safe-pull", Access::Bridge, "", {"POST", "GET"}},
    {"/api/local/worker/interval", Access::Bridge, R"({"interval_min":1})", {"POST"}},
    {"/api/local/packing/agy-analyze", Access::Bridge,
     R"({"sheets":[{"file_name":"a.xlsx","sheet_name":"S","sample_rows":[["품번","수량"]]}]})", {"POST"}},
    {"/api/local/worker/mode", Access::OwnOnly, R"({"mode":"PROD"})", {"POST"}},
    {"/api/local/erp-state", Access::OwnOnly, R"({"v":2})", {"POST"}, true},
    {"/api/local/updater/apply", Access::OwnOnly, "", {"POST", "GET", "OPTIONS"}},
    // Even a read is the page's alone: it tells which accounts have keys and their last characters.
    {"/api/local/mall-keys", Access::OwnOnly, R"({"m_name":"a","api_key":"k-12345"})", {"POST"}},
    // Hands back what the page posted, so nothing changes; only the page may have it served from here.
    {"/api/local/detail-preview", Access::OwnOnly, "html=%3Cp%3Ex%3C%2Fp%3E", {}, true},
    // Changes nothing, but hands out this PC's logs and account names: the page's alone, reads included.
    {"/api/local/support-bundle", Access::OwnOnly, "", {}},
};

class BridgeCallers : public ::testing::Test {
 protected:
  void SetUp() override {
    stateFile_ = fs::temp_directory_path() / ("bridge-callers-" + std::to_string(::getpid()) + ".json");
    keysFile_ = fs::temp_directory_path() / ("bridge-callers-keys-" + std::to_string(::getpid()) + ".json");
    freshWorker();

    host::RouteDeps deps;
    deps.ui = *embed::uiTree().sub("ui");
    deps.apiProxy = [](net::Exchange& ex) { ex.respond(net::errorResponse(502, "no cloud in this test")); };
    deps.erpState = std::make_shared<host::ErpStateRoute>(stateFile_.string());
    deps.mallKeys = std::make_shared<mall::KeyStore>(keysFile_.string());
    deps.hostName = [] { return std::string("test-host"); };
    deps.now = [] { return std::time(nullptr); };
    // The worker routes reach the worker of the current row, so every row starts from the same state.
    auto through = [this](net::Handler worker::WorkerRoutes::*route) {
      return [this, route](net::Exchange& ex) {
        net::Handler h;
        {
          std::lock_guard lock(mu_);
          h = routes_.*route;
        }
        h(ex);
      };
    };
    deps.workerStatus = through(&worker::WorkerRoutes::status);
    deps.workerTrigger = through(&worker::WorkerRoutes::trigger);
    deps.workerSafePull = through(&worker::WorkerRoutes::safePull);
    deps.workerInterval = through(&worker::WorkerRoutes::interval);
    deps.workerMode = through(&worker::WorkerRoutes::mode);
    deps.registerAgyRoutes = [this](net::Router& r, host::CorsFn setCORS) {
      agy::AgyTools tools;
      tools.find = [] { return std::string("/opt/agy/agy"); };
      tools.version = [](const std::string&) { return std::string("1.0.0"); };
      tools.analyze = [this](const std::string&, const agy::SampleRows&) {
        ++analyses_;
        agy::LocalPackingColumnMapping m;
        m.qtyCol = 2;
        return std::variant<agy::LocalPackingColumnMapping, std::string>(m);
      };
      agy::registerLocalAgyPackingRoutes(r, setCORS, tools);
    };
    deps.updaterApply = [this](net::Exchange& ex) {
      ++installs_;
      net::Response resp;
      net::setJsonBody(resp, "{\"message\":\"started\"}\n");
      ex.respond(std::move(resp));
    };
    deps.updaterStatus = update::makeUpdaterStatusHandler(std::make_shared<update::UpdateState>());
    deps.supportBundle = host::makeSupportBundleHandler([] { return support::SupportInputs{}; },
                                                        [] { return std::string("20261217-090000"); });
    host::registerRoutes(router_, std::move(deps));
    served_.serve(router_, host::localGateConfig(served_.port(), kCloudBaseUrl));
  }
  void TearDown() override {
    served_.stop();
    fs::remove(stateFile_);
    fs::remove(keysFile_);
  }

  void freshWorker() {
    worker::WorkerOptions o;
    o.cloudBaseURL = "http://127.0.0.1:9";
    o.timings = worker_testing::quietTimings();
    auto w = std::make_shared<worker::MallCollectorWorker>(std::move(o));
    std::lock_guard lock(mu_);
    worker_ = w;
    routes_ = worker::makeWorkerRoutes(w);
  }

  // Everything a route that acts could change.
  std::string fingerprint() {
    std::shared_ptr<worker::MallCollectorWorker> w;
    {
      std::lock_guard lock(mu_);
      w = worker_;
    }
    const auto s = w->getStatus();
    std::ostringstream out;
    out << s.mode << '|' << s.intervalMin << '|' << s.logs.size() << '|' << analyses_ << '|' << installs_ << '|';
    std::ifstream in(stateFile_, std::ios::binary);
    out << in.rdbuf() << '|';
    std::ifstream keys(keysFile_, std::ios::binary);
    if (keys) out << keys.rdbuf();
    return out.str();
  }

  std::string own() const { return served_.baseUrl(); }

  // The header lines a browser sends for this caller (none for a program).
  std::vector<std::string> callerHeaders(Who who) const {
    const std::string port = std::to_string(served_.port());
    switch (who) {
      case Who::Own: return {"Origin: " + own(), "Sec-Fetch-Site: same-origin"};
      case Who::Localhost: return {"Origin: http://localhost:" + port, "Sec-Fetch-Site: cross-site"};
      case Who::Cloud: return {std::string("Origin: ") + kCloudOrigin, "Sec-Fetch-Site: cross-site"};
      case Who::Foreign: return {"Origin: https://evil.example", "Sec-Fetch-Site: cross-site"};
      case Who::Null: return {"Origin: null", "Sec-Fetch-Site: cross-site"};
      case Who::CrossSiteNoOrigin: return {"Sec-Fetch-Site: cross-site"};
      case Who::SameSiteOtherPort: return {"Origin: http://127.0.0.1:8080", "Sec-Fetch-Site: same-site"};
      case Who::NotABrowser: return {};
    }
    return {};
  }

  std::string originOf(Who who) const {
    switch (who) {
      case Who::Own: return own();
      case Who::Localhost: return "http://localhost:" + std::to_string(served_.port());
      case Who::Cloud: return kCloudOrigin;
      default: return "";
    }
  }

  std::mutex mu_;
  std::shared_ptr<worker::MallCollectorWorker> worker_;
  worker::WorkerRoutes routes_;
  std::atomic<int> analyses_{0};
  std::atomic<int> installs_{0};
  worker_testing::DebugLogCapture debugLog_;
  fs::path stateFile_;
  fs::path keysFile_;
  net::Router router_;
  testing_support::ServedRouter served_;
};

}  // namespace

TEST_F(BridgeCallers, routesThatActObeyOnlyTheCallersTheyAllow) {
  for (const auto& route : kRoutes) {
    for (const auto& caller : kCallers) {
      for (const std::string method : {"POST", "OPTIONS", "GET"}) {
        const std::string row = std::string(route.path) + " " + method + " from " + caller.name;
        freshWorker();
        {
          std::ofstream(stateFile_, std::ios::binary) << R"({"v":1})";
        }
        fs::remove(keysFile_);
        auto headers = callerHeaders(caller.who);
        std::string body;
        if (method == "POST") {
          headers.push_back("Content-Type: text/plain");  // a simple request: no preflight before it
          body = route.body;
        } else if (method == "OPTIONS") {
          headers.push_back("Access-Control-Request-Method: POST");
          headers.push_back("Access-Control-Request-Private-Network: true");
        }
        const std::string before = fingerprint();
        const auto answer = testing_support::request(served_.port(), method, route.path, headers, body);
        ASSERT_TRUE(answer) << row;
        const std::string after = fingerprint();

        const std::string origin = originOf(caller.who);
        const bool browser = caller.who != Who::NotABrowser;
        const bool ownCaller = caller.who == Who::Own || caller.who == Who::Localhost;
        const bool allowed = !browser || ownCaller || (caller.who == Who::Cloud && route.access != Access::OwnOnly);
        const bool gated = route.access != Access::Read && (!route.gatesPostOnly || method == "POST");
        const bool refused = gated && !allowed;
        EXPECT_EQ(answer->status == 403, refused) << row << ": status " << answer->status;

        // Only an allowed browser caller is named, and only by a route that speaks CORS.
        const bool corsRoute = route.access != Access::OwnOnly;
        const bool named = corsRoute && !refused && !origin.empty() && allowed;
        EXPECT_EQ(answer->headers.get("Access-Control-Allow-Origin"), named ? origin : "") << row;
        EXPECT_EQ(answer->headers.get("Access-Control-Allow-Private-Network"), named ? "true" : "") << row;
        EXPECT_NE(answer->headers.get("Access-Control-Allow-Origin"), "*") << row;

        const bool acts = std::find(route.actsOn.begin(), route.actsOn.end(), method) != route.actsOn.end();
        EXPECT_EQ(after != before, acts && !refused) << row << "\n  before " << before << "\n  after  " << after;
      }
    }
  }
}

TEST_F(BridgeCallers, aPreflightFromAnAllowedCallerIsAnsweredInFull) {
  const auto pre = testing_support::request(
      served_.port(), "OPTIONS", "/api/local/worker/interval",
      {std::string("Origin: ") + kCloudOrigin, "Access-Control-Request-Method: POST",
       "Access-Control-Request-Headers: content-type", "Access-Control-Request-Private-Network: true"});
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 200);
  EXPECT_EQ(pre->body, "");
  EXPECT_EQ(pre->headers.get("Access-Control-Allow-Origin"), kCloudOrigin);
  EXPECT_EQ(pre->headers.get("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
  EXPECT_EQ(pre->headers.get("Access-Control-Allow-Headers"), "Content-Type, Authorization, X-Orbex-Mode");
  EXPECT_EQ(pre->headers.get("Access-Control-Allow-Private-Network"), "true");
  EXPECT_EQ(pre->headers.get("Vary"), "Origin");

  // The same route asked by another site gets nothing to go on.
  const auto foreign = testing_support::request(served_.port(), "OPTIONS", "/api/local/worker/status",
                                                {"Origin: https://evil.example", "Access-Control-Request-Method: GET"});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 200);
  for (const char* h : {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods", "Access-Control-Allow-Headers",
                        "Access-Control-Allow-Private-Network"}) {
    EXPECT_FALSE(foreign->headers.has(h)) << h;
  }
}
