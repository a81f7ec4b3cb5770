// Points the process-wide debug log at a scratch file for one test and reads back its messages.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/logger.h"

namespace testing_support {

class LogCapture {
 public:
  LogCapture()
      : path_(std::filesystem::temp_directory_path() /
              ("log-capture-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++) + ".log")) {
    std::filesystem::remove(path_);
    (void)logging::Logger::global().openFile(path_.string());
  }
  ~LogCapture() {
    logging::Logger::global().closeFile();
    std::filesystem::remove(path_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every record without its "YYYY/MM/DD HH:MM:SS " prefix; a record's inner lines stay in it.
  [[nodiscard]] std::vector<std::string> messages() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> out;
    std::string line;
    std::istringstream lines(ss.str());
    while (std::getline(lines, line)) out.push_back(line.size() >= 20 ? line.substr(20) : line);
    return out;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path path_;
};

}  // namespace testing_support
