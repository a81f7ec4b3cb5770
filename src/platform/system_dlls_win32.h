// Loading a system DLL from the system folder alone (Windows only).
#pragma once

#ifndef _WIN32
#error "platform/system_dlls_win32.h belongs to the Windows build"
#endif

#include <windows.h>

namespace platform {

// The system DLL `name` ("winhttp.dll") from the system folder, never from the executable's folder
// or the PATH; null when it cannot be loaded. The caller frees it.
[[nodiscard]] HMODULE loadSystemLibrary(const char* name);

}  // namespace platform
