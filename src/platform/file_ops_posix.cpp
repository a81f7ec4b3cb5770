// POSIX side of platform/file_ops.h. Error texts read like "open /tmp/x: permission denied".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_ops.h"

namespace platform {

namespace {

std::string errorText(const char* op, const std::string& path, int err) {
  std::string text = std::strerror(err);
  // strerror capitalises ("Permission denied"); the product's lines use the lower-case form.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return std::string(op) + " " + path + ": " + text;
}

// The loop runs because write may take only part of the data. A write of 0 bytes is reported as
// out of space, so the loop cannot spin.
std::optional<std::string> writeAll(int fd, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorText("write", path, errno);
    if (n == 0) return errorText("write", path, ENOSPC);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

FileKind fileKind(const std::string& path) {
  struct stat st{};
  // stat follows links. Any failure, not only a missing file (for example, no permission on a
  // parent folder), counts as Missing.
  if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
  return S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
}

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::optional<std::string> readFileChunks(const std::string& path,
                                          const std::function<void(std::string_view)>& onChunk) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errorText("open", path, errno);
  // Each chunk is valid only during its onChunk call, since the 64 KiB buffer is reused for the
  // next read.
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved before close, which may overwrite it.
      int err = errno;
      ::close(fd);
      return errorText("read", path, err);
    }
    if (n == 0) break;
    onChunk(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return std::nullopt;
}

std::optional<std::string> OutputFile::open(const std::string& path, int mode) {
  // A file already open on this object is closed first. The mode applies only when the file is
  // created, and O_TRUNC empties an existing one.
  close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return errorText("open", path, errno);
  handle_ = fd;
  path_ = path;
  return std::nullopt;
}

std::optional<std::string> OutputFile::write(std::string_view data) {
  // Writing before a successful open gives an EBADF error text rather than touching descriptor -1.
  if (handle_ < 0) return errorText("write", path_, EBADF);
  return writeAll(static_cast<int>(handle_), path_, data);
}

void OutputFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::optional<std::string> AppendFile::open(const std::string& path, int mode) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode));
  // The new descriptor is opened before the old one is closed, so a failed open leaves the
  // previously open file in use.
  if (fd < 0) return std::string(std::strerror(errno));
  close();
  handle_ = fd;
  return std::nullopt;
}

bool AppendFile::append(std::string_view data) {
  if (handle_ < 0) return false;
  // Only success counts here, so the path in the discarded error text is left empty.
  const std::string none;
  return !writeAll(static_cast<int>(handle_), none, data);
}

// fsync returns only once the data has reached the storage device.
bool AppendFile::flushToDisk() { return handle_ >= 0 && ::fsync(static_cast<int>(handle_)) == 0; }

void AppendFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::optional<std::uint64_t> AppendFile::size() const {
  struct stat st {};
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool AppendFile::isFileAt(const std::string& path) const {
  struct stat held {};
  struct stat named {};
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  // The same device and inode mean the path still names the held file. After a rename away or a
  // replacement, the pair differs or the stat fails.
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool renameReplacing(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// Errors writing to standard error are ignored, as there is nowhere left to report them.
void writeStandardError(std::string_view data) { (void)writeAll(STDERR_FILENO, "", data); }

}  // namespace platform
