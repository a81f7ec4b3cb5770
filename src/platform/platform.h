// Every operating-system call of the program goes through here. This build's layer is POSIX;
// the product's Windows interfaces are named where this layer stands in for them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The variable's value; nullopt when unset.
[[nodiscard]] std::optional<std::string> env(const char* name);

// The user's temporary folder (TMPDIR, else /tmp; TMP/TEMP on Windows).
[[nodiscard]] std::string tempDir();

// The computer's host name; empty when it cannot be read.
[[nodiscard]] std::string hostName();

// Path of the running executable; empty when unknown.
[[nodiscard]] std::string executablePath();

[[nodiscard]] std::string joinPath(const std::string& dir, const std::string& name);
[[nodiscard]] bool pathExists(const std::string& path);

// Looks `name` up in the PATH folders; nullopt when no executable file of that name is there.
[[nodiscard]] std::optional<std::string> findExecutable(const std::string& name);

// Starts a program with an argument list (no shell) and leaves it alone. False when it cannot start.
bool startDetached(const std::string& program, const std::vector<std::string>& args);

// SetThreadExecutionState(ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_SYSTEM_REQUIRED) on Windows.
// Here: holds a logind sleep inhibitor when the system has one. Non-zero when the request holds.
unsigned keepSystemAwake();

// FindWindowW(nullptr, title) and, when found, ShowWindow(SW_RESTORE) then SetForegroundWindow.
// Here: a window tool (wmctrl) when present. True when a window of that title was found.
bool focusWindowTitled(const std::string& title);

// The executables to try for the application window, in order: Edge, then (here) Chromium and Chrome.
[[nodiscard]] std::vector<std::string> appWindowBrowsers();

// Opens the URL in the user's default browser (rundll32 url.dll,FileProtocolHandler; here xdg-open).
bool openInDefaultBrowser(const std::string& url);

// The calling thread's stack as text, one frame a line.
[[nodiscard]] std::string stackTrace();

}  // namespace platform
