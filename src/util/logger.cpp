#include "util/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/time_format.h"

namespace util {

Logger& Logger::global() {
  static Logger logger;
  return logger;
}

bool Logger::openFile(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  std::lock_guard lock(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

void Logger::closeFile() {
  std::lock_guard lock(mu_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string formatLogRecord(const std::tm& local, std::string_view message) {
  std::string out = formatLogTimestamp(local);
  out += ' ';
  out += message;
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

void Logger::write(std::string_view message) {
  std::string record = formatLogRecord(localTimeNow(), message);
  std::lock_guard lock(mu_);
  int fd = fd_ >= 0 ? fd_ : STDERR_FILENO;
  const char* p = record.data();
  std::size_t left = record.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void logLine(std::string_view message) { Logger::global().write(message); }

}  // namespace util
