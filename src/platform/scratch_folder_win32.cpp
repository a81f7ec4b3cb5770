#include "platform/scratch_folder.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/platform.h"
#include "platform/win32_text.h"

namespace platform {

std::optional<std::string> ScratchFolder::create(const std::string& parent, std::string_view prefix,
                                                 ScratchFolder* out) {
  std::random_device random;
  DWORD lastError = 0;
  // CreateDirectoryW fails when the name exists, so a folder it makes is new and empty; another
  // name is tried when one is taken.
  for (int attempt = 0; attempt < 32; ++attempt) {
    char suffix[9];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const std::string path = joinPath(parent, std::string(prefix) + suffix);
    if (::CreateDirectoryW(win32::widen(path).c_str(), nullptr)) {
      out->remove();
      out->path_ = path;
      return std::nullopt;
    }
    lastError = ::GetLastError();
    if (lastError != ERROR_ALREADY_EXISTS) break;
  }
  return win32::errorText(lastError);
}

void ScratchFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(win32::widen(path_)), ec);
  path_.clear();
}

}  // namespace platform
