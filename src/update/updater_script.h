// The replacement scripts of the self-update, as pure text, and how each platform starts its own.
#pragma once

#include <string>
#include <vector>

namespace update {

// The Windows batch script: waits, ends the old program, copies `newExePath` over `currentExe`,
// starts it, deletes the download and then itself. Nine lines, each ended by a bare line feed.
[[nodiscard]] std::string windowsUpdaterBatch(const std::string& newExePath, const std::string& currentExe);

// The POSIX shell script with the same steps. Its text is fixed; the paths and the old process id
// arrive as its arguments ($1 download, $2 executable, $3 process id), so no path is ever parsed
// as shell code.
[[nodiscard]] std::string posixUpdaterScript();

// What this platform writes and starts for the replacement.
struct UpdaterLaunch {
  std::string scriptPath;  // in the temporary folder
  std::string scriptText;
  std::string program;     // started directly, no shell parsing of our arguments
  std::vector<std::string> args;
};

[[nodiscard]] UpdaterLaunch planUpdaterLaunch(const std::string& tempDir, const std::string& newExePath,
                                              const std::string& currentExe, long pid);

// The names of the update files in the temporary folder.
inline constexpr const char* kNewExeName = "brimvault_new.exe";
inline constexpr const char* kBatchName = "brimvault_updater.bat";
inline constexpr const char* kShellScriptName = "brimvault_updater.sh";

}  // namespace update
