// Command line of brimvault-devcloud (a developer tool; the product itself takes no options).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace devcloud {

struct Options {
  std::uint16_t port = 18600;
  std::string dbPath;  // "" = the default file; ":memory:" for a throw-away database
  bool reset = false;
  bool testControl = false;
  bool quiet = false;
  bool help = false;
  // Initial passwords of the seeded accounts; options win over the environment variables.
  std::string adminPassword;
  std::string staffPassword;
  // An update to offer from the start: a version and the file to serve as the download.
  std::string updateVersion;
  std::string updateFile;
  // Extra orders to add for benchmarks (spread over 60 days); 0 adds none.
  int seedOrders = 0;
  // Records full of markup, quotes, right-to-left marks and very long texts, to check the screens.
  bool seedHostile = false;
};

inline constexpr const char* kAdminPasswordEnv = "BRIMVAULT_DEVCLOUD_ADMIN_PASSWORD";
inline constexpr const char* kStaffPasswordEnv = "BRIMVAULT_DEVCLOUD_STAFF_PASSWORD";

// Reads argv (and the two password variables); nullopt and the reason for a bad command line.
[[nodiscard]] std::optional<Options> parseOptions(int argc, const char* const* argv, std::string* error);

[[nodiscard]] std::string usageText();

// <app data>/brimvault-devcloud/devcloud.sqlite
[[nodiscard]] std::string defaultDbPath();

}  // namespace devcloud
