/*
 * Tests running the agy command line through an injected runner: ScriptedRunner records each
 * command and answers with a set result. The tests check the exact arguments, work folder and time
 * limit, and how each way of failing becomes an error text or an empty version.
 */
#include "agy/agy_cli.h"

#include <gtest/gtest.h>

namespace {

// A runner that records the command it was given and returns a scripted result.
struct ScriptedRunner {
  platform::ProcessResult result;
  std::vector<platform::ProcessCommand> commands;

  // The lambda captures this, so the ScriptedRunner must outlive the runner it returns; commands
  // gathers every call in order.
  agy::ProcessRunner runner() {
    return [this](const platform::ProcessCommand& command) {
      commands.push_back(command);
      return result;
    };
  }
};

// A run that started and exited with the given status and output.
platform::ProcessResult exited(int status, std::string output) {
  platform::ProcessResult r;
  r.started = true;
  r.exitStatus = status;
  r.output = std::move(output);
  return r;
}

// A successful answer whose response field is itself JSON text holding the header row index.
const char* kSuccess = R"({"status":"SUCCESS","response":"{\"header_row_index\":1}"})";

}  // namespace

TEST(AgyRun, nineArgumentsInTheTemporaryFolderWithFortySecondLimit) {
  ScriptedRunner fake{exited(0, kSuccess), {}};
  // The cells hold shell syntax; the prompt built from them must reach the program as a single
  // argument, unchanged.
  const agy::SampleRows rows{std::vector<std::string>{"$(rm -rf ~)", "`id`; echo \"x\""}};
  auto result = agy::runLocalAgyAnalyzeSheet("/opt/agy/agy", rows, "/tmp/user tmp", std::chrono::seconds(40),
                                             fake.runner());
  ASSERT_TRUE(std::holds_alternative<agy::LocalPackingColumnMapping>(result));
  ASSERT_EQ(fake.commands.size(), 1u);
  const auto& command = fake.commands[0];
  EXPECT_EQ(command.program, "/opt/agy/agy");
  // The print timeout argument is 35s while the runner's own limit is 40 seconds.
  const std::vector<std::string> args{"-p",   agy::buildAnalyzePrompt(rows), "--output-format", "json", "--effort",
                                      "low",  "--disable-slash-commands",    "--print-timeout", "35s"};
  EXPECT_EQ(command.args, args);
  EXPECT_EQ(command.workDir, "/tmp/user tmp");
  EXPECT_EQ(command.timeout, std::chrono::seconds(40));
}

TEST(AgyRun, runFailuresAndWhatTheyPrinted) {
  platform::ProcessResult notStarted;
  notStarted.startError = "start /opt/agy/agy: permission denied";
  platform::ProcessResult killedSilent;
  killedSilent.started = true;
  killedSilent.killed = true;
  killedSilent.signal = 9;
  platform::ProcessResult killedAfterAnswer = killedSilent;
  killedAfterAnswer.output = kSuccess;
  struct Case {
    const char* name;
    platform::ProcessResult result;
    const char* error;  // "" = mapping
  };
  // Each error is checked only as a prefix, with rfind at 0; the last case expects the parse
  // error's prefix with any reason after it.
  const std::vector<Case> cases{
      {"did not start", notStarted, "agy 실행 실패: start /opt/agy/agy: permission denied"},
      {"exit 1, nothing printed", exited(1, ""), "agy 실행 실패: exit status 1"},
      // A failed run's output is not used, even when it parses.
      {"exit 1 with a complete answer", exited(1, kSuccess), "agy 실행 실패: exit status 1"},
      {"killed, nothing printed", killedSilent, "agy 실행 실패: stopped at its time limit"},
      {"killed after printing the answer", killedAfterAnswer, "agy 실행 실패: stopped at its time limit"},
      {"exit 0, nothing printed", exited(0, ""), "agy JSON 응답 파싱 실패: the JSON text ends too early"},
      {"exit 2 with an error text", exited(2, "usage: agy ...\n"), "agy 실행 실패: exit status 2"},
      {"exit 0 with an error text", exited(0, "usage: agy ...\n"), "agy JSON 응답 파싱 실패: "},
  };
  for (const auto& c : cases) {
    ScriptedRunner fake{c.result, {}};
    auto result = agy::runLocalAgyAnalyzeSheet("/opt/agy/agy", {}, "/tmp", std::chrono::seconds(40), fake.runner());
    // An empty expected error stands for a mapping result.
    if (*c.error == '\0') {
      EXPECT_TRUE(std::holds_alternative<agy::LocalPackingColumnMapping>(result)) << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
      EXPECT_EQ(std::get<std::string>(result).rfind(c.error, 0), 0u) << c.name << ": " << std::get<std::string>(result);
    }
  }
}

TEST(AgyRun, versionProbeTrimsWhatWasPrinted) {
  struct Case {
    const char* name;
    platform::ProcessResult result;
    const char* version;
  };
  platform::ProcessResult notStarted;
  notStarted.startError = "start x: no such file or directory";
  // Killed, with exit status -1, though it printed a version: the probe must still return empty.
  platform::ProcessResult killedProbe = exited(0, "1.0\n");
  killedProbe.killed = true;
  killedProbe.exitStatus = -1;
  killedProbe.signal = 9;
  const std::vector<Case> cases{
      {"trimmed", exited(0, "  agy 1.4.2 (build 77)\r\n"), "agy 1.4.2 (build 77)"},
      {"non-zero exit status", exited(3, "1.0\n"), ""},
      {"nothing printed", exited(0, ""), ""},
      {"did not start", notStarted, ""},
      {"killed after printing", killedProbe, ""},
  };
  for (const auto& c : cases) {
    ScriptedRunner fake{c.result, {}};
    // Every case, success or not, makes exactly one call with only --version and the given
    // four-second limit.
    EXPECT_EQ(agy::probeAgyVersion("/opt/agy/agy", std::chrono::seconds(4), fake.runner()), c.version) << c.name;
    ASSERT_EQ(fake.commands.size(), 1u);
    EXPECT_EQ(fake.commands[0].args, std::vector<std::string>{"--version"}) << c.name;
    EXPECT_EQ(fake.commands[0].timeout, std::chrono::seconds(4)) << c.name;
  }
}
