// POSIX side of the child-process runner: posix_spawn (no shell), a pipe for standard output, and
// a process group per child so the time-out kill reaches whatever the child started.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// After the kill, what is still buffered in the pipe is read for at most this long; a descendant
// that left the process group must not hold the caller forever.
constexpr auto kDrainAfterKill = std::chrono::seconds(2);

std::string signalName(int sig) {
  switch (sig) {
    case SIGKILL: return "killed";
    case SIGTERM: return "terminated";
    case SIGSEGV: return "segmentation fault";
    case SIGABRT: return "aborted";
    case SIGINT: return "interrupt";
    case SIGPIPE: return "broken pipe";
    default: return std::to_string(sig);
  }
}

// strerror's text in the lower-case form the product's messages use ("permission denied").
std::string lowerStrerror(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

int millisUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Reads everything the child writes until end of stream or the deadline; false at the deadline.
bool readUntil(int fd, std::string& out, Clock::time_point deadline, bool limited) {
  char buf[16384];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int timeoutMs = limited ? millisUntil(deadline) : -1;
    if (limited && timeoutMs == 0) return false;
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (rc == 0) continue;  // the loop re-checks the deadline
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string ProcessResult::errorText() const {
  if (!started) return startError;
  if (killed) return kStoppedAtTimeLimit;
  if (signal != 0) return "ended by a signal (" + signalName(signal) + ")";
  if (exitStatus != 0) return "exit status " + std::to_string(exitStatus);
  return "";
}

ProcessResult runProcess(const ProcessCommand& command) {
  ProcessResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.startError = "start " + command.program + ": " + lowerStrerror(errno);
    return result;
  }

  std::vector<std::string> argvStore;
  argvStore.reserve(command.args.size() + 1);
  argvStore.push_back(command.program);
  argvStore.insert(argvStore.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!command.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.workDir.c_str());
  // Only the three standard streams reach the child, whatever the caller's flags on other files.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // the server ignores it; the child should not inherit that
  posix_spawnattr_setsigdefault(&attr, &defaults);

  pid_t pid = -1;
  const auto startedAt = Clock::now();
  int rc = ::posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    result.startError = "start " + command.program + ": " + lowerStrerror(rc);
    return result;
  }
  result.started = true;

  const bool limited = command.timeout.count() > 0;
  if (!readUntil(fds[0], result.output, startedAt + command.timeout, limited)) {
    ::kill(-pid, SIGKILL);
    result.killed = true;
    (void)readUntil(fds[0], result.output, Clock::now() + kDrainAfterKill, true);
  }
  ::close(fds[0]);

  // A child may close its output and still run on; the time limit covers that wait too.
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, limited && !result.killed ? WNOHANG : 0);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) break;
    if (r == 0) {
      if (Clock::now() >= startedAt + command.timeout) {
        ::kill(-pid, SIGKILL);
        result.killed = true;
      } else {
        ::usleep(2000);
      }
    }
  }
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  // A child that ended by itself just as the time ran out did not need the kill.
  if (result.killed && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) result.killed = false;
  return result;
}

long processId() { return static_cast<long>(::getpid()); }

}  // namespace platform
