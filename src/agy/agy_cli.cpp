#include "agy/agy_cli.h"

#include "agy/tool_answer.h"
#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/scratch_folder.h"
#include "util/strings.h"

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

// Only the extensions of programs that Windows starts directly: a .bat or .cmd shim (the way npm
// installs command-line tools) runs through cmd.exe, which would read the prompt's sheet cells by
// its own rules, so a crafted cell could run a command.
bool startsDirectly(const std::string& ext) {
  return util::iequals(ext, ".exe") || util::iequals(ext, ".com");
}

bool isShellScript(const std::string& path) { return platform::isBatchFile(path); }

std::vector<std::string> programFileNames(const AgySearchEnv& search, const char* name) {
  std::vector<std::string> names;
  const std::string list = search.env("PATHEXT").value_or("");
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string ext = list.substr(start, end - start);
    if (!ext.empty() && ext[0] != '.') ext = "." + ext;
    if (startsDirectly(ext)) names.push_back(name + ext);
    start = end + 1;
  }
  if (names.empty()) {
    for (const char* ext : {".com", ".exe"}) names.push_back(name + std::string(ext));
  }
  return names;
}
#else
constexpr char kPathListSeparator = ':';

bool isAbsoluteFolder(const std::string& dir) { return dir.front() == '/'; }

bool isShellScript(const std::string&) { return false; }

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
    // A batch file named by AGY_PATH is passed over for the same reason as on the PATH search.
    if (search.kind(c) == platform::FileKind::Other && !isShellScript(c)) return c;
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
  // A probe that was killed or failed printed no version, whatever it wrote before it ended.
  if (!result.errorText().empty()) return "";
  return std::string(trimSpace(result.output));
}

std::variant<LocalPackingColumnMapping, std::string> runLocalAgyAnalyzeSheet(const std::string& agyBin,
                                                                             const SampleRows& sampleRows,
                                                                             const std::string& workDir,
                                                                             std::chrono::milliseconds timeout,
                                                                             const ProcessRunner& run) {
  const auto result = run(platform::ProcessCommand{agyBin, analyzeArguments(sampleRows), workDir, timeout});
  const std::string error = result.errorText();
  // A run killed at its limit or ended with a non-zero status has failed, even when what it
  // printed happens to parse: it may be a half-written or stale answer.
  if (!error.empty()) return "agy 실행 실패: " + error;
  return readAnalyzeOutput(result.output);
}

std::variant<LocalPackingColumnMapping, std::string> runAgyAnalyzeInScratchFolder(const std::string& agyBin,
                                                                                 const SampleRows& sampleRows,
                                                                                 const std::string& parentDir,
                                                                                 std::chrono::milliseconds timeout,
                                                                                 const ProcessRunner& run) {
  platform::ScratchFolder work;
  if (auto error = platform::ScratchFolder::create(parentDir, "brimvault_agy_", &work)) {
    return "agy 실행 실패: 작업 폴더를 만들 수 없음: " + *error;
  }
  return runLocalAgyAnalyzeSheet(agyBin, sampleRows, work.path(), timeout, run);
}

}  // namespace agy
