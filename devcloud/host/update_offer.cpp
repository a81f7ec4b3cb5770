/*
 * Holds the one update on offer and a capped log of update-check requests behind a single mutex,
 * so handlers on different threads replace or read them whole. Readers get copies by value, never
 * references into the guarded state. compareVersions orders dotted version strings by the number
 * in each part.
 */
#include "devcloud/host/update_offer.h"

#include <algorithm>
#include <cstdlib>

namespace devcloud {

void UpdateOffer::announce(UpdateAnnouncement a) {
  std::lock_guard lock(mu_);
  if (a.version.empty()) {
    offer_.reset();
  } else {
    offer_ = std::move(a);
  }
}

std::optional<UpdateAnnouncement> UpdateOffer::current() const {
  std::lock_guard lock(mu_);
  return offer_;
}

void UpdateOffer::recordCheck(nlohmann::json request) {
  std::lock_guard lock(mu_);
  // A host checks once a minute; a long-running cloud keeps only the recent ones.
  if (checks_.size() >= 500) checks_.erase(checks_.begin());
  checks_.push_back(std::move(request));
}

std::vector<nlohmann::json> UpdateOffer::checks() const {
  std::lock_guard lock(mu_);
  return checks_;
}

int compareVersions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    std::vector<long> out;
    std::size_t start = 0;
    for (;;) {
      const auto dot = v.find('.', start);
      // The last part has no dot, and npos minus start makes substr take the rest of the string.
      // strtol reads a non-numeric part as 0, so "2.x" reads as 2.0.
      out.push_back(std::strtol(v.substr(start, dot - start).c_str(), nullptr, 10));
      if (dot == std::string::npos) return out;
      start = dot + 1;
    }
  };
  auto x = parts(a), y = parts(b);
  const auto n = std::max(x.size(), y.size());
  // Padding with zeros makes "1.2" equal "1.2.0". The vector comparison then goes part by part, so
  // "2.10.0" > "2.2.0" because 10 > 2.
  x.resize(n, 0);
  y.resize(n, 0);
  if (x == y) return 0;
  return x < y ? -1 : 1;
}

}  // namespace devcloud
