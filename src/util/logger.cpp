/*
 * Writes timestamped log lines through one process-wide Logger. They go to the opened file when
 * there is one and to standard error otherwise. The mutex orders writes against opening and
 * closing.
 */
#include "util/logger.h"

#include "util/time_format.h"

namespace util {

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
  return true;
}

void Logger::closeFile() {
  std::lock_guard lock(mu_);
  file_.close();
}

std::string formatLogRecord(const std::tm& local, std::string_view message) {
  std::string out = formatLogTimestamp(local);
  out += ' ';
  out += message;
  // A newline is added only when missing, so a message already ending in one still gives a single
  // line.
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

void Logger::write(std::string_view message) {
  std::string record = formatLogRecord(localTimeNow(), message);
  std::lock_guard lock(mu_);
  if (file_.isOpen()) {
    (void)file_.append(record);
  } else {
    platform::writeStandardError(record);
  }
}

void logLine(std::string_view message) { Logger::global().write(message); }

}  // namespace util
