// The collector benchmarks' cloud: the tests' fake cloud in a child process of its own, so that the
// memory figures read from /proc/self are the collector's alone; and a reset of the peak figure so
// that it covers only the part being measured.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/fake_cloud.h"

namespace bench {

struct CloudChild {
  pid_t pid = -1;
  std::string url;

  CloudChild() = default;
  CloudChild(const CloudChild&) = delete;
  CloudChild& operator=(const CloudChild&) = delete;
  ~CloudChild() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

// Starts a fake cloud that lists `mallListJson` as its accounts and takes every hand-over; `url` is
// empty when it could not start.
inline void startCloudChild(CloudChild& child, const std::string& mallListJson) {
  int urlPipe[2];
  if (::pipe(urlPipe) != 0) return;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::close(urlPipe[0]);
    testing_support::FakeCloud cloud;
    cloud.scriptMalls({testing_support::CloudAnswer::json(200, mallListJson)});
    const std::string url = cloud.baseUrl() + "\n";
    (void)!::write(urlPipe[1], url.data(), url.size());
    for (;;) ::pause();  // serves until the parent ends it
  }
  ::close(urlPipe[1]);
  char c = 0;
  while (::read(urlPipe[0], &c, 1) == 1 && c != '\n') child.url += c;
  ::close(urlPipe[0]);
}

// From here on VmHWM measures the peak of what follows (5 in clear_refs resets it to the current RSS).
inline void resetPeakMemory() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace bench
