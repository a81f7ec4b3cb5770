// The POSIX updater script run for real: it waits for the old process, swaps the executable,
// starts the new one from the same path and removes the download and itself.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "platform/process.h"
#include "update/updater_script.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A stand-in for the old program: `sleep <seconds>`, by default from /bin, reaped by a thread so that it does not linger
// as a zombie. The future gives its wait status.
struct OldProcess {
  pid_t pid = -1;
  std::future<int> status;

  // `program` is the executable the process runs: the updater knows the old program by it.
  OldProcess(const char* seconds, const std::string& program = "/bin/sleep") {
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>(seconds), nullptr};
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    status = std::async(std::launch::async, [p = pid] {
      int st = 0;
      ::waitpid(p, &st, 0);
      return st;
    });
  }
};

class UpdaterScript : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("updater-script-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "임시 폴더");
    fs::create_directories(dir_ / "앱 폴더");
    exe_ = dir_ / "앱 폴더" / "Brimvault";
    // The old build is `sleep` under the program's name, so the old process runs from exe_.
    fs::copy_file(fs::canonical("/bin/sleep"), exe_);
    oldBuild_ = readAll(exe_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the new "build" (a script that notes how it was started) and runs the updater to its end.
  platform::ProcessResult runUpdater(pid_t oldPid) {
    const fs::path temp = dir_ / "임시 폴더";
    newExe_ = temp / "brimvault_new.exe";
    newBuild_ = "#!/bin/sh\nif kill -0 " + std::to_string(oldPid) + " 2>/dev/null; then s=alive; else s=gone; fi\n" +
                "printf '%s %s\\n' \"$s\" \"$0\" > '" + (dir_ / "marker").string() + "'\n";
    std::ofstream(newExe_) << newBuild_;
    auto launch = update::planUpdaterLaunch(temp.string(), newExe_.string(), exe_.string(), oldPid);
    EXPECT_EQ(platform::writeFile(launch.scriptPath, launch.scriptText, 0755), std::nullopt);
    script_ = launch.scriptPath;
    return platform::runProcess(platform::ProcessCommand{launch.program, launch.args, "", 30s});
  }

  std::string waitForMarker() const {
    for (int i = 0; i < 500; ++i) {
      auto text = readAll(dir_ / "marker");
      if (!text.empty()) return text;
      std::this_thread::sleep_for(20ms);
    }
    return "";
  }

  fs::path signal() const { return dir_ / "임시 폴더" / "brimvault_updater.started"; }

  fs::path dir_, exe_, newExe_, script_;
  std::string oldBuild_, newBuild_;
};

}  // namespace

TEST_F(UpdaterScript, waitsForTheOldProcessThenSwapsAndStartsTheNewBuild) {
  OldProcess old("1", exe_.string());
  auto run = runUpdater(old.pid);
  EXPECT_EQ(run.errorText(), "");
  EXPECT_EQ(waitForMarker(), "gone " + exe_.string() + "\n");
  EXPECT_TRUE(WIFEXITED(old.status.get())) << "the old process ended by itself";
  EXPECT_EQ(readAll(exe_), newBuild_);
  EXPECT_TRUE(platform::isExecutableFile(exe_.string()));
  EXPECT_FALSE(fs::exists(newExe_));
  EXPECT_FALSE(fs::exists(script_));
  EXPECT_FALSE(fs::exists(exe_.string() + ".new"));
  EXPECT_FALSE(fs::exists(signal())) << "the start signal goes with the script";
}

TEST_F(UpdaterScript, endsAnOldProcessThatDoesNotEndByItself) {
  OldProcess old("120", exe_.string());
  auto run = runUpdater(old.pid);
  EXPECT_EQ(run.errorText(), "");
  const int st = old.status.get();
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
  EXPECT_EQ(waitForMarker(), "gone " + exe_.string() + "\n");
  EXPECT_EQ(readAll(exe_), newBuild_);
}

// The process id now belongs to another program (the old one ended long ago): it is neither waited
// for nor ended.
TEST_F(UpdaterScript, anotherProgramWithTheOldProcessIdIsLeftAlone) {
  OldProcess stranger("8");
  auto run = runUpdater(stranger.pid);
  EXPECT_EQ(run.errorText(), "");
  EXPECT_EQ(waitForMarker(), "alive " + exe_.string() + "\n") << "swapped at once, the stranger still running";
  EXPECT_EQ(readAll(exe_), newBuild_);
  ::kill(stranger.pid, SIGTERM);
  const int st = stranger.status.get();
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << "ended by the test, not by the script";
}

// The program gave up waiting and took the start signal before the script ran: the script changes
// nothing and only removes itself.
TEST_F(UpdaterScript, aScriptThatStartsAfterTheProgramGaveUpChangesNothing) {
  OldProcess old("2", exe_.string());
  fs::create_directory(signal());
  auto run = runUpdater(old.pid);
  EXPECT_EQ(run.errorText(), "");
  EXPECT_EQ(readAll(exe_), oldBuild_);
  EXPECT_TRUE(fs::exists(newExe_));
  EXPECT_FALSE(fs::exists(script_));
  EXPECT_TRUE(fs::is_directory(signal()));
  EXPECT_TRUE(WIFEXITED(old.status.get())) << "the old process was left to end by itself";
  EXPECT_EQ(readAll(dir_ / "marker"), "");
}
