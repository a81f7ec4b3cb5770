// Windows side of platform/folder_probe.h.
#include <windows.h>

#include "platform/folder_probe.h"
#include "platform/win32_text.h"

namespace platform {

bool isOnNetworkDrive(const std::string& path) {
  if (isUncPath(path)) return true;
  // A drive letter's root ("C:\"), also behind the long-path prefix.
  std::string p = path;
  if (p.rfind("\\\\?\\", 0) == 0) p = p.substr(4);
  if (p.size() < 2 || p[1] != ':') return false;
  const std::wstring root = win32::widen(p.substr(0, 2) + "\\");
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

bool createFolderExclusive(const std::string& path) {
  return ::CreateDirectoryW(win32::widen(path).c_str(), nullptr) != 0;
}

bool removeEmptyFolder(const std::string& path) { return ::RemoveDirectoryW(win32::widen(path).c_str()) != 0; }

}  // namespace platform
