// The whole self-update on this machine: a copy of the built product, a local cloud that announces
// a version and serves a file, the install through the local route, and the start-up clean-up.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "process/process_harness.h"
#include "process/stub_cloud.h"
#include "support/raw_http.h"
#include "update/sha256.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;
using testing_support::StubCloud;

namespace {

// The product's own local server port; every local route in these tests is sent here.
constexpr unsigned short kPort = 18583;
// The exact log line of the running copy once the check announced 2.3.0; the tests wait for it
// before calling apply, so the updater already knows the newer version.
constexpr const char* kFoundLine =
    "[Updater] 신규 버전 발견: 2.3.0 (현재: 2.2.0). 사용자가 UI에서 적용할 때까지 대기합니다.";

// Every process whose executable is `exe` (a replaced file's old processes show it as deleted).
std::vector<pid_t> processesRunning(const std::string& exe) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  // Entries of /proc whose names are not numbers give atoi 0 and are skipped.
  while (dirent* e = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    char buf[4096];
    const std::string link = "/proc/" + std::string(e->d_name) + "/exe";
    // readlink leaves the buffer unterminated, so the string is built from n; a process that has
    // ended or cannot be read gives -1 and is left out.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == exe) out.push_back(pid);
  }
  ::closedir(proc);
  return out;
}

// Polls every 50 ms until the condition holds or the limit passes.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One more check after the deadline, so a state reached during the last sleep still counts.
  return condition();
}

// A copy of the product in a folder with a blank and Korean letters, a temporary folder of its
// own, and a local cloud; whatever the update started from the copy is ended at the end.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The space and Korean letters in the folder name mean the replacement and restart run on such
    // a path.
    fs::create_directories(dir_.file("앱 폴더"));
    fs::create_directories(dir_.file("tmp"));
    exe_ = dir_.file("앱 폴더/Brimvault");
    fs::copy_file(BRIMVAULT_EXE, exe_);
    // Kept to prove a failed update left the program untouched.
    oldBuild_ = testing_support::readWholeFile(exe_);
    // The "new version": the same program with bytes appended, which the loader ignores.
    newBuild_ = oldBuild_ + "\n-- Brimvault 2.3.0 test build --\n";
  }
  void TearDown() override {
    // The restarted build is started by the update, not by a ProductProcess, so only this scan by
    // path finds it; SIGKILL leaves nothing on the port for the next test.
    for (pid_t pid : processesRunning(exe_)) ::kill(pid, SIGKILL);
  }

  std::map<std::string, std::string> env() const {
    // Download, script and debug log are all looked for under this tmp folder; COMPUTERNAME
    // OFFICE-7 reappears in the check body as client_id HOST-OFFICE-7.
    return {{"TMPDIR", dir_.file("tmp")}, {"APPDATA", dir_.file("appdata")}, {"PATH", dir_.file("bin")},
            {"HOME", dir_.path()}, {"COMPUTERNAME", "OFFICE-7"}};
  }
  void announce(const std::string& digest) {
    cloud_.answer("/api/v1/update/check", 200, "application/json",
                  R"({"latest_version":"2.3.0","update_needed":true,"download_url":"/download/Brimvault.exe",)"
                  R"("sha256":")" + digest + R"(","mandatory":true,"changelog":"test"})");
    cloud_.answer("/download/Brimvault.exe", 200, "application/octet-stream", newBuild_);
  }
  std::string log() const { return testing_support::readWholeFile(dir_.file("tmp/brimvault_client_debug.log")); }
  bool logHas(const std::string& text, std::chrono::milliseconds limit) const {
    return eventually([&] { return log().find(text) != std::string::npos; }, limit);
  }
  std::optional<testing_support::RawAnswer> apply() const {
    return testing_support::request(kPort, "POST", "/api/local/updater/apply");
  }

  StubCloud cloud_;
  // TearDown runs before members are destroyed, so the processes die while the scratch folder
  // still stands.
  ScratchDir dir_;
  std::string exe_;
  std::string oldBuild_;
  std::string newBuild_;
};

}  // namespace

TEST_F(SelfUpdate, verifiedVersionReplacesTheProgramAndStartsFromTheSamePath) {
  // The digest of newBuild_ itself, so verification passes.
  announce(update::sha256Hex(newBuild_));
  ProductProcess old(exe_, env());
  ASSERT_TRUE(logHas(kFoundLine, 30s)) << log();
  auto check = cloud_.requests("/api/v1/update/check");
  ASSERT_FALSE(check.empty());
  EXPECT_EQ(check[0].body, R"({"current_version":"2.2.0","platform":"windows_amd64","client_id":"HOST-OFFICE-7"})");

  auto status = testing_support::request(kPort, "GET", "/api/local/updater/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->body.find(R"("latest_version":"2.3.0")"), std::string::npos) << status->body;
  EXPECT_NE(status->body.find(R"("update_available":true)"), std::string::npos) << status->body;

  auto answer = apply();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, R"({"message":"최신 버전을 다운로드하여 자체 교체 후 재기동합니다.","success":true})" "\n");

  // The old process ends itself; the script puts the new build in its place and starts it there.
  EXPECT_EQ(old.waitExit(60s), 0) << log();
  // Exactly one process from the path, and not the old pid: the new build was started from the
  // same file.
  ASSERT_TRUE(eventually([&] { return processesRunning(exe_).size() == 1; }, 30s)) << log();
  EXPECT_NE(processesRunning(exe_)[0], old.pid());
  EXPECT_EQ(testing_support::readWholeFile(exe_), newBuild_);
  ASSERT_TRUE(testing_support::waitForPort(kPort, 30s));
  auto version = testing_support::request(kPort, "GET", "/api/local/version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);

  // Leftovers: the download, the script and the copy beside the executable are gone.
  EXPECT_TRUE(eventually(
      [&] {
        return !fs::exists(dir_.file("tmp/brimvault_new.exe")) && !fs::exists(dir_.file("tmp/brimvault_updater.sh")) &&
               !fs::exists(exe_ + ".new");
      },
      10s));

  const std::string text = log();
  const auto launching = text.find("[Updater] Launching updater batch script and terminating for clean file replacement...");
  ASSERT_NE(launching, std::string::npos) << text;
  EXPECT_NE(text.find("[Updater] Downloading new binary from http://127.0.0.1:18600/download/Brimvault.exe..."),
            std::string::npos);
  // Searching from the launching line's offset shows the new process's banner came after the old
  // one's last line; the banner still reads 2.2.0 because the new build is the same program with
  // bytes appended.
  EXPECT_NE(text.find("   Brimvault Windows WorkStation Client v2.2.0", launching), std::string::npos)
      << "the new process writes its banner after the old one's last line";
}

TEST_F(SelfUpdate, wrongDigestReplacesNothingAndTheProgramRunsOn) {
  announce(std::string(64, '0'));
  ProductProcess p(exe_, env());
  ASSERT_TRUE(logHas(kFoundLine, 30s)) << log();
  auto first = apply();
  ASSERT_TRUE(first);
  // apply reports success before downloading; the digest mismatch shows only in the log and later
  // in the status.
  EXPECT_NE(first->body.find(R"("success":true)"), std::string::npos);
  ASSERT_TRUE(logHas("[Updater] Downloaded binary does not match the announced SHA-256 digest", 60s)) << log();

  EXPECT_TRUE(p.running());
  EXPECT_EQ(testing_support::readWholeFile(exe_), oldBuild_);
  // The rejected download stays in tmp; the start-up clean-up in the next test is what removes
  // such a file.
  EXPECT_EQ(testing_support::readWholeFile(dir_.file("tmp/brimvault_new.exe")), newBuild_) << "kept until next start";
  EXPECT_FALSE(fs::exists(dir_.file("tmp/brimvault_updater.sh")));
  // Still only the original process: nothing was restarted.
  EXPECT_EQ(processesRunning(exe_), std::vector<pid_t>{p.pid()});

  auto again = apply();
  ASSERT_TRUE(again);
  // After the failure, a second apply is refused rather than retried, and the status reports the
  // failed phase.
  EXPECT_EQ(again->body, R"({"error":"이미 업데이트가 진행 중입니다.","success":false})" "\n");
  auto status = testing_support::request(kPort, "GET", "/api/local/updater/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->body.find(R"("phase":"failed")"), std::string::npos) << status->body;
}

TEST_F(SelfUpdate, startUpRemovesLeftoversOfAnEarlierUpdate) {
  // Leftovers of both a batch script and a shell script are planted, so the clean-up covers either
  // kind.
  for (const char* name : {"brimvault_new.exe", "brimvault_updater.bat", "brimvault_updater.sh"}) {
    testing_support::writeWholeFile(dir_.file(std::string("tmp/") + name), "left over");
  }
  fs::create_directory(dir_.file("tmp/brimvault_updater.started"));  // an abandoned hand-over's signal
  ProductProcess p(exe_, env());
  // Waiting for the window's log line means start-up has passed the clean-up before the files are
  // checked.
  ASSERT_TRUE(logHas("Opening Brimvault WorkStation Desktop Window", 30s)) << log();
  for (const char* name : {"brimvault_new.exe", "brimvault_updater.bat", "brimvault_updater.sh"}) {
    EXPECT_FALSE(fs::exists(dir_.file(std::string("tmp/") + name))) << name;
  }
  EXPECT_FALSE(fs::exists(dir_.file("tmp/brimvault_updater.started")));
  // The clean-up removes only the update's files; the debug log in the same folder remains.
  EXPECT_TRUE(fs::exists(dir_.file("tmp/brimvault_client_debug.log")));
}
