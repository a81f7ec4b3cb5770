/*
 * Holds the self-update's shared state behind one mutex. The checker records an announced version
 * and digest. The installer claims the single install with beginUpdate and then reports phase,
 * progress or failure. The status route reads everything at once through snapshot.
 */
#include "update/update_state.h"

namespace update {

void UpdateState::announce(const std::string& version, const std::string& digest) {
  std::lock_guard lock(updateMu);
  announced_ = true;
  announcedVersion_ = version;
  announcedDigest_ = digest;
}

void UpdateState::markChecked() {
  std::lock_guard lock(updateMu);
  checked_ = true;
}

std::string UpdateState::announcedDigest() const {
  std::lock_guard lock(updateMu);
  return announcedDigest_;
}

bool UpdateState::beginUpdate() {
  std::lock_guard lock(updateMu);
  if (isUpdating) return false;
  isUpdating = true;
  phase_ = InstallPhase::Downloading;
  // Progress restarts at 0 with the size unknown (-1) until setProgress reports it.
  received_ = 0;
  expected_ = -1;
  return true;
}

void UpdateState::setPhase(InstallPhase phase) {
  std::lock_guard lock(updateMu);
  phase_ = phase;
}

void UpdateState::fail(const std::string& message) {
  std::lock_guard lock(updateMu);
  phase_ = InstallPhase::Failed;
  error_ = message;
}

void UpdateState::setProgress(long long received, long long expected) {
  std::lock_guard lock(updateMu);
  received_ = received;
  expected_ = expected;
}

UpdateSnapshot UpdateState::snapshot() const {
  std::lock_guard lock(updateMu);
  // The copy is taken under the lock, so every field of one snapshot comes from the same moment.
  return UpdateSnapshot{checked_, announced_, announcedVersion_, isUpdating, phase_, received_, expected_, error_};
}

const char* phaseName(InstallPhase phase) {
  switch (phase) {
    case InstallPhase::Idle: return "idle";
    case InstallPhase::Downloading: return "downloading";
    case InstallPhase::Verifying: return "verifying";
    case InstallPhase::Restarting: return "restarting";
    case InstallPhase::Failed: return "failed";
  }
  return "idle";
}

}  // namespace update
