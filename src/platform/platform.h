// Every operating-system call of the program goes through here. One declaration for both systems;
// posix.cpp and win32.cpp (and the *_posix.cpp / *_win32.cpp files) implement it, and a comment
// names the Windows interface where the POSIX side stands in for it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Called first in main(). Windows: DLLs are loaded from the system folder only (the delay-imported
// WinHTTP and BCrypt, and any later LoadLibrary by name), never from the executable's folder, where
// a planted DLL of the same name could wait. Elsewhere nothing.
void restrictLibraryLoading();

// Called first in main(), before any thread starts. The collector runs two dozen short-lived threads
// at once; glibc's malloc gives each its own arena (up to eight per core) and keeps what a thread
// freed in that arena, so the process's memory would grow with the number of threads rather than
// with the work. A few shared arenas keep the peak a quarter lower at the same cycle time. Windows
// (whose heap has no arenas) and other C libraries: nothing.
void limitHeapArenas();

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
// On Windows the child leaves the program's job object where it may, so it outlives the program.
bool startDetached(const std::string& program, const std::vector<std::string>& args);

// Windows: starts `program` (a full path) with a command line already quoted for it, without a
// window (CREATE_NO_WINDOW), in the folder `workDir` ("" keeps this process's), with `environment`
// added to (or replacing in) this process's environment, and leaves it alone (the updater's
// cmd.exe). Elsewhere: false.
bool startDetachedCommandLine(const std::string& program, const std::string& commandLine,
                              const std::vector<std::pair<std::string, std::string>>& environment = {},
                              const std::string& workDir = "");

// The Windows system folder (GetSystemDirectoryW: "C:\Windows\System32"); "" elsewhere.
[[nodiscard]] std::string systemDirectory();

// Single instance. Windows: a named mutex in the session's own namespace (Local\), held until the
// process ends, decides; the local port's bind then only has to wait for a predecessor's
// connections to clear. Elsewhere there is no lock (NotUsed) and the bind itself decides.
enum class InstanceClaim { Claimed, HeldElsewhere, NotUsed };
[[nodiscard]] InstanceClaim claimSingleInstance(const std::string& name);

// SetThreadExecutionState(ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_SYSTEM_REQUIRED) on Windows.
// Here: holds a logind sleep inhibitor when the system has one. Non-zero when the request holds.
unsigned keepSystemAwake();

// FindWindowW(nullptr, title) and, when found, ShowWindow(SW_RESTORE) when it is minimised, then
// SetForegroundWindow.
// Here: a window tool (wmctrl) when present. True when a window of that title was found.
bool focusWindowTitled(const std::string& title);

// Whether a top-level window of exactly this title exists (FindWindowW; here always false).
[[nodiscard]] bool windowTitledExists(const std::string& title);

// Tells the user why the program could not start. Windows: a message box, since the program has no
// console and its log lies in the temporary folder; here nothing (the debug log says it).
void showStartFailure(const std::string& title, const std::string& text);

// The executables to try for the application window, in order: Edge (Windows: where the App Paths
// registry entry or the usual install folders put it), then (here) Chromium and Chrome.
[[nodiscard]] std::vector<std::string> appWindowBrowsers();

// Opens the URL in the user's default browser (rundll32 url.dll,FileProtocolHandler; here xdg-open).
bool openInDefaultBrowser(const std::string& url);

// The calling thread's stack as text, one frame a line.
[[nodiscard]] std::string stackTrace();

}  // namespace platform
