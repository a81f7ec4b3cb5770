/*
 * Keeps previews in memory under random "PV-" ids; one mutex guards the map and the
 * insertion-order list that drops the oldest beyond 100.
 */
#include "devcloud/packing/packing_previews.h"

#include "devcloud/auth/passwords.h"

namespace devcloud {

namespace {
constexpr std::size_t kKept = 100;
}

std::string PackingPreviews::put(PackingPreview preview) {
  std::string id = "PV-" + randomHex(12);
  std::lock_guard lock(mu_);
  previews_[id] = std::move(preview);
  order_.push_back(id);
  // The 101st put evicts the earliest id, and a get for that id then returns nullopt.
  if (order_.size() > kKept) {
    previews_.erase(order_.front());
    order_.erase(order_.begin());
  }
  return id;
}

std::optional<PackingPreview> PackingPreviews::get(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = previews_.find(id);
  if (it == previews_.end()) return std::nullopt;
  return it->second;
}

}  // namespace devcloud
