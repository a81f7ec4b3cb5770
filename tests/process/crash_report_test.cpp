// The crash handler of the main task, seen from outside: a build that faults right after its
// banner logs the fault with its stack, reports it to the cloud server and exits 0.
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "process/process_harness.h"
#include "process/stub_cloud.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;
using testing_support::StubCloud;

namespace {

constexpr const char* kReportPath = "/api/v1/telemetry/report";

std::map<std::string, std::string> envFor(const ScratchDir& dir) {
  return {{"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}, {"HOME", dir.path()}};
}

}  // namespace

TEST(CrashReport, faultIsLoggedReportedOnceAndExitsZero) {
  StubCloud cloud;
  cloud.answer(kReportPath, 200, "application/json", "{}");
  ScratchDir dir;
  ProductProcess p(BRIMVAULT_FAULTING_EXE, envFor(dir));
  const pid_t pid = p.pid();
  EXPECT_EQ(p.waitExit(20s), 0);

  const std::string log = testing_support::readWholeFile(dir.file("brimvault_client_debug.log"));
  const std::string head = "[FATAL PANIC RECOVERED] planted start-up fault\n";
  const auto at = log.find(head);
  ASSERT_NE(at, std::string::npos) << log;
  // The record is the head line, the stack text and one more line end; nothing follows it.
  ASSERT_GE(log.size(), at + head.size() + 1);
  const std::string stack = log.substr(at + head.size(), log.size() - at - head.size() - 1);
  EXPECT_FALSE(stack.empty());

  auto reports = cloud.requests(kReportPath);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].method, "POST");
  EXPECT_EQ(reports[0].headers.get("Content-Type"), "application/json");
  EXPECT_FALSE(reports[0].headers.has("Authorization"));
  EXPECT_FALSE(reports[0].headers.has("X-Orbex-Mode"));

  // Parsed keeping the order of the text, so the key order on the wire is checked too.
  const auto body = nlohmann::ordered_json::parse(reports[0].body);
  std::vector<std::string> keys;
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"client_version", "company_name", "context_data", "error_category",
                                            "error_level", "error_message", "hostname", "os_info", "stack_trace",
                                            "user_id"}));
  EXPECT_EQ(body["client_version"], "2.2.0");
  EXPECT_EQ(body["company_name"], "(주)오르벡스");
  EXPECT_EQ(body["error_category"], "FATAL_PANIC");
  EXPECT_EQ(body["error_level"], "CRASH");
  EXPECT_EQ(body["error_message"], "Go Workstation Panic: planted start-up fault");
  EXPECT_EQ(body["hostname"], platform::hostName());
  EXPECT_EQ(body["os_info"], "windows/amd64");
  EXPECT_EQ(body["stack_trace"], stack) << "the report carries the same stack text as the log";
  EXPECT_EQ(body["user_id"], "desktop_system");

  const auto& context = body["context_data"];
  std::vector<std::string> contextKeys;
  for (const auto& [k, v] : context.items()) contextKeys.push_back(k);
  EXPECT_EQ(contextKeys, (std::vector<std::string>{"pid", "source", "time"}));
  EXPECT_EQ(context["pid"], pid);
  EXPECT_EQ(context["source"], "windows_desktop_go_core");
  EXPECT_TRUE(std::regex_match(context["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
      << context["time"];
}

// A cloud server that takes the report and never answers holds the end up only for the report's
// own limit.
TEST(CrashReport, silentCloudStillLetsTheProcessEnd) {
  StubCloud cloud;
  cloud.hold(kReportPath);
  ScratchDir dir;
  ProductProcess p(BRIMVAULT_FAULTING_EXE, envFor(dir));
  EXPECT_TRUE(cloud.waitFor(kReportPath, 1, 20s));
  EXPECT_EQ(p.waitExit(30s), 0);
}
