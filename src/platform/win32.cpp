// Windows side of the platform layer: environment, folders, the executable's path, detached
// programs (Edge, rundll32, the updater's cmd.exe), the single-instance lock, keep-awake and the
// running instance's window.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/win32_paths.h"
#include "platform/win32_text.h"
#include "util/strings.h"

namespace platform {

void limitHeapArenas() {}  // the Windows heap has no per-thread arenas

using win32::narrow;
using win32::widen;

std::optional<std::string> env(const char* name) {
  const std::wstring wname = widen(name);
  ::SetLastError(ERROR_SUCCESS);
  DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    // Zero is also the size of a set but empty variable; only "not found" means unset.
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return narrow(value);
}

std::string tempDir() {
  // TMP, then TEMP, then USERPROFILE, then the Windows folder, as the system decides.
  wchar_t buf[MAX_PATH + 2] = {};
  DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
  std::wstring dir(buf, n);
  // Without the final separator, as the folder is named everywhere else ("C:\Users\x\AppData\Local\Temp").
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return narrow(dir);
}

std::string hostName() {
  wchar_t buf[256] = {};
  DWORD n = 256;
  if (!::GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &n)) return "";
  return narrow(std::wstring_view(buf, n));
}

std::string executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) {
      buf.resize(n);
      return narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + "\\" + name;
}

bool pathExists(const std::string& path) {
  return ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

bool isRegularFile(const std::string& path) {
  const DWORD attrs = ::GetFileAttributesW(widen(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// PATHEXT's extensions, or the system's usual ones when it is unset or empty.
std::vector<std::string> executableExtensions() {
  std::vector<std::string> exts;
  const std::string list = env("PATHEXT").value_or("");
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string e(util::trim(std::string_view(list).substr(start, end - start)));
    if (!e.empty()) exts.push_back(e[0] == '.' ? e : "." + e);
    start = end + 1;
  }
  if (exts.empty()) exts = {".com", ".exe", ".bat", ".cmd"};
  return exts;
}

}  // namespace

std::optional<std::string> findExecutable(const std::string& name) {
  const auto exts = executableExtensions();
  auto withExtensions = [&](const std::string& base) -> std::optional<std::string> {
    // A name that already carries one of the extensions is tried as it is first.
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && base.find_first_of("\\/", dot) == std::string::npos) {
      for (const auto& e : exts) {
        if (util::iequals(base.substr(dot), e) && isRegularFile(base)) return base;
      }
    }
    for (const auto& e : exts) {
      if (isRegularFile(base + e)) return base + e;
    }
    return std::nullopt;
  };
  if (name.find_first_of("\\/:") != std::string::npos) return withExtensions(name);
  const std::string path = env("PATH").value_or("");
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // Quoted entries ("C:\Program Files\x") are allowed in PATH.
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      if (auto hit = withExtensions(joinPath(dir, name))) return hit;
    }
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

// CreateProcessW for a child that must outlive this process. Where this process runs inside a job
// (a launcher, a scheduler, a terminal) the child asks to leave it, so that closing the job does not
// take the updater script or the browser window along; a job that forbids breaking away refuses
// that, and the child is then started inside it.
bool createDetached(const std::string& program, std::wstring commandLine, DWORD flags,
                    const std::wstring* environment = nullptr, const std::string& workDir = "") {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::wstring app = widen(program);
  void* env = environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr;
  const std::wstring dir = widen(workDir);
  const wchar_t* cwd = workDir.empty() ? nullptr : dir.c_str();
  BOOL inJob = FALSE;
  const bool breakaway = ::IsProcessInJob(::GetCurrentProcess(), nullptr, &inJob) && inJob;
  BOOL ok = FALSE;
  if (breakaway) {
    ok = ::CreateProcessW(app.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          flags | CREATE_UNICODE_ENVIRONMENT | CREATE_BREAKAWAY_FROM_JOB, env, cwd, &si, &pi);
  }
  if (!ok) {
    ok = ::CreateProcessW(app.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          flags | CREATE_UNICODE_ENVIRONMENT, env, cwd, &si, &pi);
  }
  if (!ok) return false;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
  // No handles are inherited and no window flags are set: the program shows itself as it would when
  // started from Explorer.
  return createDetached(program, widen(windowsCommandLine(program, args)), 0);
}

namespace {

// This process's environment with `extra` put in (a variable of the same name, in any letter case,
// is replaced), as the block CreateProcessW takes: NAME=value entries sorted by name without regard
// to case, each ended by a null, the block by one more.
std::wstring environmentWith(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::wstring> entries;
  auto nameOf = [](const std::wstring& entry) {
    // Entries such as "=C:=C:\x" (the per-drive folders) begin with '='; their name runs to the next one.
    const auto eq = entry.find(L'=', 1);
    return entry.substr(0, eq);
  };
  auto sameName = [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
  };
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : extra) {
    const std::wstring wname = widen(name);
    std::erase_if(entries, [&](const std::wstring& e) { return sameName(nameOf(e), wname); });
    entries.push_back(wname + L"=" + widen(value));
  }
  std::sort(entries.begin(), entries.end(), [&](const std::wstring& a, const std::wstring& b) {
    const std::wstring na = nameOf(a);
    const std::wstring nb = nameOf(b);
    return ::CompareStringOrdinal(na.c_str(), static_cast<int>(na.size()), nb.c_str(), static_cast<int>(nb.size()),
                                  TRUE) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (const auto& e : entries) {
    out += e;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

}  // namespace

bool startDetachedCommandLine(const std::string& program, const std::string& commandLine,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::string& workDir) {
  // The updater's cmd.exe: a console of its own that is never shown (nothing in it is for the user).
  if (environment.empty()) return createDetached(program, widen(commandLine), CREATE_NO_WINDOW, nullptr, workDir);
  const std::wstring block = environmentWith(environment);
  return createDetached(program, widen(commandLine), CREATE_NO_WINDOW, &block, workDir);
}

std::string systemDirectory() {
  wchar_t buf[MAX_PATH + 1] = {};
  const UINT n = ::GetSystemDirectoryW(buf, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\System32";
  return narrow(std::wstring_view(buf, n));
}

InstanceClaim claimSingleInstance(const std::string& name) {
  // Local\ namespace: one instance per logon session, so users of one PC (fast user switching, remote
  // desktop) do not see each other's lock. The handle is kept until the process ends; Windows
  // releases it then, however the process ends.
  const std::wstring full = L"Local\\" + widen(name);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, full.c_str());
  const DWORD err = ::GetLastError();
  if (!mutex) return err == ERROR_ACCESS_DENIED ? InstanceClaim::HeldElsewhere : InstanceClaim::NotUsed;
  if (err == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return InstanceClaim::HeldElsewhere;
  }
  return InstanceClaim::Claimed;
}

unsigned keepSystemAwake() {
  // Looked up anew on every call, as a renewal from the keep-awake task may run on a new thread.
  HMODULE kernel = ::LoadLibraryW(L"kernel32.dll");
  if (!kernel) return 0;
  using SetThreadExecutionStateFn = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
  auto fn = reinterpret_cast<SetThreadExecutionStateFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadExecutionState")));
  unsigned result = 0;
  // ES_CONTINUOUS | ES_AWAYMODE_REQUIRED | ES_SYSTEM_REQUIRED; the display may still turn off.
  if (fn) result = static_cast<unsigned>(fn(0x80000041));
  ::FreeLibrary(kernel);
  return result;
}

bool focusWindowTitled(const std::string& title) {
  HWND window = ::FindWindowW(nullptr, widen(title).c_str());
  if (!window) return false;
  // SW_RESTORE (9) only for a minimised window: on a maximised one it would undo the maximising.
  if (::IsIconic(window)) (void)::ShowWindow(window, 9);
  (void)::SetForegroundWindow(window);
  return true;
}

bool windowTitledExists(const std::string& title) { return ::FindWindowW(nullptr, widen(title).c_str()) != nullptr; }

void showStartFailure(const std::string& title, const std::string& text) {
  // Owned by no window, so it comes to the front of the desktop on its own.
  (void)::MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(),
                      MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

namespace {

// The default value of "App Paths\msedge.exe" under `root` in the given registry view, with any
// %variables% expanded; empty when absent.
std::string edgeAppPath(HKEY root, REGSAM view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe", 0,
                      KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
    return "";
  }
  std::wstring value(MAX_PATH, L'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  LSTATUS rc = ::RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, value.data(), &bytes);
  if (rc == ERROR_MORE_DATA) {
    value.resize(bytes / sizeof(wchar_t) + 1);
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    rc = ::RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, value.data(), &bytes);
  }
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "";
  value.resize(std::wcslen(value.c_str()));
  return narrow(value);
}

}  // namespace

std::vector<std::string> appWindowBrowsers() {
  // Edge is where the system says it is: its App Paths entry (the user's, then the machine's in
  // both registry views, as a 32-bit installer writes the other one), then the install folders the
  // environment names, which need not be on drive C:.
  EdgeInstallHints hints;
  hints.appPaths = {edgeAppPath(HKEY_CURRENT_USER, 0), edgeAppPath(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY),
                    edgeAppPath(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY)};
  hints.programFilesX86 = env("ProgramFiles(x86)");
  hints.programFiles = env("ProgramFiles");
  hints.localAppData = env("LOCALAPPDATA");
  std::vector<std::string> out;
  for (auto& path : edgeCandidates(hints)) {
    if (isRegularFile(path)) out.push_back(std::move(path));
  }
  return out;
}

bool openInDefaultBrowser(const std::string& url) {
  // From the system folder, never through PATH, where any folder could hold a "rundll32".
  return startDetached(joinPath(systemDirectory(), "rundll32.exe"), {"url.dll,FileProtocolHandler", url});
}

std::string stackTrace() {
  // MinGW's debug information is DWARF, which the system's symbol reader cannot use: frames are
  // named by module and offset, enough to resolve them later against the build's map.
  void* frames[64];
  const USHORT n = ::RtlCaptureStackBackTrace(0, 64, frames, nullptr);
  std::string out;
  for (USHORT i = 0; i < n; ++i) {
    HMODULE module = nullptr;
    std::string name = "?";
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<LPCWSTR>(frames[i]), &module)) {
      wchar_t path[MAX_PATH] = {};
      const DWORD len = ::GetModuleFileNameW(module, path, MAX_PATH);
      std::wstring_view full(path, len);
      const auto slash = full.find_last_of(L"\\/");
      name = narrow(slash == std::wstring_view::npos ? full : full.substr(slash + 1));
    }
    const auto offset = reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module);
    out += util::format("%s+0x%llx\n", name.c_str(), static_cast<unsigned long long>(offset));
  }
  return out;
}

}  // namespace platform
