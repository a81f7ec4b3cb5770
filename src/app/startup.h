// The process entry sequence: keep-awake, debug log, crash handler, banner, single-instance bind,
// then the subsystems in their fixed order; the main task then waits forever.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "embed/embedded_fs.h"

namespace net {
class HttpServer;
}
namespace platform {
class Listener;
}

namespace app {

struct StartupTimings {
  int bindAttempts = 4;
  std::chrono::milliseconds bindPause{800};
  // Once this process holds the single-instance lock (Windows), the bind is retried this long.
  std::chrono::milliseconds lockedBindFor{60000};
  std::chrono::seconds keepAwakeEvery{300};
};

struct StartupOptions {
  StartupTimings timings;
  // Runs right after the banner; only tests set it, to make the main task fault.
  std::function<void()> faultInjection;
};

// The single-instance lock's name (a mutex in the session's namespace on Windows).
inline constexpr std::string_view kInstanceLockName = "BrimvaultWorkStation.18583";

// The window titles a second start looks for, in order. The application window carries the page's
// own <title> (ui/index.html), which is neither of the first two, so it is looked for last.
inline constexpr const char* kWindowTitles[] = {
    "Brimvault WorkStation - 직원 출근 업무 시스템",
    "Brimvault WorkStation",
    "Brimvault WorkStation - 통합 옴니채널 업무 시스템",
};

// Runs the start-up sequence; returns the exit status (0 for a second instance or after a crash
// report, 1 when the front-end tree is missing). In normal operation it never returns.
int runStartup(const embed::EmbeddedFs& embedded, const StartupOptions& options = {});

// The exit status of a process whose local server stopped for good (see runServingTask).
inline constexpr int kServerStoppedExitStatus = 2;

// The serving task: serves `listener` until accepting fails for good (a shortage of descriptors or
// memory only pauses it), logs why, then calls `exit` with kServerStoppedExitStatus. The product
// ends the process there: alive without a server it would still hold the port and the
// single-instance lock, so the next start could neither serve nor open a window.
void runServingTask(net::HttpServer& server, platform::Listener& listener, const std::function<void(int)>& exit);

// The debug log's path: the temporary folder's "brimvault_client_debug.log".
[[nodiscard]] std::string debugLogPath();

}  // namespace app
