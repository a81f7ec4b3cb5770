// The self-update's install step: download the offered executable, check it against the announced
// digest, write the replacement script, start it and end the process; and the start-up clean-up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/client/http_client.h"
#include "update/update_checker.h"
#include "update/update_state.h"
#include "update/update_trust.h"
#include "update/updater_script.h"

namespace update {

// The download path on the cloud server.
inline constexpr const char* kDownloadPath = "/download/Brimvault.exe";

struct InstallerConfig {
  std::shared_ptr<net::HttpClient> http;
  std::string cloudBaseUrl;
  std::string tempDir;
  std::function<std::string()> executablePath;  // "" when the OS cannot tell
  std::function<long()> processId;
  std::string systemDir;  // Windows: the system folder that holds cmd.exe
  // Starts the script's program without waiting; false when it could not be started.
  std::function<bool(const UpdaterLaunch& launch)> startScript;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<void(int status)> exitProcess;  // ends the process at once, no clean-up

  // Update trust. A cloud that is not on this PC is downloaded from over https only.
  bool httpsRequired = false;
  // SHA-256 thumbprints of the certificates that may sign an update; empty: an unsigned build,
  // where the announced digest is the only check.
  std::vector<std::string> pinnedSigners;
  std::function<SignatureFacts(const std::string& path)> readSignature;
  // The install folder's checks, made before anything is downloaded.
  std::function<bool(const std::string& folder)> onNetworkDrive;
  std::optional<std::string> localAppData;  // LOCALAPPDATA, for where to install instead

  // The real operating system behind every member.
  static InstallerConfig system(std::shared_ptr<net::HttpClient> http, std::string cloudBaseUrl);
};

// Either ends the process (the script takes over) or returns after logging why it stopped.
// A relative `downloadUrl` (leading "/") is taken from the cloud base URL.
void applySelfUpdate(const std::string& downloadUrl, UpdateState& state, const InstallerConfig& config,
                     const UpdateTimings& timings);

// The background install task: waits `installDelay`, then applySelfUpdate(kDownloadPath).
void startInstallTask(std::shared_ptr<UpdateState> state, std::shared_ptr<const InstallerConfig> config,
                      UpdateTimings timings);

// Deletes what an earlier update may have left in the temporary folder and, when `currentExe` is
// given, the swapped-out copies beside the executable; missing files are passed over. The script's
// start signal goes too (a folder that an abandoned hand-over may leave behind).
void cleanupOldBinary(const std::string& tempDir, const std::string& currentExe = "");

}  // namespace update
