/*
 * Reads and writes whole files and creates folders using plain POSIX calls, retrying reads and
 * writes that a signal interrupts. replaceFile writes `path`.tmp, fsyncs it and renames it over
 * `path`, so a reader sees either the old content or the new content. makeDirs creates each parent
 * in turn, and appDataDir picks the first non-empty variable it checks.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/platform.h"

namespace platform {

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal's EINTR retries. Any other error gives nullopt, never partial content.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> replaceFile(const std::string& path, std::string_view content, int mode) {
  const std::string tmp = path + ".tmp";
  // A temporary file left by an interrupted save would keep its old permission bits (and could be a
  // link placed there): it is removed and the file made afresh, so the renamed file has `mode`.
  ::unlink(tmp.c_str());
  // O_EXCL and O_NOFOLLOW make the open fail if something reappears at tmp after the unlink,
  // instead of writing through it.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return "open " + tmp + ": " + std::strerror(errno);
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero-byte write sets no errno, so it is reported as ENOSPC.
      std::string err = "write " + tmp + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(tmp.c_str());
      return err;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The fsync comes before the rename, so the name never points at data not yet on disk.
  if (::fsync(fd) != 0) {
    std::string err = "sync " + tmp + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return err;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = "rename " + tmp + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return err;
  }
  return std::nullopt;
}

bool makeDirs(const std::string& path, int mode) {
  if (path.empty()) return false;
  std::string partial;
  std::size_t i = 0;
  // Tries every prefix ending at a '/': "/a/b" gives "", "/a" and "/a/b". The empty one is skipped
  // and EEXIST is tolerated; the final stat rejects a non-folder at `path`.
  while (i <= path.size()) {
    auto j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    partial = path.substr(0, j);
    if (!partial.empty() && ::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    i = j + 1;
  }
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Falls back from APPDATA to XDG_CONFIG_HOME to HOME/.config, skipping empty values; "" when none
// is set.
std::string appDataDir() {
  if (auto v = env("APPDATA"); v && !v->empty()) return *v;
  if (auto v = env("XDG_CONFIG_HOME"); v && !v->empty()) return *v;
  if (auto v = env("HOME"); v && !v->empty()) return joinPath(*v, ".config");
  return "";
}

}  // namespace platform
