// Windows side of platform/file_ops.h. Error texts read like
// "open C:\Users\x\AppData\Local\Temp\y: Access is denied".
#include <windows.h>

#include <algorithm>

#include "platform/file_ops.h"
#include "platform/platform.h"
#include "platform/win32_text.h"

namespace platform {

using win32::widen;

namespace {

// Reads GetLastError, so it must run before any other system call such as CloseHandle; the read
// path builds its text before closing for this reason.
std::string failure(const char* op, const std::string& path) {
  return std::string(op) + " " + path + ": " + win32::errorText(::GetLastError());
}

// Members store handles as intptr_t, and -1 marks a closed file; as a HANDLE, -1 is the same value
// as INVALID_HANDLE_VALUE.
HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Loops because WriteFile may accept fewer bytes than asked. Each call is capped at 1 GiB so the
// size fits a DWORD, so 3 GiB takes three calls. A zero-byte write counts as failure so the loop
// cannot spin forever, and empty data returns true without any call.
bool writeAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!::WriteFile(h, data.data(), chunk, &n, nullptr) || n == 0) return false;
    data.remove_prefix(n);
  }
  return true;
}

}  // namespace

// Any failure of GetFileAttributesW gives Missing, including access denied, not only absence.
FileKind fileKind(const std::string& path) {
  const DWORD attrs = ::GetFileAttributesW(widen(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Other;
}

bool isExecutableFile(const std::string& path) {
  // Windows has no execute bit: a file whose extension PATHEXT names counts as a program.
  if (fileKind(path) != FileKind::Other) return false;
  const auto dot = path.rfind('.');
  // The dot must sit in the last path component: for "C:\a.b\tool" a separator follows the dot, so
  // there is no extension.
  if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos) return false;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // An unset or empty PATHEXT falls back to the four defaults. Both the list and the extension are
  // lowercased, so ".EXE" matches ".exe".
  std::string list = env("PATHEXT").value_or("");
  if (list.empty()) list = ".com;.exe;.bat;.cmd";
  std::transform(list.begin(), list.end(), list.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t start = 0;
  // Splits the list on ';'. With ".com;.exe" and ".exe", the segment [0,4) ".com" fails, start
  // becomes 5, end becomes 9 and ".exe" matches. An empty segment never matches, because ext
  // starts with '.'.
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, ext) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool removeFile(const std::string& path) { return ::DeleteFileW(widen(path).c_str()) != 0; }

std::optional<std::string> readFileChunks(const std::string& path,
                                          const std::function<void(std::string_view)>& onChunk) {
  HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure("open", path);
  // The buffer lives on the stack, so a chunk's view is valid only during that onChunk call.
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      std::string err = failure("read", path);
      ::CloseHandle(h);
      return err;
    }
    if (n == 0) break;
    onChunk(std::string_view(buf, n));
  }
  ::CloseHandle(h);
  return std::nullopt;
}

std::optional<std::string> OutputFile::open(const std::string& path, int) {
  // Closing first means a failed open leaves the object closed, with handle_ set to -1.
  close();
  // Created or emptied; never read-only, so the updater script can overwrite and delete it.
  HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure("open", path);
  handle_ = reinterpret_cast<std::intptr_t>(h);
  path_ = path;
  return std::nullopt;
}

std::optional<std::string> OutputFile::write(std::string_view data) {
  // A write to a closed file reports the invalid-handle text with the last path that was opened.
  if (handle_ == -1) return "write " + path_ + ": " + win32::errorText(ERROR_INVALID_HANDLE);
  if (!writeAll(asHandle(handle_), data)) return failure("write", path_);
  return std::nullopt;
}

void OutputFile::close() {
  if (handle_ != -1) ::CloseHandle(asHandle(handle_));
  handle_ = -1;
}

// Opens the new handle before closing the old one, so a failed open keeps the previous log usable.
// OPEN_ALWAYS creates a missing file and keeps existing content. The error text carries no path.
std::optional<std::string> AppendFile::open(const std::string& path, int) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at the current end, so
  // instances sharing the log never overwrite each other's lines.
  HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::errorText(::GetLastError());
  close();
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return std::nullopt;
}

// False when closed or when a chunk fails; earlier chunks may already be in the file.
bool AppendFile::append(std::string_view data) { return handle_ != -1 && writeAll(asHandle(handle_), data); }

bool AppendFile::flushToDisk() { return handle_ != -1 && ::FlushFileBuffers(asHandle(handle_)) != 0; }

void AppendFile::close() {
  if (handle_ != -1) ::CloseHandle(asHandle(handle_));
  handle_ = -1;
}

// Reports the file's current size, including what other writers have appended.
std::optional<std::uint64_t> AppendFile::size() const {
  LARGE_INTEGER n{};
  if (handle_ == -1 || !::GetFileSizeEx(asHandle(handle_), &n)) return std::nullopt;
  return static_cast<std::uint64_t>(n.QuadPart);
}

bool AppendFile::isFileAt(const std::string& path) const {
  if (handle_ == -1) return false;
  // Opened for no access at all, so it neither needs rights on the file nor disturbs its writers.
  HANDLE named = ::CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  // The volume serial and file index identify the file, so this tells whether `path` still names
  // the open file and not a renamed or recreated one.
  const bool same = ::GetFileInformationByHandle(asHandle(handle_), &a) && ::GetFileInformationByHandle(named, &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                    a.nFileIndexLow == b.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  return ::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void writeStandardError(std::string_view data) {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  // No console gives a null or invalid handle, and the write is then skipped; write errors are
  // ignored.
  if (h && h != INVALID_HANDLE_VALUE) (void)writeAll(h, data);
}

}  // namespace platform
