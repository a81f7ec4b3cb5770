#include "update/installer.h"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "log/logger.h"
#include "platform/file_ops.h"
#include "platform/folder_probe.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "update/install_location.h"
#include "update/sha256.h"
#include "update/signature_reader.h"
#include "update/signer_pin.h"
#include "update/updater_script.h"
#include "util/strings.h"

namespace update {

namespace {

void logUpdater(const std::string& line) { logging::logLine(line + "\n"); }

// The download goes straight into the file as it arrives. The client reports the status only when
// the transfer has ended, so the file is opened at the first byte and removed again when the
// answer turns out not to be a 200.
struct Download {
  platform::OutputFile file;
  std::string path;
  bool opened = false;
  std::string createError;
  std::string writeError;

  bool accept(std::string_view piece) {
    if (!opened) {
      if (auto err = file.open(path, 0666)) {
        createError = *err;
        return false;
      }
      opened = true;
    }
    if (auto err = file.write(piece)) {
      writeError = *err;
      return false;
    }
    return true;
  }
};

// The mismatch line; the announced value is repeated only when it is a digest, so a hostile
// announcement cannot put its own lines into the log.
std::string mismatchLine(const std::string& announced, const FileDigest& actual) {
  const std::string head = "[Updater] Downloaded binary does not match the announced SHA-256 digest";
  if (!actual.error.empty()) return head + " (it could not be read back: " + actual.error + "); update stopped";
  if (announced.empty()) return head + " (no digest has been announced); update stopped";
  if (!isWellFormedDigest(announced)) return head + " (the announced value is not a SHA-256 digest); update stopped";
  return head + " (announced " + util::toLower(announced) + ", downloaded " + actual.hex + "); update stopped";
}

// Waits for the script's start signal. When it has not come in time the program takes the signal
// itself, atomically: a script that starts later finds it taken and leaves everything alone, so
// the program can safely run on. True when the script has started.
bool awaitScriptStart(const std::string& signal, const InstallerConfig& config, const UpdateTimings& timings) {
  for (std::chrono::milliseconds waited{0};; waited += timings.scriptStartPoll) {
    if (platform::fileKind(signal) == platform::FileKind::Folder) return true;
    if (waited >= timings.scriptStartLimit) break;
    config.sleep(timings.scriptStartPoll);
  }
  if (platform::createFolderExclusive(signal)) return false;
  return platform::fileKind(signal) == platform::FileKind::Folder;
}

const char* const kScriptDidNotStartToast =
    "업데이트 스크립트가 시작되지 않아 교체하지 않았습니다. 프로그램을 다시 시작한 뒤 다시 시도해 주세요.";
const char* const kInstallTaskToast = "업데이트 작업을 시작할 수 없습니다. 프로그램을 다시 시작한 뒤 다시 시도해 주세요.";

}  // namespace

InstallerConfig InstallerConfig::system(std::shared_ptr<net::HttpClient> http, std::string cloudBaseUrl) {
  InstallerConfig c;
  c.http = std::move(http);
  c.cloudBaseUrl = std::move(cloudBaseUrl);
  c.tempDir = platform::tempDir();
  c.executablePath = [] { return platform::executablePath(); };
  c.processId = [] { return platform::processId(); };
  c.systemDir = platform::systemDirectory();
  c.startScript = [](const UpdaterLaunch& launch) {
    if (!launch.commandLine.empty()) {
      return platform::startDetachedCommandLine(launch.program, launch.commandLine, launch.environment,
                                                launch.workDir);
    }
    return platform::startDetached(launch.program, launch.args);
  };
  c.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  c.exitProcess = [](int status) { std::_Exit(status); };
  c.httpsRequired = !isLoopbackUrl(c.cloudBaseUrl);
  c.pinnedSigners = parsePinnedSigners(kPinnedSigners);
  c.readSignature = [](const std::string& path) { return update::readSignature(path); };
  c.onNetworkDrive = [](const std::string& folder) { return platform::isOnNetworkDrive(folder); };
  c.localAppData = platform::env("LOCALAPPDATA");
  return c;
}

void applySelfUpdate(const std::string& downloadUrl, UpdateState& state, const InstallerConfig& config,
                     const UpdateTimings& timings) {
  bool handedOver = false;
  struct MarkFailed {
    UpdateState& state;
    bool& handedOver;
    ~MarkFailed() {
      if (!handedOver) state.setPhase(InstallPhase::Failed);
    }
  } markFailed{state, handedOver};

  const std::string currentExe = config.executablePath();
  if (currentExe.empty()) {
    logUpdater("[Updater] Failed to get executable path: the operating system did not report it");
    return;
  }

  const std::string fullUrl = util::startsWith(downloadUrl, "/") ? config.cloudBaseUrl + downloadUrl : downloadUrl;
  if (auto refusal = downloadUrlRefusal(fullUrl, config.httpsRequired)) {
    logUpdater("[Updater] Download refused: " + fullUrl + ": " + *refusal);
    state.fail("암호화되지 않은 주소(http)에서는 업데이트를 내려받지 않습니다.");
    return;
  }

  // The swap happens beside the executable: find out now, not after the download, whether it can.
  const std::string folder = folderOf(currentExe);
  InstallFolderFacts facts;
  facts.onNetworkDrive = config.onNetworkDrive && config.onNetworkDrive(folder);
  if (!facts.onNetworkDrive) facts.writeError = probeFolderWritable(folder, config.processId());
  if (auto refusal = installFolderRefusal(folder, facts, config.localAppData)) {
    logUpdater("[Updater] " + refusal->logReason);
    state.fail(refusal->toastText);
    return;
  }

  logUpdater(util::format("[Updater] Downloading new binary from %s...", fullUrl.c_str()));

  Download download;
  download.path = platform::joinPath(config.tempDir, kNewExeName);
  net::HttpRequest req;
  req.method = "GET";
  req.url = fullUrl;
  req.onData = [&](std::string_view piece) { return download.accept(piece); };
  req.onProgress = [&](long long received, long long expected) { state.setProgress(received, expected); };
  const auto result = config.http->send(req, util::Context::background());

  if (!download.createError.empty()) {
    logUpdater("[Updater] Failed to create new file: " + download.createError);
    return;
  }
  if (!download.writeError.empty()) {
    logUpdater("[Updater] Failed to write binary: " + download.writeError);
    return;
  }
  if (!result.ok) {
    // Once body bytes have arrived the answer was there and the copy broke off half-way.
    logUpdater((download.opened ? "[Updater] Failed to write binary: " : "[Updater] Download failed: ") + result.error);
    return;
  }
  if (result.status != 200) {
    download.file.close();
    if (download.opened) (void)platform::removeFile(download.path);
    logUpdater(util::format("[Updater] Download failed: HTTP %d %s", result.status,
                            std::string(net::statusText(result.status)).c_str()));
    return;
  }
  if (!download.opened) {  // a 200 with an empty body still leaves a (empty) file to check
    if (auto err = download.file.open(download.path, 0666)) {
      logUpdater("[Updater] Failed to create new file: " + *err);
      return;
    }
  }
  download.file.close();

  state.setPhase(InstallPhase::Verifying);
  const std::string announced = state.announcedDigest();
  const FileDigest actual = sha256OfFile(download.path);
  if (!actual.error.empty() || !digestMatches(announced, actual.hex)) {
    logUpdater(mismatchLine(announced, actual));
    return;
  }
  // A signed build takes only a file signed by its own signer; the digest alone says nothing about
  // who made the file, only that it is the one the cloud announced.
  if (!config.pinnedSigners.empty()) {
    const SignerDecision signer = decideSigner(config.readSignature(download.path), config.pinnedSigners);
    if (signer.verdict != SignerVerdict::Accepted) {
      logUpdater("[Updater] Signature check failed: " + signer.reason + "; update stopped");
      state.fail(signerToastText(signer));
      return;
    }
  }

  const UpdaterLaunch launch =
      planUpdaterLaunch(config.tempDir, download.path, currentExe, config.processId(), config.systemDir);
  // A signal left by an earlier, abandoned hand-over would read as this script's start (and make
  // the script give up): without a clean slate there is no hand-over.
  (void)platform::removeEmptyFolder(launch.signalPath);
  if (platform::fileKind(launch.signalPath) != platform::FileKind::Missing) {
    logUpdater("[Updater] Cannot clear the updater's start signal " + launch.signalPath + "; update stopped");
    state.fail(kScriptDidNotStartToast);
    return;
  }
  if (auto err = platform::writeFile(launch.scriptPath, launch.scriptText, 0755)) {
    logUpdater("[Updater] Failed to write updater batch: " + *err);
    return;
  }

  logUpdater("[Updater] Launching updater batch script and terminating for clean file replacement...");
  // Ending the process without a script running would leave the user with no program at all.
  if (!config.startScript(launch)) {
    logUpdater("[Updater] Failed to start updater script: " + launch.program);
    return;
  }
  if (!awaitScriptStart(launch.signalPath, config, timings)) {
    logUpdater(util::format("[Updater] The updater script did not start within %lld ms; the program keeps running",
                            static_cast<long long>(timings.scriptStartLimit.count())));
    state.fail(kScriptDidNotStartToast);
    return;
  }
  handedOver = true;
  state.setPhase(InstallPhase::Restarting);
  config.sleep(timings.exitDelay);
  config.exitProcess(0);
}

void startInstallTask(std::shared_ptr<UpdateState> state, std::shared_ptr<const InstallerConfig> config,
                      UpdateTimings timings) {
  try {
    std::thread([state, config, timings] {
      config->sleep(timings.installDelay);
      applySelfUpdate(kDownloadPath, *state, *config, timings);
    }).detach();
  } catch (const std::system_error& e) {
    // No thread to be had: this install does not happen; the toast says so and a restart retries.
    logUpdater(std::string("[Updater] Could not start the install task: ") + e.what());
    state->fail(kInstallTaskToast);
  }
}

void cleanupOldBinary(const std::string& tempDir, const std::string& currentExe) {
  for (const char* name : {kNewExeName, kBatchName, kShellScriptName}) {
    (void)platform::removeFile(platform::joinPath(tempDir, name));
  }
  (void)platform::removeEmptyFolder(platform::joinPath(tempDir, kStartSignalName));
  if (currentExe.empty()) return;
  for (const char* suffix : {kStagedSuffix, kReplacedSuffix}) (void)platform::removeFile(currentExe + suffix);
}

}  // namespace update
