#include <windows.h>

#include <string>

#include "support/os_text.h"
#include "util/strings.h"

namespace support {

std::string osText() {
  // GetVersionEx answers what the manifest declares, not what runs; ntdll's RtlGetVersion answers
  // the real version and build number.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return {};
  auto get = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (get == nullptr) return {};
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (get(&v) != 0) return {};
  return util::format("Windows %lu.%lu.%lu", static_cast<unsigned long>(v.dwMajorVersion),
                      static_cast<unsigned long>(v.dwMinorVersion), static_cast<unsigned long>(v.dwBuildNumber));
}

}  // namespace support
