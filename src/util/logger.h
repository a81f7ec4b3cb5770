// The process-wide debug log: "YYYY/MM/DD HH:MM:SS message" lines, each written whole under one lock.
#pragma once

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace util {

class Logger {
 public:
  // The one logger every component writes to.
  static Logger& global();

  // Opens (creating, mode 0666) the file for appending and sends every later line there alone.
  // On failure the logger keeps writing to standard error and the error text is returned.
  [[nodiscard]] bool openFile(const std::string& path, std::string* error = nullptr);
  void closeFile();

  // Writes one record: date and time, a blank, the message and a line end unless it has one.
  void write(std::string_view message);

 private:
  std::mutex mu_;
  platform::AppendFile file_;
};

// Shorthand for Logger::global().write(message).
void logLine(std::string_view message);

// The record as it goes to the file, for the given local time.
[[nodiscard]] std::string formatLogRecord(const std::tm& local, std::string_view message);

}  // namespace util
