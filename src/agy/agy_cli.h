// The Antigravity CLI bridge: finding the tool, asking its version and running one sheet analysis.
// The tool is started directly with an argument list, so no cell text is ever read by a shell.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agy/analyze_prompt.h"
#include "agy/column_mapping.h"
#include "platform/file_ops.h"
#include "platform/process.h"

namespace agy {

struct AgyTimings {
  std::chrono::milliseconds versionProbe{4000};
  std::chrono::milliseconds analyze{40000};
};

// What the search looks at, so it can be tested without touching the machine.
struct AgySearchEnv {
  std::function<std::optional<std::string>(const char* name)> env;
  std::function<platform::FileKind(const std::string& path)> kind;
  std::function<bool(const std::string& path)> executable;
  static AgySearchEnv system();
};

// AGY_PATH, then <home>/.gemini/bin/agy.exe and <home>/AppData/Local/agy/bin/agy.exe (home from
// USERPROFILE, else HOME), then "agy" on PATH. A PATH hit in a relative folder (an empty entry or
// ".": the current folder) fails the search. On Windows only .exe and .com programs are taken (a
// .bat/.cmd file would run through cmd.exe). "" when nothing is found. Nothing is cached.
[[nodiscard]] std::string findAgyBinary(const AgySearchEnv& search);
[[nodiscard]] std::string findLocalAgyBinary();

using ProcessRunner = std::function<platform::ProcessResult(const platform::ProcessCommand&)>;

// The nine arguments of an analysis run.
[[nodiscard]] std::vector<std::string> analyzeArguments(const SampleRows& rows);

// "--version", killed after `timeout`; its output trimmed. "" when it did not start, was killed or
// exited with a status other than 0.
[[nodiscard]] std::string probeAgyVersion(const std::string& agyBin, std::chrono::milliseconds timeout,
                                          const ProcessRunner& run = platform::runProcess);

// One analysis in the working folder `workDir`, killed after `timeout`. The error text is one of
// the messages "agy 실행 실패: ", "agy JSON 응답 파싱 실패: ", "agy 분석 미완료: " and
// "컬럼 매핑 JSON 추출 실패: ", each followed by the cause.
[[nodiscard]] std::variant<LocalPackingColumnMapping, std::string> runLocalAgyAnalyzeSheet(
    const std::string& agyBin, const SampleRows& sampleRows, const std::string& workDir,
    std::chrono::milliseconds timeout, const ProcessRunner& run = platform::runProcess);

// The same analysis in an empty folder of its own made under `parentDir` ("brimvault_agy_" and a
// random name) and removed with whatever the tool left there once it has ended. The tool may read
// and write its working folder, so it never runs in the temporary folder itself, which holds the
// debug log and the browser profile with the staff member's login.
[[nodiscard]] std::variant<LocalPackingColumnMapping, std::string> runAgyAnalyzeInScratchFolder(
    const std::string& agyBin, const SampleRows& sampleRows, const std::string& parentDir,
    std::chrono::milliseconds timeout, const ProcessRunner& run = platform::runProcess);

}  // namespace agy
