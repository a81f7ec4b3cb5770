// What the update checker, the installer and the updater routes share: the announced digest and
// `isUpdating` under `updateMu`, plus what the status route reports about a running install.
#pragma once

#include <mutex>
#include <string>

namespace update {

enum class InstallPhase { Idle, Downloading, Verifying, Restarting, Failed };

struct UpdateSnapshot {
  bool checked = false;          // a check got a readable success answer since start
  bool announced = false;        // a newer version has been announced since start
  std::string latestVersion;     // its version text
  bool updating = false;         // isUpdating
  InstallPhase phase = InstallPhase::Idle;
  long long receivedBytes = 0;   // of the download
  long long expectedBytes = -1;  // -1 while unknown
  std::string error;             // why the install stopped, for the update toast; "" when not told
};

class UpdateState {
 public:
  // The checker found a newer version: keep its digest for the installer.
  void announce(const std::string& version, const std::string& digest);
  // A check got a readable success answer: "no update" from now on is a finding, not a guess.
  void markChecked();
  // "" when nothing has been announced.
  [[nodiscard]] std::string announcedDigest() const;

  // Sets isUpdating; false when it was already set (one install per process).
  [[nodiscard]] bool beginUpdate();

  void setPhase(InstallPhase phase);
  // The install stopped for a reason the user can act on: phase Failed and the toast's text.
  void fail(const std::string& message);
  void setProgress(long long received, long long expected);

  [[nodiscard]] UpdateSnapshot snapshot() const;

 private:
  mutable std::mutex updateMu;
  bool isUpdating = false;
  bool checked_ = false;
  bool announced_ = false;
  std::string announcedVersion_;
  std::string announcedDigest_;
  InstallPhase phase_ = InstallPhase::Idle;
  long long received_ = 0;
  long long expected_ = -1;
  std::string error_;
};

[[nodiscard]] const char* phaseName(InstallPhase phase);

}  // namespace update
