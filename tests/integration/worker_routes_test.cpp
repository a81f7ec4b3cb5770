// The worker's control routes in the real route table behind the real request gates.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "embed/embedded_fs.h"
#include "host/routes.h"
#include "net/http_server.h"
#include "net/local_answers.h"
#include "support/raw_http.h"
#include "unit/worker/worker_test_support.h"
#include "worker/control_routes.h"

using testing_support::RawAnswer;

namespace {

class WorkerRoutesServed : public ::testing::Test {
 protected:
  void SetUp() override {
    worker::WorkerOptions o;
    o.cloudBaseURL = "http://127.0.0.1:9";
    o.timings = worker_testing::quietTimings();
    worker_ = std::make_shared<worker::MallCollectorWorker>(std::move(o));

    std::string error;
    auto l = platform::listenTcp("127.0.0.1", 0, true, &error);
    ASSERT_TRUE(l) << error;
    listener_ = std::move(*l);
    host::RouteDeps deps;
    deps.ui = *embed::uiTree().sub("ui");
    deps.apiProxy = [](net::Exchange& ex) { ex.respond(net::errorResponse(502, "no cloud in this test")); };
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
    server_ = std::make_unique<net::HttpServer>(router_, host::localGateConfig(listener_.port()));
    thread_ = std::thread([this] { (void)server_->serve(listener_); });
  }
  void TearDown() override {
    if (server_) server_->stop(listener_);
    if (thread_.joinable()) thread_.join();
  }

  RawAnswer send(const std::string& method, const std::string& target, std::vector<std::string> headers = {},
                 const std::string& body = "") {
    auto a = testing_support::request(listener_.port(), method, target, std::move(headers), body);
    EXPECT_TRUE(a) << method << " " << target;
    return a.value_or(RawAnswer{});
  }

  worker_testing::DebugLogCapture debugLog_;
  std::shared_ptr<worker::MallCollectorWorker> worker_;
  net::Router router_;
  platform::Listener listener_;
  std::unique_ptr<net::HttpServer> server_;
  std::thread thread_;
};

}  // namespace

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

  const auto own = send("POST", "/api/local/worker/mode",
                        {"Origin: http://127.0.0.1:" + std::to_string(listener_.port()),
                         "Sec-Fetch-Site: same-origin", "Content-Type: application/json"},
                        R"({"mode":"PROD"})");
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(own.body, "{\"mode\":\"PROD\",\"success\":true}\n");
  EXPECT_EQ(worker_->getStatus().mode, "PROD");
}

TEST_F(WorkerRoutesServed, intervalAndTriggerOverTheWire) {
  const auto interval = send("POST", "/api/local/worker/interval", {"Content-Type: application/json"},
                             R"({"interval_min":3})");
  EXPECT_EQ(interval.status, 200);
  EXPECT_EQ(interval.body, "{\"success\":true}\n");
  EXPECT_EQ(worker_->getStatus().intervalMin, 3);

  const std::string own = "http://127.0.0.1:" + std::to_string(listener_.port());
  const auto bad = send("POST", "/api/local/worker/interval", {"Origin: " + own}, R"({"interval_min":"3"})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.headers.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(bad.headers.get("Access-Control-Allow-Origin"), own);

  const auto trigger = send("GET", "/api/local/worker/trigger");
  EXPECT_EQ(trigger.status, 200);
  EXPECT_EQ(trigger.body, "{\"success\":true}\n");
}
