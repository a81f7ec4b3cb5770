// The replacement scripts of the self-update, as pure text, and how each platform starts its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace update {

// The Windows batch script. Its first step creates the start signal (a folder: cmd's `mkdir` is
// atomic and fails when it exists, so the program that gave up waiting can take it first and the
// script then leaves everything alone). It waits for the old program to end (that process id
// running that image name, never another process that reuses the id), copies the download next
// to the executable under a temporary name and checks its size, renames the running file aside,
// moves the copy into place (retried, as a scanner may hold the fresh file; restoring the old file,
// also retried, when that fails), starts the executable from its own path and only then deletes
// the download; finally it deletes itself. A failed step leaves the old executable in place and
// the download where it was. Every helper program comes from the system folder by its full path.
// The text is fixed: the paths, the image name and the old process id reach it as environment
// variables (kBatchEnv*), which the system hands over in UTF-16, so no path is ever parsed as
// batch text or decoded through a console code page. Lines end in CR LF (cmd's label search
// misreads files with bare line feeds).
[[nodiscard]] std::string windowsUpdaterBatch();

inline constexpr const char* kBatchEnvNew = "BRIMVAULT_UPDATE_NEW";
inline constexpr const char* kBatchEnvExe = "BRIMVAULT_UPDATE_EXE";
inline constexpr const char* kBatchEnvPid = "BRIMVAULT_UPDATE_OLD_PID";
inline constexpr const char* kBatchEnvImage = "BRIMVAULT_UPDATE_IMAGE";
inline constexpr const char* kBatchEnvSignal = "BRIMVAULT_UPDATE_SIGNAL";
inline constexpr const char* kBatchEnvSystem = "BRIMVAULT_UPDATE_SYSTEM";

[[nodiscard]] std::string cmdQuotedPath(const std::string& path);

// The command line that runs the batch file `scriptPath` with the system's interpreter `cmdExe`:
// /d skips the user's AutoRun commands, /v:off keeps delayed expansion off whatever the registry
// says (a ! in a path stays text), /s /c takes the outer quotes off and runs the rest as it is.
[[nodiscard]] std::string windowsUpdaterCommandLine(const std::string& cmdExe, const std::string& scriptPath);

// The POSIX shell script with the same steps. Its text is fixed; the paths and the old process id
// arrive as its arguments ($1 download, $2 executable, $3 process id, $4 start signal), so no path
// is ever parsed as shell code.
[[nodiscard]] std::string posixUpdaterScript();

// What this platform writes and starts for the replacement.
struct UpdaterLaunch {
  std::string scriptPath;  // in the temporary folder
  std::string signalPath;  // the folder the script creates as its first step
  std::string scriptText;
  std::string program;     // full path; started directly, no shell parsing of our arguments
  std::vector<std::string> args;
  // Windows: the whole command line, already quoted for cmd (args is then empty), the variables
  // added to the environment the script inherits, and the script's current folder (the system
  // folder, so that no command of the script finds a program in the download's folder).
  std::string commandLine;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string workDir;
};

// `systemDir` is the Windows system folder (cmd.exe is taken from there, never from PATH); the
// POSIX launch does not use it.
[[nodiscard]] UpdaterLaunch planUpdaterLaunch(const std::string& tempDir, const std::string& newExePath,
                                              const std::string& currentExe, long pid,
                                              const std::string& systemDir = "");

// The names of the update files in the temporary folder.
inline constexpr const char* kNewExeName = "brimvault_new.exe";
inline constexpr const char* kBatchName = "brimvault_updater.bat";
inline constexpr const char* kShellScriptName = "brimvault_updater.sh";
inline constexpr const char* kStartSignalName = "brimvault_updater.started";
// Beside the executable while the batch swaps it: the checked copy and the file it replaces.
inline constexpr const char* kStagedSuffix = ".new";
inline constexpr const char* kReplacedSuffix = ".old";

}  // namespace update
