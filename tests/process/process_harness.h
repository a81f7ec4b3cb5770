// Starts the built executable as a user would (no arguments), with its temporary and application
// data folders pointed at a private folder, and reads what it leaves behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class ProductProcess {
 public:
  // Environment: only what is given (plus a PATH that finds no browser unless given).
  ProductProcess(const std::string& exe, std::map<std::string, std::string> env);
  // The same with arguments after the program name (the development cloud takes its options so).
  ProductProcess(const std::string& exe, const std::vector<std::string>& args, std::map<std::string, std::string> env);
  ~ProductProcess();
  [[nodiscard]] pid_t pid() const { return pid_; }
  // Waits for the exit; -1 on time-out (the process is then killed), else the exit status.
  int waitExit(std::chrono::milliseconds limit);
  void kill(int sig);
  [[nodiscard]] bool running();
  [[nodiscard]] const std::string& stderrPath() const { return stderrPath_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string stderrPath_;
};

// Polls until a TCP connect to 127.0.0.1:port succeeds; false after the limit.
bool waitForPort(unsigned short port, std::chrono::milliseconds limit);

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& content, int mode = 0644);

}  // namespace testing_support
