/*
 * Unit tests for the crash and error report: one JSON POST to the cloud with a fixed set of sorted
 * members, escaped text and a three-second limit. targetFor replaces the host name, process id and
 * local clock with fixed functions, so each body can be compared byte for byte. The recording
 * client's answer never changes the outcome; a report whose context JSON cannot encode is not sent
 * at all.
 */
#include "telemetry/telemetry.h"

#include <cmath>

#include <gtest/gtest.h>

#include "unit/update/recording_http_client.h"

using testing_support::RecordingHttpClient;

namespace {

std::tm reportTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

// The host name, pid and time come from injected functions, so the report never reads the real
// machine and each body is predictable.
telemetry::TelemetryTarget targetFor(std::shared_ptr<RecordingHttpClient> http, std::string host = "OFFICE-PC") {
  telemetry::TelemetryTarget t;
  t.http = std::move(http);
  t.cloudBaseUrl = "http://cloud.test";
  t.hostName = [host] { return host; };
  t.processId = [] { return 4321L; };
  t.localNow = [] { return reportTime(); };
  return t;
}

}  // namespace

TEST(TelemetryReport, postsTenMembersInKeyOrderWithinThreeSeconds) {
  // The 500 answer is recorded but makes no difference: exactly one request is expected, with no
  // retry.
  auto http = std::make_shared<RecordingHttpClient>(RecordingHttpClient::answer(500, "ignored"));
  telemetry::reportTelemetry(targetFor(http), "CRASH", "FATAL_PANIC", "Go Workstation Panic: <boom> & more",
                             "main()\n\tstartup.cpp:12\n");
  auto reqs = http->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].url, "http://cloud.test/api/v1/telemetry/report");
  ASSERT_EQ(reqs[0].headers.fields().size(), 1u) << "no authorization or mode header";
  EXPECT_EQ(reqs[0].headers.get("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].timeout, std::chrono::milliseconds(3000));
  EXPECT_EQ(reqs[0].body,
            R"({"client_version":"2.2.0","company_name":"(주)오르벡스",)"
            R"("context_data":{"pid":4321,"source":"windows_desktop_go_core","time":"2026-03-04 09:05:07"},)"
            R"("error_category":"FATAL_PANIC","error_level":"CRASH",)"
            R"("error_message":"Go Workstation Panic: \u003cboom\u003e \u0026 more","hostname":"OFFICE-PC",)"
            R"("os_info":"windows/amd64","stack_trace":"main()\n\tstartup.cpp:12\n","user_id":"desktop_system"})");
}

TEST(TelemetryReport, callerContextIsKeptButTheThreeFixedMembersWin) {
  auto http = std::make_shared<RecordingHttpClient>(RecordingHttpClient::failure("connection refused"));
  // "time" and "pid" are overwritten and "source" is added. Keys compare as bytes, so uppercase
  // "Zeta" sorts ahead of "order".
  json::Sorted ctx = {{"time", "yesterday"}, {"pid", "me"}, {"order", 12}, {"Zeta", true}};
  telemetry::reportTelemetry(targetFor(http, ""), "ERROR", "SYNC", "m", "s", &ctx);
  // Written into the caller's very map.
  EXPECT_EQ(json::encode(ctx),
            R"({"Zeta":true,"order":12,"pid":4321,"source":"windows_desktop_go_core","time":"2026-03-04 09:05:07"})");
  ASSERT_EQ(http->requests().size(), 1u);
  const auto body = nlohmann::json::parse(http->requests()[0].body);
  EXPECT_EQ(body["context_data"], ctx);
  // An empty host name from the injected function is sent as an empty string, not left out.
  EXPECT_EQ(body["hostname"], "") << "an unreadable host name is sent empty";
}

TEST(TelemetryReport, contextThatJsonCannotCarryIsNotSent) {
  auto http = std::make_shared<RecordingHttpClient>();
  // NaN has no JSON form, so encoding fails and no request is made.
  json::Sorted ctx = {{"ratio", std::nan("")}};
  telemetry::reportTelemetry(targetFor(http), "ERROR", "SYNC", "m", "s", &ctx);
  EXPECT_TRUE(http->requests().empty());
}
