#include "update/installer.h"

#include <cstdlib>
#include <thread>

#include "platform/file_ops.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "update/sha256.h"
#include "update/updater_script.h"
#include "util/logger.h"
#include "util/strings.h"

namespace update {

namespace {

void logUpdater(const std::string& line) { util::logLine(line + "\n"); }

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
      return platform::startDetachedCommandLine(launch.program, launch.commandLine, launch.environment);
    }
    return platform::startDetached(launch.program, launch.args);
  };
  c.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  c.exitProcess = [](int status) { std::_Exit(status); };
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

  const UpdaterLaunch launch =
      planUpdaterLaunch(config.tempDir, download.path, currentExe, config.processId(), config.systemDir);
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
  handedOver = true;
  state.setPhase(InstallPhase::Restarting);
  config.sleep(timings.exitDelay);
  config.exitProcess(0);
}

void startInstallTask(std::shared_ptr<UpdateState> state, std::shared_ptr<const InstallerConfig> config,
                      UpdateTimings timings) {
  std::thread([state = std::move(state), config = std::move(config), timings] {
    config->sleep(timings.installDelay);
    applySelfUpdate(kDownloadPath, *state, *config, timings);
  }).detach();
}

void cleanupOldBinary(const std::string& tempDir, const std::string& currentExe) {
  for (const char* name : {kNewExeName, kBatchName, kShellScriptName}) {
    (void)platform::removeFile(platform::joinPath(tempDir, name));
  }
  if (currentExe.empty()) return;
  for (const char* suffix : {kStagedSuffix, kReplacedSuffix}) (void)platform::removeFile(currentExe + suffix);
}

}  // namespace update
