// Windows side of platform/files.h: whole-file reads, atomic replacement and folder creation, all
// through the wide-character calls so that user folders with Korean letters and blanks work.
#include <windows.h>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/win32_paths.h"
#include "platform/win32_text.h"

namespace platform {

using win32::widen;

namespace {

bool fileKindIsFolder(const std::string& path) {
  const DWORD attrs = ::GetFileAttributesW(widen(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// A scanner or indexer that opens the new file for a moment makes the rename fail with a sharing
// violation (or access denied); it is tried again for about a second before it counts as failed.
bool moveReplacing(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD err = ::GetLastError();
    if ((err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED && err != ERROR_LOCK_VIOLATION) || attempt >= 10) {
      ::SetLastError(err);
      return false;
    }
    ::Sleep(static_cast<DWORD>(20 * (attempt + 1)));
  }
}

}  // namespace

std::optional<std::string> readFile(const std::string& path) {
  HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      ::CloseHandle(h);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  ::CloseHandle(h);
  return out;
}

std::optional<std::string> replaceFile(const std::string& path, std::string_view content, int) {
  const std::string tmp = path + ".tmp";
  const std::wstring wtmp = widen(tmp);
  HANDLE h = ::CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "open " + tmp + ": " + win32::errorText(::GetLastError());
  while (!content.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    if (!::WriteFile(h, content.data(), chunk, &n, nullptr) || n == 0) {
      const std::string err = "write " + tmp + ": " + win32::errorText(::GetLastError());
      ::CloseHandle(h);
      ::DeleteFileW(wtmp.c_str());
      return err;
    }
    content.remove_prefix(n);
  }
  if (!::FlushFileBuffers(h)) {
    const std::string err = "sync " + tmp + ": " + win32::errorText(::GetLastError());
    ::CloseHandle(h);
    ::DeleteFileW(wtmp.c_str());
    return err;
  }
  ::CloseHandle(h);
  if (!moveReplacing(wtmp, widen(path))) {
    const std::string err = "rename " + tmp + ": " + win32::errorText(::GetLastError());
    ::DeleteFileW(wtmp.c_str());
    return err;
  }
  return std::nullopt;
}

bool makeDirs(const std::string& path, int) {
  if (path.empty()) return false;
  std::size_t i = 0;
  // A drive ("C:\"), share ("\\server\share\") or long-path ("\\?\C:\") root is not created,
  // only walked past: AppData redirected to a network share starts with the server's name.
  const std::size_t root = windowsPathRootLength(path);
  if (root >= path.size()) return fileKindIsFolder(path);
  i = root;
  while (i <= path.size()) {
    auto j = path.find_first_of("\\/", i);
    if (j == std::string::npos) j = path.size();
    const std::string partial = path.substr(0, j);
    if (j > i && !::CreateDirectoryW(widen(partial).c_str(), nullptr)) {
      const DWORD err = ::GetLastError();
      if (err != ERROR_ALREADY_EXISTS && err != ERROR_ACCESS_DENIED) return false;
    }
    i = j + 1;
  }
  return fileKindIsFolder(path);
}

std::string appDataDir() { return env("APPDATA").value_or(""); }

}  // namespace platform
