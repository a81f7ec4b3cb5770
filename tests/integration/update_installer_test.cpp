// The install step against a scripted cloud server over real sockets: download, digest check,
// script, hand-over, and every failure line. Starting the script and ending the process are
// recorded instead of done.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "support/fake_upstream.h"
#include "unit/update/log_capture.h"
#include "update/installer.h"
#include "update/sha256.h"
#include "update/updater_script.h"

namespace fs = std::filesystem;
using testing_support::FakeUpstream;
using testing_support::LogCapture;
using testing_support::UpstreamAnswer;

namespace {

// Starts with the ELF magic byte and a text line, then pads with bytes `i * 7` (wrapping as
// `char`) until it reaches 150000 bytes. The result is the same on every call, so a digest
// computed from a second call matches the bytes the fake cloud serves.
std::string downloadBytes() {
  std::string bytes = "\x7f" "ELF new build 2.3.0\n";
  for (int i = 0; bytes.size() < 150000; ++i) bytes += static_cast<char>(i * 7);
  return bytes;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keeps only the permission bits, so results compare directly with `0666` or `0755` after the
// umask is taken off.
int modeOf(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return static_cast<int>(st.st_mode & 0777);
}

// The umask can only be read by setting it, so this sets 0 and puts the old mask back at once.
// Files created by the installer afterwards still get the process's real mask.
int umaskNow() {
  mode_t m = ::umask(0);
  ::umask(m);
  return static_cast<int>(m);
}

// Each test gets its own folder named by process id and test name. The temporary and program
// folders have spaces and non-ASCII letters, so every path in the script arguments and log lines
// carries them.
class UpdateInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("update-installer-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    reset();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A fresh temporary folder, cloud answer and configuration.
  void reset() {
    // Removing first lets the table test call `reset()` between cases and start each one from an
    // empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "임시 폴더");
    tempDir_ = (dir_ / "임시 폴더").string();
    events_.clear();
    scriptStarts_ = true;
    // Cases may replace the cloud's answer with a 404, so the good download is set again here.
    cloud_.answerWith(UpstreamAnswer::fixed(200, {"Content-Type: application/octet-stream"}, downloadBytes()));
    config_.http = net::makeSystemHttpClient();
    config_.cloudBaseUrl = cloud_.baseUrl();
    config_.tempDir = tempDir_;
    fs::create_directories(dir_ / "브림볼트 앱");
    exePath_ = (dir_ / "브림볼트 앱" / "Brimvault").string();
    // Reads `exePath_` at call time, so a case that changes `exePath_` after `reset()` is seen by
    // the installer.
    config_.executablePath = [this] { return exePath_; };
    config_.processId = [] { return 777L; };
    scriptSignals_ = true;
    onNetworkDrive_ = false;
    signature_ = update::SignatureFacts{};
    // Records the program and each argument in brackets instead of starting anything, and returns
    // `scriptStarts_` as the start result. It creates the signal directory only when the start
    // succeeds and `scriptSignals_` is set, standing in for the script's own first step.
    config_.startScript = [this](const update::UpdaterLaunch& launch) {
      std::string e = "start " + launch.program;
      for (const auto& a : launch.args) e += " [" + a + "]";
      events_.push_back(e);
      // The script's first step, as the real one does it.
      if (scriptStarts_ && scriptSignals_) fs::create_directory(launch.signalPath);
      return scriptStarts_;
    };
    // Defaults are plain http allowed and no pinned signers; cases switch these on one at a time.
    config_.httpsRequired = false;
    config_.pinnedSigners.clear();
    config_.readSignature = [this](const std::string& path) {
      events_.push_back("signature " + path);
      return signature_;
    };
    config_.onNetworkDrive = [this](const std::string&) { return onNetworkDrive_; };
    config_.localAppData = std::nullopt;
    // Sleeping and ending the process are only recorded, so the test neither waits nor dies. An
    // `"exit 0"` entry in `events_` marks a completed hand-over.
    config_.sleep = [this](std::chrono::milliseconds d) { events_.push_back("sleep " + std::to_string(d.count())); };
    config_.exitProcess = [this](int status) { events_.push_back("exit " + std::to_string(status)); };
  }

  // The names of the download, the script and the start signal inside the temporary folder. The
  // cleanup test uses the same names.
  fs::path newExe() const { return fs::path(tempDir_) / "brimvault_new.exe"; }
  fs::path script() const { return fs::path(tempDir_) / "brimvault_updater.sh"; }
  fs::path signal() const { return fs::path(tempDir_) / "brimvault_updater.started"; }
  std::string downloadLine() const {
    return "[Updater] Downloading new binary from " + cloud_.baseUrl() + "/download/Brimvault.exe...";
  }

  fs::path dir_;
  std::string tempDir_;
  std::string exePath_;
  FakeUpstream cloud_;
  update::InstallerConfig config_;
  update::UpdateState state_;
  std::vector<std::string> events_;
  bool scriptStarts_ = true;
  bool scriptSignals_ = true;
  bool onNetworkDrive_ = false;
  update::SignatureFacts signature_;
};

// 64 hex characters, the length of a SHA-256 digest written in hex.
const std::string kSigner(64, 'c');

}  // namespace

TEST_F(UpdateInstaller, verifiedDownloadIsHandedToTheScriptAndTheProcessEnds) {
  LogCapture log;
  const std::string bytes = downloadBytes();
  std::string upper = update::sha256Hex(bytes);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Announcing the digest in upper case checks that the comparison ignores letter case.
  state_.announce("2.3.0", upper);  // the letter case of the announcement does not matter
  // A signed build: the download is signed by the pinned signer, under a root this PC does not know.
  config_.pinnedSigners = {kSigner};
  signature_.trustStatus = update::kTrustUntrustedRoot;
  signature_.signerSha256 = kSigner;

  update::applySelfUpdate(update::kDownloadPath, state_, config_, update::UpdateTimings{});

  // A successful run logs exactly two lines: the download line and the hand-over line.
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{
                downloadLine(), "[Updater] Launching updater batch script and terminating for clean file replacement..."}));
  EXPECT_EQ(readAll(newExe()), bytes);
  // With a umask of `022`, the download is expected at `0644` and the script at `0755`.
  EXPECT_EQ(modeOf(newExe()), 0666 & ~umaskNow());
  EXPECT_EQ(readAll(script()), update::posixUpdaterScript());
  EXPECT_EQ(modeOf(script()), 0755 & ~umaskNow());
  // The order matters: the signature is read from the downloaded file before the script starts.
  // The script gets the download, the running executable, the process id and the signal path, and
  // the process ends only after the `300` ms sleep.
  EXPECT_EQ(events_, (std::vector<std::string>{"signature " + newExe().string(),
                                               "start /bin/sh [" + script().string() + "] [" + newExe().string() +
                                                   "] [" + exePath_ + "] [777] [" + signal().string() + "]",
                                               "sleep 300", "exit 0"}));
  // After a hand-over the phase is `Restarting`, and both byte counts equal the full download
  // size.
  const auto snap = state_.snapshot();
  EXPECT_EQ(snap.phase, update::InstallPhase::Restarting);
  EXPECT_EQ(snap.receivedBytes, static_cast<long long>(bytes.size()));
  EXPECT_EQ(snap.expectedBytes, static_cast<long long>(bytes.size()));

  // Exactly one request reaches the cloud, and it carries neither the `Authorization` nor the
  // `X-Orbex-Mode` header.
  auto reqs = cloud_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].requestLine, "GET /download/Brimvault.exe HTTP/1.1");
  EXPECT_FALSE(reqs[0].headers.has("Authorization"));
  EXPECT_FALSE(reqs[0].headers.has("X-Orbex-Mode"));
}

TEST_F(UpdateInstaller, everyFailureIsLoggedOnceAndTheProcessRunsOn) {
  const std::string good = update::sha256Hex(downloadBytes());
  // Returns a prepare step that captures `status` and `signer` by value, so the closure stays
  // usable after `signedBy` returns.
  auto signedBy = [this](long status, std::string signer) {
    return [this, status, signer] {
      config_.pinnedSigners = {kSigner};
      signature_.trustStatus = status;
      signature_.signerSha256 = signer;
      signature_.signerSubject = "CN=Somebody";
    };
  };
  // `downloadTried` means a request reached the fake cloud. `downloadStays` and `scriptStays` tell
  // which files remain after the failure. Trailing fields left out of a case take their defaults.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string digest;
    std::string line;  // the last log line; a line ending in "…" only fixes its beginning
    bool downloadStays;
    bool downloadTried;
    bool scriptStays = false;
    bool beforeDownload = false;  // stopped before the "Downloading" line
    bool toast = false;           // the status route carries a text for the toast
  };
  const std::vector<Case> cases{
      {"error status", [this] { cloud_.answerWith(UpstreamAnswer::fixed(404, {}, "missing")); }, "",
       "[Updater] Download failed: HTTP 404 Not Found", false, true},
      {"no digest announced", nullptr, "",
       "[Updater] Downloaded binary does not match the announced SHA-256 digest (no digest has been announced); "
       "update stopped",
       true, true},
      {"other digest", nullptr, "0000000000000000000000000000000000000000000000000000000000000000",
       "[Updater] Downloaded binary does not match the announced SHA-256 digest (announced "
       "0000000000000000000000000000000000000000000000000000000000000000, downloaded " +
           good + "); update stopped",
       true, true},
      {"malformed digest is not repeated", nullptr, "abc\n2026/01/01 00:00:00 [Updater] forged",
       "[Updater] Downloaded binary does not match the announced SHA-256 digest (the announced value is not a "
       "SHA-256 digest); update stopped",
       true, true},
      {"temporary folder missing", [this] { config_.tempDir = (dir_ / "gone").string(); }, "",
       "[Updater] Failed to create new file: open " + (dir_ / "gone/brimvault_new.exe").string() +
           ": no such file or directory",
       false, true},
      {"cloud unreachable",
       [this] { config_.cloudBaseUrl = "http://127.0.0.1:" + std::to_string(testing_support::unusedPort()); }, "",
       "[Updater] Download failed: GET http://127.0.0.1:…", false, false},
      {"executable path unknown", [this] { config_.executablePath = [] { return std::string(); }; }, "",
       "[Updater] Failed to get executable path: …", false, false, false, true},
      {"script cannot be written", [this] { fs::create_directory(script()); }, good,
       "[Updater] Failed to write updater batch: open " + script().string() + ": is a directory", true, true},
      {"script cannot be started", [this] { scriptStarts_ = false; }, good,
       "[Updater] Failed to start updater script: /bin/sh", true, true, true},
      // New refusals, each told to the user through the toast.
      {"plain http where https is required", [this] { config_.httpsRequired = true; }, good,
       "[Updater] Download refused: http://127.0.0.1:…", false, false, false, true, true},
      {"program folder takes no files",
       [this] {
         // A plain file where the program folder should be, so nothing can be created under that
         // path.
         std::ofstream(dir_ / "not a folder") << "x";
         exePath_ = (dir_ / "not a folder" / "Brimvault").string();
       },
       good,
       "[Updater] Cannot install the update into " + (dir_ / "not a folder").string() +
           ": the folder is not writable (…",
       false, false, false, true, true},
      {"program on a network drive", [this] { onNetworkDrive_ = true; }, good,
       "[Updater] Cannot install the update into " + (dir_ / "브림볼트 앱").string() +
           ": it is on a network drive; install "
           "the program under %LOCALAPPDATA%\\Programs\\Brimvault instead",
       false, false, false, true, true},
      {"signed by another signer", signedBy(0, std::string(64, 'd')), good,
       "[Updater] Signature check failed: the downloaded file is signed by another signer (CN=Somebody, SHA-256 " +
           std::string(64, 'd') + "); update stopped",
       true, true, false, false, true},
      {"not signed in a signed build", signedBy(update::kTrustNoSignature, ""), good,
       "[Updater] Signature check failed: the downloaded file carries no Authenticode signature; update stopped", true,
       true, false, false, true},
      {"pinned signer but broken signature", signedBy(update::kTrustBadDigest, kSigner), good,
       "[Updater] Signature check failed: the downloaded file's signature is not valid (WinVerifyTrust 0x80096010); "
       "update stopped",
       true, true, false, false, true},
      {"stale start signal that cannot be cleared", [this] { fs::create_directories(signal() / "not empty"); }, good,
       "[Updater] Cannot clear the updater's start signal " + signal().string() + "; update stopped", true, true, false,
       false, true},
      {"script never gives its start signal", [this] { scriptSignals_ = false; }, good,
       "[Updater] The updater script did not start within 15000 ms; the program keeps running", true, true, true, false,
       true},
  };
  // Each case runs on a fresh configuration, state and log capture, so no failure leaks into the
  // next case.
  for (const auto& c : cases) {
    reset();
    // The same fake cloud serves every case, so only requests made after this count belong to this
    // case.
    const std::size_t requestsBefore = cloud_.requests().size();
    if (c.prepare) c.prepare();
    update::UpdateState state;
    if (!c.digest.empty()) state.announce("2.3.0", c.digest);
    // `beginUpdate` must succeed on a fresh state. The last check expects its `updating` flag to
    // survive the failure.
    ASSERT_TRUE(state.beginUpdate());
    LogCapture log;
    update::applySelfUpdate(update::kDownloadPath, state, config_, update::UpdateTimings{});
    auto lines = log.messages();
    ASSERT_FALSE(lines.empty()) << c.name;
    const std::string prefix = c.line.substr(0, c.line.rfind("…") == std::string::npos ? c.line.size()
                                                                                         : c.line.rfind("…"));
    if (prefix.size() < c.line.size()) {
      EXPECT_EQ(lines.back().substr(0, prefix.size()), prefix) << c.name << ": " << lines.back();
    } else {
      EXPECT_EQ(lines.back(), c.line) << c.name;
    }
    EXPECT_EQ(lines.front().rfind("[Updater] Downloading new binary from http://127.0.0.1:", 0) == 0, !c.beforeDownload)
        << c.name;
    // A run stopped before the download logs one line. Otherwise it logs the download line and the
    // failure line, plus the launch line when the script was already written: for "script cannot
    // be started" that is 3 lines.
    const std::size_t launchLine = c.scriptStays ? 1u : 0u;
    EXPECT_EQ(lines.size(), c.beforeDownload ? 1u : 2u + launchLine) << c.name;
    EXPECT_EQ(fs::exists(newExe()), c.downloadStays) << c.name;
    EXPECT_EQ(fs::is_regular_file(script()), c.scriptStays) << c.name;
    // No case reaches the recorded process end, so the program keeps running.
    EXPECT_TRUE(std::find(events_.begin(), events_.end(), "exit 0") == events_.end()) << c.name;
    EXPECT_EQ(cloud_.requests().size() - requestsBefore, c.downloadTried ? 1u : 0u) << c.name;
    const auto snap = state.snapshot();
    EXPECT_EQ(snap.phase, update::InstallPhase::Failed) << c.name;
    // A user-facing error text is set exactly for the cases marked `toast`.
    EXPECT_EQ(!snap.error.empty(), c.toast) << c.name << ": " << snap.error;
    EXPECT_TRUE(snap.updating) << c.name << ": isUpdating stays set until restart";
  }
}

// The program gave up waiting and took the start signal: a script that starts only now changes
// nothing, and the program never ended.
TEST_F(UpdateInstaller, abandonedHandOverLeavesTheSignalTakenByTheProgram) {
  LogCapture log;
  scriptSignals_ = false;
  state_.announce("2.3.0", update::sha256Hex(downloadBytes()));
  update::UpdateTimings timings;
  // With a `300` ms limit and the `100` ms waits this test expects, the installer polls three
  // times before giving up.
  timings.scriptStartLimit = std::chrono::milliseconds(300);
  update::applySelfUpdate(update::kDownloadPath, state_, config_, timings);
  // The fake script never created the directory, so its presence shows the program took the signal
  // itself.
  EXPECT_TRUE(fs::is_directory(signal())) << "taken by the program, so a late script finds it";
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "sleep 100"), 3);
  EXPECT_TRUE(std::find(events_.begin(), events_.end(), "exit 0") == events_.end());
  EXPECT_EQ(state_.snapshot().error,
            "업데이트 스크립트가 시작되지 않아 교체하지 않았습니다. 프로그램을 다시 시작한 뒤 다시 시도해 주세요.");
  // A stale signal from such an attempt is no start signal for the next one.
  reset();
  update::UpdateState again;
  fs::create_directory(signal());
  scriptStarts_ = true;
  scriptSignals_ = false;
  again.announce("2.3.0", update::sha256Hex(downloadBytes()));
  update::applySelfUpdate(update::kDownloadPath, again, config_, timings);
  EXPECT_TRUE(std::find(events_.begin(), events_.end(), "exit 0") == events_.end());
}

// Creates the three leftovers, the signal directory and an unrelated file. Only the unrelated file
// must survive.
TEST_F(UpdateInstaller, cleanupRemovesLeftoversAndPassesOverMissingOnes) {
  for (const char* name : {"brimvault_new.exe", "brimvault_updater.bat", "brimvault_updater.sh", "keep.txt"}) {
    std::ofstream(fs::path(tempDir_) / name) << "x";
  }
  fs::create_directory(signal());
  update::cleanupOldBinary(tempDir_);
  std::vector<std::string> left;
  // Directory order is unspecified, but only one entry should remain, so the exact comparison
  // holds.
  for (const auto& e : fs::directory_iterator(tempDir_)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
  // A second call finds nothing to remove; it must not throw or touch `keep.txt`.
  update::cleanupOldBinary(tempDir_);  // nothing left to remove: silently nothing
  EXPECT_TRUE(fs::exists(fs::path(tempDir_) / "keep.txt"));
}
