// What the load benchmarks read about the product from /proc: memory, threads, descriptors, and a
// plain keep-alive client for their requests.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "support/raw_http.h"

namespace bench {

// A "Name:   value kB" line of /proc/PID/status as a number (-1 when the process is gone).
inline long long procStatus(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string prefix = std::string(name) + ":";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
  }
  return -1;
}
inline long long rssKb(pid_t pid) { return procStatus(pid, "VmRSS"); }
inline long long peakRssKb(pid_t pid) { return procStatus(pid, "VmHWM"); }
inline long long threadCount(pid_t pid) { return procStatus(pid, "Threads"); }

inline long long descriptorCount(pid_t pid) {
  DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!dir) return -1;
  long long n = 0;
  while (dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
  ::closedir(dir);
  return n;
}

inline bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

inline double mb(long long kb) { return static_cast<double>(kb) / 1024.0; }

// "GET target" on a kept-alive connection, with the Host the product accepts.
inline std::string getRequest(const std::string& target, std::uint16_t port) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

}  // namespace bench
