/*
 * Keeps planted faults under one mutex; take returns the first fault whose path and method match.
 */
#include "devcloud/server/faults.h"

namespace devcloud {

void FaultTable::add(Fault f) {
  std::lock_guard lock(mu_);
  faults_.push_back(std::move(f));
}

void FaultTable::clear() {
  std::lock_guard lock(mu_);
  faults_.clear();
}

std::optional<Fault> FaultTable::take(const std::string& method, const std::string& path) {
  std::lock_guard lock(mu_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->path != path || (!it->method.empty() && it->method != method)) continue;
    Fault hit = *it;
    // The hit is copied first. A fault with times 0 never expires, while times 2 removes the fault
    // on its second hit.
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return hit;
  }
  return std::nullopt;
}

}  // namespace devcloud
