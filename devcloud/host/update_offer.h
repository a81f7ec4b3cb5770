// The update on offer: what the update check announces and the download serves. Empty until a
// developer starts the cloud with a file to offer or a test announces one.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace devcloud {

struct UpdateAnnouncement {
  std::string version;
  std::string file;    // the executable's bytes
  std::string sha256;  // announced digest; normally the file's, a test may announce a wrong one
  bool mandatory = false;
  std::string changelog;
};

class UpdateOffer {
 public:
  // An empty version withdraws the offer.
  void announce(UpdateAnnouncement a);
  [[nodiscard]] std::optional<UpdateAnnouncement> current() const;

  // The check requests as they came, for the test-control read-back.
  void recordCheck(nlohmann::json request);
  [[nodiscard]] std::vector<nlohmann::json> checks() const;

 private:
  mutable std::mutex mu_;
  std::optional<UpdateAnnouncement> offer_;
  std::vector<nlohmann::json> checks_;
};

// Dotted version order by number ("2.10.0" > "2.2.0"); missing parts count as 0.
[[nodiscard]] int compareVersions(const std::string& a, const std::string& b);

}  // namespace devcloud
