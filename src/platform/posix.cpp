// POSIX side of the platform layer.
#include <execinfo.h>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace platform {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string tempDir() {
  auto dir = env("TMPDIR");
  if (dir && !dir->empty()) return *dir;
  return "/tmp";
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string executablePath() {
  std::array<char, 4096> buf{};
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool pathExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> findExecutable(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (::access(name.c_str(), X_OK) == 0) return name;
    return std::nullopt;
  }
  auto path = env("PATH");
  if (!path) return std::nullopt;
  std::size_t start = 0;
  while (start <= path->size()) {
    auto end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    std::string dir = path->substr(start, end - start);
    if (dir.empty()) dir.assign(1, '.');
    std::string candidate = joinPath(dir, name);
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Spawns without a shell; the child gets its own process group so it outlives nothing of ours.
static pid_t spawn(const std::string& program, const std::vector<std::string>& args, bool quiet) {
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = spawn(program, args, true);
  if (pid < 0) return false;
  // Reap it whenever it ends, so a long-lived program leaves no zombie behind.
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Out of threads: the program has started all the same; it stays a zombie once it ends.
  }
  return true;
}

// Windows-only ways to start a program and to hold the single-instance lock: here the argument list
// is always used and the bind of the local port decides alone.
bool startDetachedCommandLine(const std::string&, const std::string&,
                              const std::vector<std::pair<std::string, std::string>>&, const std::string&) {
  return false;
}
std::string systemDirectory() { return ""; }
InstanceClaim claimSingleInstance(const std::string&) { return InstanceClaim::NotUsed; }

static int runAndWait(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = spawn(program, args, true);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

unsigned keepSystemAwake() {
  // One inhibitor child holds the sleep lock for the life of the process; a renewal only checks it.
  static std::mutex mu;
  static pid_t holder = -1;
  std::lock_guard lock(mu);
  if (holder > 0) {
    int status = 0;
    if (::waitpid(holder, &status, WNOHANG) == 0) return 1;
    holder = -1;
  }
  if (!pathExists("/run/systemd/system")) return 0;
  auto inhibit = findExecutable("systemd-inhibit");
  auto sleeper = findExecutable("sleep");
  if (!inhibit || !sleeper) return 0;
  holder = spawn(*inhibit,
                 {"--what=sleep:idle", "--who=Brimvault WorkStation", "--why=24/7 order collection", "--mode=block",
                  *sleeper, "infinity"},
                 true);
  if (holder < 0) return 0;
  // A refused inhibitor ends at once; give it a moment to say so.
  ::usleep(20000);
  int status = 0;
  if (::waitpid(holder, &status, WNOHANG) != 0) {
    holder = -1;
    return 0;
  }
  return 1;
}

bool focusWindowTitled(const std::string& title) {
  auto wmctrl = findExecutable("wmctrl");
  if (!wmctrl) return false;
  // -F: exact title; -a: raise, restore and focus.
  return runAndWait(*wmctrl, {"-F", "-a", title}) == 0;
}

// Here no window is looked for: every start that gets the port opens its window.
bool windowTitledExists(const std::string&) { return false; }

void restrictLibraryLoading() {}

void limitHeapArenas() {
#ifdef __GLIBC__
  constexpr int kHeapArenas = 4;
  ::mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

void showStartFailure(const std::string&, const std::string&) {}

std::vector<std::string> appWindowBrowsers() {
  std::vector<std::string> out;
  for (const char* p : {"/opt/microsoft/msedge/msedge", "/usr/bin/microsoft-edge"}) {
    if (pathExists(p)) out.emplace_back(p);
  }
  for (const char* name : {"microsoft-edge-stable", "chromium", "chromium-browser", "google-chrome-stable",
                           "google-chrome"}) {
    if (auto exe = findExecutable(name)) out.push_back(*exe);
  }
  return out;
}

bool openInDefaultBrowser(const std::string& url) {
  auto opener = findExecutable("xdg-open");
  if (!opener) return false;
  return startDetached(*opener, {url});
}

std::string stackTrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += names ? names[i] : "?";
    out += '\n';
  }
  std::free(names);
  return out;
}

}  // namespace platform
