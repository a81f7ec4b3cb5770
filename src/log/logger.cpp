#include "log/logger.h"

#include "util/time_format.h"

namespace logging {

Logger& Logger::global() {
  static Logger logger;
  return logger;
}

bool Logger::openFile(const std::string& path, std::string* error) {
  std::lock_guard lock(mu_);
  if (auto err = file_.open(path, 0666)) {
    if (error) *error = *err;
    return false;
  }
  path_ = path;
  return true;
}

void Logger::closeFile() {
  std::lock_guard lock(mu_);
  file_.close();
}

std::string formatLogRecord(const std::tm& local, std::string_view message) {
  std::string out = util::formatLogTimestamp(local);
  out += ' ';
  out += message;
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

bool logNeedsRotation(std::uint64_t fileSize, std::uint64_t recordSize, std::uint64_t limit) {
  return fileSize > 0 && fileSize + recordSize > limit;
}

std::string rotatedLogPath(const std::string& path) { return path + ".1"; }

// Every instance of the program appends to the same file, so the size is the file's own (their lines
// included), and an instance that finds the name already taken by a newer file (another instance
// rotated first) moves over to it instead of rotating a second time. A rotation that cannot be done
// (the older file held open without delete sharing) leaves the lines going to the current file.
void Logger::rotateIfFull(std::size_t recordSize) {
  auto size = file_.size();
  if (!size || !logNeedsRotation(*size, recordSize, rotateAt_)) return;
  if (!file_.isFileAt(path_)) {
    if (file_.open(path_, 0666)) return;  // keeps the file it had
    size = file_.size();
    if (!size || !logNeedsRotation(*size, recordSize, rotateAt_)) return;
  }
  if (!platform::renameReplacing(path_, rotatedLogPath(path_))) return;
  (void)file_.open(path_, 0666);  // on failure the lines go on into the renamed file
}

void Logger::write(std::string_view message) {
  std::string record = formatLogRecord(util::localTimeNow(), message);
  std::lock_guard lock(mu_);
  if (file_.isOpen()) {
    rotateIfFull(record.size());
    (void)file_.append(record);
  } else {
    platform::writeStandardError(record);
  }
}

void logLine(std::string_view message) { Logger::global().write(message); }

}  // namespace logging
