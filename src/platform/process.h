// Child processes started directly with an argument list (never through a shell), with captured
// standard output, a working folder and a kill on time-out.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct ProcessCommand {
  std::string program;            // full path of the executable
  std::vector<std::string> args;  // arguments after the program name, passed as they are
  std::string workDir;            // "" keeps the caller's folder
  // The child and everything it started are killed when it runs this long. 0 = no limit.
  std::chrono::milliseconds timeout{0};
};

// The error text of a child killed at its time limit, on every platform.
inline constexpr const char* kStoppedAtTimeLimit = "stopped at its time limit";

struct ProcessResult {
  bool started = false;
  std::string startError;  // why it did not start, e.g. "start /x/agy: permission denied"
  bool killed = false;     // ended by the time-out
  int exitStatus = -1;     // when it exited by itself
  int signal = 0;          // when a signal ended it
  std::string output;      // standard output, whole

  // "" for a clean exit with status 0; else "exit status 1", "stopped at its time limit",
  // "ended by a signal (segmentation fault)" or the start error.
  [[nodiscard]] std::string errorText() const;
};

// Runs the program to its end (or the time-out) and returns what it printed. Standard input and
// standard error are the null device; the environment is passed on unchanged. Windows hides the
// child's window.
[[nodiscard]] ProcessResult runProcess(const ProcessCommand& command);

// The id of the running process.
[[nodiscard]] long processId();

}  // namespace platform
