// The process-wide debug log: "YYYY/MM/DD HH:MM:SS message" lines, each written whole under one lock.
// The file is rotated at a size limit, keeping one older file beside it.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/file_ops.h"

namespace logging {

// A log that reaches this size is renamed to its ".1" name (replacing the one before) and a new file
// begins, so the log never takes more than about twice this on disk: a PC that runs for months
// would otherwise fill its temporary folder's drive line by line.
inline constexpr std::uint64_t kLogRotateBytes = 4ull * 1024 * 1024;

class Logger {
 public:
  explicit Logger(std::uint64_t rotateAt = kLogRotateBytes) : rotateAt_(rotateAt) {}

  // The one logger every component writes to.
  static Logger& global();

  // Opens (creating, mode 0666) the file for appending and sends every later line there alone.
  // On failure the logger keeps writing to standard error and the error text is returned.
  [[nodiscard]] bool openFile(const std::string& path, std::string* error = nullptr);
  void closeFile();

  // Writes one record: date and time, a blank, the message and a line end unless it has one.
  void write(std::string_view message);

 private:
  void rotateIfFull(std::size_t recordSize);

  const std::uint64_t rotateAt_;
  std::mutex mu_;
  std::string path_;
  platform::AppendFile file_;
};

// Shorthand for Logger::global().write(message).
void logLine(std::string_view message);

// The record as it goes to the file, for the given local time.
[[nodiscard]] std::string formatLogRecord(const std::tm& local, std::string_view message);

// Whether a record of `recordSize` bytes must go to a new file rather than one of `fileSize` bytes.
// A record never goes to a new file when the current one is empty, however long it is.
[[nodiscard]] bool logNeedsRotation(std::uint64_t fileSize, std::uint64_t recordSize, std::uint64_t limit);

// Where the rotated log is kept: "brimvault_client_debug.log" becomes "brimvault_client_debug.log.1".
[[nodiscard]] std::string rotatedLogPath(const std::string& path);

}  // namespace logging
