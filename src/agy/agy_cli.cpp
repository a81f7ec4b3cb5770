#include "agy/agy_cli.h"

#include "agy/tool_answer.h"
#include "platform/platform.h"

namespace agy {

namespace {

std::optional<std::string> nonEmpty(const AgySearchEnv& search, const char* name) {
  auto v = search.env(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::string searchPath(const AgySearchEnv& search, const char* name) {
  const std::string path = search.env("PATH").value_or("");
  std::size_t start = 0;
  for (;;) {
    const auto end = path.find(':', start);
    const std::string entry = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string dir = entry.empty() ? std::string(".") : entry;
    const std::string candidate = platform::joinPath(dir, name);
    if (search.executable(candidate)) {
      // A hit found through a relative entry is a program in the current folder, which a
      // working-folder change could swap for another: refused.
      return dir.front() == '/' ? candidate : "";
    }
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

}  // namespace

AgySearchEnv AgySearchEnv::system() {
  return AgySearchEnv{[](const char* name) { return platform::env(name); },
                      [](const std::string& path) { return platform::fileKind(path); },
                      [](const std::string& path) { return platform::isExecutableFile(path); }};
}

std::string findAgyBinary(const AgySearchEnv& search) {
  std::vector<std::string> candidates;
  if (auto p = nonEmpty(search, "AGY_PATH")) candidates.push_back(*p);
  auto home = nonEmpty(search, "USERPROFILE");
  if (!home) home = nonEmpty(search, "HOME");
  if (home) {
    candidates.push_back(platform::joinPath(*home, ".gemini/bin/agy.exe"));
    candidates.push_back(platform::joinPath(*home, "AppData/Local/agy/bin/agy.exe"));
  }
  for (const auto& c : candidates) {
    if (search.kind(c) == platform::FileKind::Other) return c;
  }
  return searchPath(search, "agy");
}

std::string findLocalAgyBinary() { return findAgyBinary(AgySearchEnv::system()); }

std::vector<std::string> analyzeArguments(const SampleRows& rows) {
  return {"-p",   buildAnalyzePrompt(rows), "--output-format", "json", "--effort", "low", "--disable-slash-commands",
          "--print-timeout", "35s"};
}

std::string probeAgyVersion(const std::string& agyBin, std::chrono::milliseconds timeout, const ProcessRunner& run) {
  const auto result = run(platform::ProcessSpec{agyBin, {"--version"}, "", timeout});
  return std::string(trimSpace(result.output));
}

std::variant<LocalPackingColumnMapping, std::string> runLocalAgyAnalyzeSheet(const std::string& agyBin,
                                                                             const SampleRows& sampleRows,
                                                                             const std::string& workDir,
                                                                             std::chrono::milliseconds timeout,
                                                                             const ProcessRunner& run) {
  const auto result = run(platform::ProcessSpec{agyBin, analyzeArguments(sampleRows), workDir, timeout});
  const std::string error = result.errorText();
  // A run that failed but printed something is read all the same: the answer may be complete.
  if (!error.empty() && result.output.empty()) return "agy 실행 실패: " + error;
  return readAnalyzeOutput(result.output);
}

}  // namespace agy
