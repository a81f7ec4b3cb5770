/*
 * Keeps mutable test state, each class behind its own mutex: planted faults matched per call, a
 * bounded log of received calls, and sliding one-second windows of call times per key.
 */
#include "marketplaces/server/control.h"

namespace marketplaces {

std::optional<FaultKind> faultKindOf(std::string_view name) {
  if (name == "status") return FaultKind::Status;
  if (name == "delay") return FaultKind::Delay;
  if (name == "drop") return FaultKind::Drop;
  if (name == "burst429") return FaultKind::Burst429;
  if (name == "expired") return FaultKind::Expired;
  if (name == "ip") return FaultKind::Ip;
  return std::nullopt;
}

void FaultTable::add(Fault f) {
  std::lock_guard lock(mu_);
  faults_.push_back(std::move(f));
}

void FaultTable::clear() {
  std::lock_guard lock(mu_);
  faults_.clear();
}

std::optional<Fault> FaultTable::take(std::string_view marketplace, std::string_view mName) {
  std::lock_guard lock(mu_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->marketplace != "*" && it->marketplace != marketplace) continue;
    if (!it->mName.empty() && it->mName != mName) continue;
    Fault hit = *it;
    // A count of 0 never runs out; with count 2, the first take returns a copy showing 2 and the
    // second erases the entry, so the fault applies to exactly count calls.
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    return hit;
  }
  return std::nullopt;
}

void ReceivedLog::add(Received r) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(r));
  // Past kKeep entries, the oldest call is dropped first.
  if (calls_.size() > kKeep) calls_.pop_front();
}

void ReceivedLog::clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

std::vector<Received> ReceivedLog::all() {
  std::lock_guard lock(mu_);
  return {calls_.begin(), calls_.end()};
}

bool RateLimiter::admit(const std::string& key, int perSecond, std::int64_t nowMs) {
  std::lock_guard lock(mu_);
  auto& times = calls_[key];
  while (!times.empty() && times.front() <= nowMs - 1000) times.pop_front();
  if (static_cast<int>(times.size()) >= perSecond) return false;
  times.push_back(nowMs);
  return true;
}

void RateLimiter::clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

}  // namespace marketplaces
