// The five worker routes as handlers: CORS choices, body validation and answers.
#include "worker/control_routes.h"

#include <regex>

#include <gtest/gtest.h>

#include "support/fake_exchange.h"
#include "unit/worker/worker_test_support.h"

using testing_support::FakeExchange;
using testing_support::makeRequest;
using worker_testing::messages;

namespace {

// The exact body of every refused request, shared by the interval and mode tables; the trailing
// newline is part of the bytes compared.
constexpr const char* kInvalid = "{\"error\":\"invalid request\"}\n";

// Each test gets a fresh worker and fresh routes, so mode, interval and log changes made by one
// test never reach the next.
class WorkerRoutes : public ::testing::Test {
 protected:
  // The routes are built over the same shared worker the test holds, so whatever a handler changes
  // shows up in worker_->getStatus().
  WorkerRoutes() {
    worker::WorkerOptions o;
    o.cloudBaseURL = "http://127.0.0.1:9";
    o.timings = worker_testing::quietTimings();
    worker_ = std::make_shared<worker::MallCollectorWorker>(std::move(o));
    routes_ = worker::makeWorkerRoutes(worker_);
  }

  // Runs one handler against a FakeExchange made from the method, path and body; a body of nullopt
  // stands for a body that cannot be read. When bodyReads is given it receives how many times the
  // handler read the body.
  net::Response call(const net::Handler& h, const char* method, const char* path,
                     std::optional<std::string> body = std::string(), int* bodyReads = nullptr) {
    FakeExchange ex(makeRequest(method, path), std::move(body));
    h(ex);
    if (bodyReads) *bodyReads = ex.bodyReads;
    return ex.answer;
  }

  // Tests compare this count before and after a call to show that a handler wrote no log line.
  std::size_t logCount() const { return worker_->getStatus().logs.size(); }

  // Declared before worker_, so it is destroyed after the worker.
  worker_testing::DebugLogCapture debugLog_;
  std::shared_ptr<worker::MallCollectorWorker> worker_;
  worker::WorkerRoutes routes_;
};

// Status, trigger, safe-pull, interval and every preflight carry these two headers; the mode route
// is checked to carry none.
void expectCors(const net::Response& r, const std::string& name) {
  EXPECT_EQ(r.headers.get("Access-Control-Allow-Origin"), testing_support::kPageOrigin) << name;
  EXPECT_EQ(r.headers.get("Access-Control-Allow-Methods"), "GET, POST, OPTIONS") << name;
}

// A refusal is a 400 whose JSON-looking body is sent as plain text with nosniff, so it is checked
// header by header as well as by body.
void expectInvalid(const net::Response& r, const std::string& name) {
  EXPECT_EQ(r.status, 400) << name;
  EXPECT_EQ(r.body, kInvalid) << name;
  EXPECT_EQ(r.headers.get("Content-Type"), "text/plain; charset=utf-8") << name;
  EXPECT_EQ(r.headers.get("X-Content-Type-Options"), "nosniff") << name;
}

}  // namespace

// The status route does not look at the method: GET, POST and DELETE all get the same 200
// document.
TEST_F(WorkerRoutes, statusAnswersTheStatusDocumentForAnyMethod) {
  for (const char* method : {"GET", "POST", "DELETE"}) {
    const auto r = call(routes_.status, method, "/api/local/worker/status");
    EXPECT_EQ(r.status, 200) << method;
    EXPECT_EQ(r.headers.get("Content-Type"), "application/json") << method;
    expectCors(r, method);
    // Every byte is fixed but the clock times of the log lines.
    const std::string body = std::regex_replace(r.body, std::regex(R"(\[\d\d:\d\d:\d\d\] )"), "[T] ");
    // The document of a freshly built worker: idle, TEST mode, interval 10, every count zero and
    // the three start-up log lines.
    EXPECT_EQ(body,
              "{\"state\":\"IDLE\",\"mode\":\"TEST\",\"interval_min\":10,\"last_sync_at\":\"-\","
              "\"next_sync_at\":\"준비 중...\",\"next_in_sec\":0,\"orders_count\":0,\"cs_count\":0,"
              "\"returns_count\":0,\"refunds_count\":0,\"stock_updated\":0,\"logs\":["
              "\"[T] Brimvault 로컬 쇼핑몰 API 수집 엔진 가동 (기본 모드: 🟡 가상 테스트 모드)\","
              "\"[T] 설계 준수: 중앙 서버가 아닌 직원 PC의 로컬 네트워크(사무실 IP)를 통해 각 몰 API에 직접 접근합니다.\","
              "\"[T] 안전 보장: 가상 테스트 모드에서는 주문·CS·반품·환불 조회 수집만 수행하며, 쇼핑몰 및 서버의 실제 "
              "재고 변동이 100% 차단됩니다.\"],"
              "\"last_error\":\"\",\"last_cycle_malls\":[],\"pending_orders\":0}\n")
        << method;
  }
}

// OPTIONS on each of the four routes that answer CORS gets a 200 with an empty body, the CORS
// headers and no Content-Type. The body is never read, and no log line is added.
TEST_F(WorkerRoutes, preflightTouchesNothing) {
  const std::pair<const net::Handler*, const char*> routes[] = {
      {&routes_.status, "status"}, {&routes_.trigger, "trigger"},
      {&routes_.safePull, "safe-pull"}, {&routes_.interval, "interval"}};
  for (const auto& [handler, name] : routes) {
    const auto before = logCount();
    // Starts at -1 so that a 0 afterwards shows call() really copied the exchange's read count.
    int reads = -1;
    const auto r = call(*handler, "OPTIONS", "/api/local/worker/x", std::string("{\"interval_min\":1}"), &reads);
    EXPECT_EQ(r.status, 200) << name;
    EXPECT_EQ(r.body, "") << name;
    EXPECT_FALSE(r.headers.has("Content-Type")) << name;
    expectCors(r, name);
    EXPECT_EQ(reads, 0) << name;
    EXPECT_EQ(logCount(), before) << name;
  }
  // The body asked for interval 1; the interval still being 10 and the mode still TEST show the
  // preflight applied nothing.
  EXPECT_EQ(worker_->getStatus().intervalMin, 10);
  EXPECT_EQ(worker_->getStatus().mode, "TEST");
}

// The second call finds a signal already waiting and still answers success; only the log tells the
// two apart, ending with the request line and then the line for work already waiting or running.
TEST_F(WorkerRoutes, triggerAnswersSuccessAlsoWhenASignalIsWaiting) {
  for (const char* method : {"GET", "POST"}) {
    const auto r = call(routes_.trigger, method, "/api/local/worker/trigger");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"success\":true}\n");
    expectCors(r, method);
  }
  const auto logs = messages(worker_->getStatus().logs);
  EXPECT_EQ(logs[logs.size() - 2], "사용자 요청: 즉시 쇼핑몰 전체 수집/동기화 작업을 시작합니다.");
  EXPECT_EQ(logs.back(), "이미 수집 작업이 대기 중이거나 실행 중입니다.");
}

// Safe-pull puts the worker in TEST and then triggers, so the log holds the mode-switch line just
// before the request line.
TEST_F(WorkerRoutes, safePullSwitchesToTestThenTriggers) {
  // Starting in PROD makes the switch to TEST visible.
  worker_->setMode("PROD");
  const auto r = call(routes_.safePull, "POST", "/api/local/worker/safe-pull");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body,
            "{\"message\":\"로컬 Brimvault.exe 브릿지가 [🟡 안전 가져오기(조회 전용) 모드]로 수집 테스트를 "
            "시작했습니다. (재고 차감 100% 차단)\",\"mode\":\"TEST\",\"success\":true}\n");
  expectCors(r, "safe-pull");
  const auto s = worker_->getStatus();
  EXPECT_EQ(s.mode, "TEST");
  const auto logs = messages(s.logs);
  EXPECT_TRUE(logs[logs.size() - 2].starts_with("🛡️ [모드 전환] 가상 테스트 모드")) << logs[logs.size() - 2];
  EXPECT_EQ(logs.back(), "사용자 요청: 즉시 쇼핑몰 전체 수집/동기화 작업을 시작합니다.");
}

TEST_F(WorkerRoutes, intervalBodies) {
  struct Case {
    const char* name;
    std::optional<std::string> body;
    std::optional<std::int64_t> interval;  // nullopt: refused with 400
  };
  // A whole number is stored even when negative, and a missing or null member or a null document
  // pauses with 0. Other members and text after the value are ignored. Text, fractions, exponent
  // forms, empty or non-JSON bodies, arrays and unreadable bodies are refused.
  const std::vector<Case> cases{
      {"number", R"({"interval_min":5})", 5},
      {"empty object pauses", "{}", 0},
      {"null member pauses", R"({"interval_min":null})", 0},
      {"null document pauses", "null", 0},
      {"negative stored as is", R"({"interval_min":-3})", -3},
      {"other members ignored", R"({"mode":"PROD","interval_min":2})", 2},
      {"text after the value", "{\"interval_min\":4} trailing", 4},
      {"number as text", R"({"interval_min":"5"})", std::nullopt},
      {"fraction", R"({"interval_min":5.5})", std::nullopt},
      {"exponent", R"({"interval_min":1e1})", std::nullopt},
      {"empty body", "", std::nullopt},
      {"not JSON", "interval=5", std::nullopt},
      {"array", "[5]", std::nullopt},
      {"unreadable body", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Reset to 7, which no case sets, so a refused body can be told apart from one that was
    // stored.
    worker_->setInterval(7);
    const auto before = logCount();
    const auto r = call(routes_.interval, "POST", "/api/local/worker/interval", c.body);
    expectCors(r, c.name);
    // A refused body leaves the interval at 7 and adds no log line.
    if (!c.interval) {
      expectInvalid(r, c.name);
      EXPECT_EQ(worker_->getStatus().intervalMin, 7) << c.name;
      EXPECT_EQ(logCount(), before) << c.name;
      continue;
    }
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.headers.get("Content-Type"), "application/json") << c.name;
    EXPECT_EQ(r.body, "{\"success\":true}\n") << c.name;
    EXPECT_EQ(worker_->getStatus().intervalMin, *c.interval) << c.name;
  }
}

TEST_F(WorkerRoutes, modeBodies) {
  struct Case {
    const char* name;
    const char* method;
    std::optional<std::string> body;
    const char* workerMode;  // nullptr: refused with 400
    const char* answer;
  };
  // Only the exact texts PROD and TEST succeed. Any other text, or a missing or null member, still
  // sets TEST but answers success false. A number or an empty body is refused, even for OPTIONS,
  // which this route does not treat as a preflight.
  const std::vector<Case> cases{
      {"live", "POST", R"({"mode":"PROD"})", "PROD", "{\"mode\":\"PROD\",\"success\":true}\n"},
      {"test", "POST", R"({"mode":"TEST"})", "TEST", "{\"mode\":\"TEST\",\"success\":true}\n"},
      // Anything else puts the worker in TEST; the answer names that mode and says it was not the ask.
      {"lower case", "POST", R"({"mode":"prod"})", "TEST", "{\"mode\":\"TEST\",\"success\":false}\n"},
      {"markup", "POST", R"({"mode":"<PROD>"})", "TEST", "{\"mode\":\"TEST\",\"success\":false}\n"},
      {"missing member", "POST", "{}", "TEST", "{\"mode\":\"TEST\",\"success\":false}\n"},
      {"null member", "GET", R"({"mode":null})", "TEST", "{\"mode\":\"TEST\",\"success\":false}\n"},
      {"number", "POST", R"({"mode":1})", nullptr, kInvalid},
      {"no body", "POST", "", nullptr, kInvalid},
      {"preflight has no body", "OPTIONS", "", nullptr, kInvalid},
  };
  for (const auto& c : cases) {
    // Starting from PROD each time makes a fallback to TEST visible and lets a refusal show that
    // PROD was kept.
    worker_->setMode("PROD");
    const auto r = call(routes_.mode, c.method, "/api/local/worker/mode", c.body);
    // Checked before the branch, so no outcome of the mode route, refusals included, carries a
    // CORS header.
    EXPECT_FALSE(r.headers.has("Access-Control-Allow-Origin")) << c.name;
    EXPECT_EQ(r.body, c.answer) << c.name;
    if (c.workerMode == nullptr) {
      expectInvalid(r, c.name);
      EXPECT_EQ(worker_->getStatus().mode, "PROD") << c.name;
      continue;
    }
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.headers.get("Content-Type"), "application/json") << c.name;
    EXPECT_EQ(worker_->getStatus().mode, c.workerMode) << c.name;
  }
}
