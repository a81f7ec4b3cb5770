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

#ifdef _WIN32
// Windows: PATH entries are separated by ';', and a program is found under each extension PATHEXT
// names (the system's usual list when it is unset).
constexpr char kPathListSeparator = ';';

bool isAbsoluteFolder(const std::string& dir) {
  return (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) || dir.rfind("\\\\", 0) == 0;
}

std::vector<std::string> programFileNames(const AgySearchEnv& search, const char* name) {
  std::vector<std::string> names;
  const std::string list = search.env("PATHEXT").value_or("");
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string ext = list.substr(start, end - start);
    if (!ext.empty()) names.push_back(name + (ext[0] == '.' ? ext : "." + ext));
    start = end + 1;
  }
  if (names.empty()) {
    for (const char* ext : {".com", ".exe", ".bat", ".cmd"}) names.push_back(name + std::string(ext));
  }
  return names;
}
#else
constexpr char kPathListSeparator = ':';

bool isAbsoluteFolder(const std::string& dir) { return dir.front() == '/'; }

std::vector<std::string> programFileNames(const AgySearchEnv&, const char* name) { return {name}; }
#endif

std::string searchPath(const AgySearchEnv& search, const char* name) {
  const std::string path = search.env("PATH").value_or("");
  const std::vector<std::string> names = programFileNames(search, name);
  std::size_t start = 0;
  for (;;) {
    const auto end = path.find(kPathListSeparator, start);
    const std::string entry = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string dir = entry.empty() ? std::string(".") : entry;
    for (const auto& file : names) {
      const std::string candidate = platform::joinPath(dir, file);
      if (search.executable(candidate)) {
        // A hit found through a relative entry is a program in the current folder, which a
        // working-folder change could swap for another: refused.
        return isAbsoluteFolder(dir) ? candidate : "";
      }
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
  const auto result = run(platform::ProcessCommand{agyBin, {"--version"}, "", timeout});
  return std::string(trimSpace(result.output));
}

std::variant<LocalPackingColumnMapping, std::string> runLocalAgyAnalyzeSheet(const std::string& agyBin,
                                                                             const SampleRows& sampleRows,
                                                                             const std::string& workDir,
                                                                             std::chrono::milliseconds timeout,
                                                                             const ProcessRunner& run) {
  const auto result = run(platform::ProcessCommand{agyBin, analyzeArguments(sampleRows), workDir, timeout});
  const std::string error = result.errorText();
  // A run that failed but printed something is read all the same: the answer may be complete.
  if (!error.empty() && result.output.empty()) return "agy 실행 실패: " + error;
  return readAnalyzeOutput(result.output);
}

}  // namespace agy
