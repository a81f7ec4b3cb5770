// The worker's control routes in the real route table behind the real request gates.
#include <filesystem>

#include <gtest/gtest.h>

#include "embed/embedded_fs.h"
#include "host/routes.h"
#include "net/http_server.h"
#include "net/local_answers.h"
#include "support/raw_http.h"
#include "support/served_router.h"
#include "unit/worker/worker_test_support.h"
#include "worker/control_routes.h"

using testing_support::RawAnswer;

namespace {

// The worker's cloud URL has no fake cloud behind it, since these tests only drive the control
// routes. The full route table is registered with the worker routes plugged in and served behind
// the local gate.
class WorkerRoutesServed : public ::testing::Test {
 protected:
  void SetUp() override {
    worker::WorkerOptions o;
    o.cloudBaseURL = "http://127.0.0.1:9";
    o.timings = worker_testing::quietTimings();
    worker_ = std::make_shared<worker::MallCollectorWorker>(std::move(o));

    host::RouteDeps deps;
    deps.ui = *embed::uiTree().sub("ui");
    // Any proxied cloud call fails plainly with 502.
    deps.apiProxy = [](net::Exchange& ex) { ex.respond(net::errorResponse(502, "no cloud in this test")); };
    // The process id in the ERP state file name keeps separate test processes from sharing one
    // file.
    deps.erpState = std::make_shared<host::ErpStateRoute>(
        (std::filesystem::temp_directory_path() / ("worker-routes-" + std::to_string(::getpid()) + ".json")).string());
    deps.hostName = [] { return std::string("test-host"); };
    deps.now = [] { return std::time(nullptr); };
    auto routes = worker::makeWorkerRoutes(worker_);
    deps.workerStatus = routes.status;
    deps.workerTrigger = routes.trigger;
    deps.workerSafePull = routes.safePull;
    deps.workerInterval = routes.interval;
    deps.workerMode = routes.mode;
    host::registerRoutes(router_, std::move(deps));
    // The gate is configured with the port being served; the tests then treat an Origin of
    // served_.baseUrl() as the page's own site.
    served_.serve(router_, host::localGateConfig(served_.port()));
  }

  // A failed exchange records a test failure and returns an empty RawAnswer, so later checks fail
  // rather than read a missing value.
  RawAnswer send(const std::string& method, const std::string& target, std::vector<std::string> headers = {},
                 const std::string& body = "") {
    auto a = testing_support::request(served_.port(), method, target, std::move(headers), body);
    EXPECT_TRUE(a) << method << " " << target;
    return a.value_or(RawAnswer{});
  }

  worker_testing::DebugLogCapture debugLog_;
  std::shared_ptr<worker::MallCollectorWorker> worker_;
  net::Router router_;
  testing_support::ServedRouter served_;
};

}  // namespace

// A cross-site GET of the status is answered 200 but with no CORS header. The cross-site POSTs to
// mode, sent with a foreign origin, a cross-site fetch marker or a null origin, are all refused
// with 403, and the mode stays TEST. A preflight is rejected with 400. Only the same-origin JSON
// POST switches the worker to PROD.
TEST_F(WorkerRoutesServed, otherSitesCanNeitherWatchNorSwitchToLiveMode) {
  // Another site's request is answered, but its browser keeps the answer from it: no CORS grant.
  const auto status = send("GET", "/api/local/worker/status", {"Origin: https://evil.example"});
  EXPECT_EQ(status.status, 200);
  EXPECT_FALSE(status.headers.has("Access-Control-Allow-Origin"));
  EXPECT_TRUE(status.body.starts_with("{\"state\":\"IDLE\",\"mode\":\"TEST\",")) << status.body;
  EXPECT_TRUE(status.body.ends_with("}\n"));

  for (const std::vector<std::string>& foreign :
       {std::vector<std::string>{"Origin: https://evil.example"}, {"Sec-Fetch-Site: cross-site"}, {"Origin: null"}}) {
    const auto refused = send("POST", "/api/local/worker/mode", foreign, R"({"mode":"PROD"})");
    EXPECT_EQ(refused.status, 403) << foreign[0];
    EXPECT_FALSE(refused.headers.has("Access-Control-Allow-Origin")) << foreign[0];
  }
  EXPECT_EQ(worker_->getStatus().mode, "TEST");

  const auto preflight = send("OPTIONS", "/api/local/worker/mode");
  EXPECT_EQ(preflight.status, 400);
  EXPECT_EQ(preflight.body, "{\"error\":\"invalid request\"}\n");
  EXPECT_FALSE(preflight.headers.has("Access-Control-Allow-Origin"));

  const auto own =
      send("POST", "/api/local/worker/mode",
           {"Origin: " + served_.baseUrl(), "Sec-Fetch-Site: same-origin", "Content-Type: application/json"},
           R"({"mode":"PROD"})");
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(own.body, "{\"mode\":\"PROD\",\"success\":true}\n");
  EXPECT_EQ(worker_->getStatus().mode, "PROD");
}

// A JSON POST with no Origin sets the interval to 3. A string value is refused with a plain-text
// 400, which echoes the request's own origin in Access-Control-Allow-Origin. A GET trigger is
// answered with success.
TEST_F(WorkerRoutesServed, intervalAndTriggerOverTheWire) {
  const auto interval = send("POST", "/api/local/worker/interval", {"Content-Type: application/json"},
                             R"({"interval_min":3})");
  EXPECT_EQ(interval.status, 200);
  EXPECT_EQ(interval.body, "{\"success\":true}\n");
  EXPECT_EQ(worker_->getStatus().intervalMin, 3);

  const std::string own = served_.baseUrl();
  const auto bad = send("POST", "/api/local/worker/interval", {"Origin: " + own}, R"({"interval_min":"3"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.headers.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(bad.headers.get("Access-Control-Allow-Origin"), own);

  const auto trigger = send("GET", "/api/local/worker/trigger");
  EXPECT_EQ(trigger.status, 200);
  EXPECT_EQ(trigger.body, "{\"success\":true}\n");
}
