/*
 * Checks the two local updater HTTP routes against one UpdateState. The apply handler wraps the
 * state and an install callback and answers every method with the same JSON envelope. Only its
 * first request starts an install. The status route turns the state's check, offer, phase,
 * progress and error into one JSON object with keys in ascending order and < > escaped. Requests
 * go through FakeExchange and makeRequest, and answers are compared byte for byte.
 */
#include "update/updater_routes.h"

#include <gtest/gtest.h>

#include "support/fake_exchange.h"

using testing_support::FakeExchange;
using testing_support::makeRequest;

TEST(UpdaterApplyRoute, firstRequestStartsTheInstallLaterOnesAreRefused) {
  // The handler holds the state by shared pointer, and the install counter proves the callback
  // runs once across all four requests.
  auto state = std::make_shared<update::UpdateState>();
  int installs = 0;
  auto handler = update::makeUpdaterApplyHandler(state, [&] { ++installs; });
  struct Step {
    const char* method;
    const char* body;
  };
  // Members in ascending key order: "message" < "success", "error" < "success".
  const std::vector<Step> steps{{"POST", R"({"message":"최신 버전을 다운로드하여 자체 교체 후 재기동합니다.","success":true})"},
                                {"POST", R"({"error":"이미 업데이트가 진행 중입니다.","success":false})"},
                                {"GET", R"({"error":"이미 업데이트가 진행 중입니다.","success":false})"},
                                {"OPTIONS", R"({"error":"이미 업데이트가 진행 중입니다.","success":false})"}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The body "ignored" is never read (bodyReads stays 0), so the answer depends only on the
    // state, not on what was sent.
    FakeExchange ex(makeRequest(steps[i].method, "/api/local/updater/apply"), std::string("ignored"));
    handler(ex);
    const std::string name = std::to_string(i) + " " + steps[i].method;
    EXPECT_EQ(ex.answer.status, 200) << name;
    EXPECT_EQ(ex.answer.headers.get("Content-Type"), "application/json") << name;
    // Unlike the status answer, apply sends no Access-Control-Allow-Origin, so a browser does not
    // hand its answer to a page of another origin.
    EXPECT_FALSE(ex.answer.headers.has("Access-Control-Allow-Origin")) << name;
    EXPECT_EQ(ex.bodyReads, 0) << name;
    // Every answer is the JSON followed by exactly one newline.
    EXPECT_EQ(ex.answer.body, std::string(steps[i].body) + "\n") << name;
  }
  // The refused POST, GET and OPTIONS never reach the install callback.
  EXPECT_EQ(installs, 1);
}

TEST(UpdaterStatusRoute, reportsOfferAndProgress) {
  update::UpdateState state;
  // Calls the status handler directly with a request and returns its answer; the method defaults
  // to GET.
  auto status = [&](const char* method = "GET") {
    return update::handleUpdaterStatus(makeRequest(method, "/api/local/updater/status"), state);
  };
  auto idle = status();
  EXPECT_EQ(idle.headers.get("Access-Control-Allow-Origin"), testing_support::kPageOrigin);
  EXPECT_EQ(idle.headers.get("Content-Type"), "application/json");
  EXPECT_EQ(idle.body,
            R"({"checked":false,"download":null,"error":null,"latest_version":"","phase":"idle","update_available":false,"updating":false})"
            "\n");

  state.markChecked();
  state.announce("2.3.0<b>", "abc");
  EXPECT_EQ(status().body,
            R"({"checked":true,"download":null,"error":null,"latest_version":"2.3.0\u003cb\u003e","phase":"idle","update_available":true,"updating":false})"
            "\n");

  // beginUpdate succeeds the first time. From then on updating is true, and download shows
  // received 0 and expected -1 until setProgress supplies a size.
  ASSERT_TRUE(state.beginUpdate());
  EXPECT_EQ(status().body,
            R"({"checked":true,"download":{"expected_bytes":-1,"received_bytes":0},"error":null,"latest_version":"2.3.0\u003cb\u003e","phase":"downloading","update_available":true,"updating":true})"
            "\n");
  state.setProgress(4096, 10000);
  // Setting the phase to failed keeps updating true and keeps the progress already recorded.
  state.setPhase(update::InstallPhase::Failed);
  EXPECT_EQ(status().body,
            R"({"checked":true,"download":{"expected_bytes":10000,"received_bytes":4096},"error":null,"latest_version":"2.3.0\u003cb\u003e","phase":"failed","update_available":true,"updating":true})"
            "\n");

  // A refusal the user can act on reaches the toast as text (escaped like every other member).
  state.fail("서명자가 다릅니다 <x>");
  EXPECT_EQ(status().body,
            R"({"checked":true,"download":{"expected_bytes":10000,"received_bytes":4096},"error":"서명자가 다릅니다 \u003cx\u003e","latest_version":"2.3.0\u003cb\u003e","phase":"failed","update_available":true,"updating":true})"
            "\n");

  // A preflight gets 200 with an empty body and no Content-Type.
  auto preflight = status("OPTIONS");
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.body, "");
  EXPECT_FALSE(preflight.headers.has("Content-Type"));
}
