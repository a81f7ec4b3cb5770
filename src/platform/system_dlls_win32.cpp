// The loader hook of the delay-imported system DLLs (WinHTTP, BCrypt; cmake/WindowsDelayLoad.cmake):
// each is loaded from the system folder alone, never from the executable's folder or the PATH, so a
// DLL of the same name beside Brimvault.exe (a Downloads folder) is never run.
#include <windows.h>
#include <delayimp.h>

#include <string>

#include "platform/platform.h"
#include "platform/system_dlls_win32.h"

namespace platform {

HMODULE loadSystemLibrary(const char* name) {
  HMODULE module = ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) {
    // Systems without the search flags (Windows 7 before its loader update): the full path in the
    // system folder, whose own imports are then looked for there first.
    char dir[MAX_PATH + 1] = {};
    const UINT n = ::GetSystemDirectoryA(dir, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH) {
      const std::string path = std::string(dir, n) + "\\" + name;
      module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
  }
  return module;
}

}  // namespace platform

namespace {

FARPROC WINAPI loadFromSystemFolder(unsigned notify, PDelayLoadInfo info) {
  if (notify != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  // Null lets the loader try on its own; it then fails the call, as the system folder lacks the DLL.
  return reinterpret_cast<FARPROC>(platform::loadSystemLibrary(info->szDll));
}

}  // namespace

// The hooks the delay-load helper (delayimp) calls. Defined here, in the object that main() pulls in
// through restrictLibraryLoading(), so that they take the place of delayimp's empty ones.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = loadFromSystemFolder;
PfnDliHook __pfnDliFailureHook2 = nullptr;
}

namespace platform {

void restrictLibraryLoading() {
  // Every later LoadLibrary without a search flag of its own (the system DLLs' own loads among them)
  // looks in the system folder only; the program ships no DLL of its own.
  (void)::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace platform
