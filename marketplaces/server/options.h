// Command line of brimvault-marketplaces (a developer tool).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marketplaces {

struct Options {
  std::uint16_t port = 18620;
  std::string dbPath;  // "" = the default file; ":memory:" for a throw-away database
  bool reset = false;
  bool quiet = false;
  bool help = false;
  bool printAccounts = false;
  int accounts = 1;            // live accounts per marketplace
  int ordersPerAccount = 120;  // several pages of every list call
  int latencyMs = 0;
  int newOrderEvery = 0;       // seconds; 0 = no orders arrive by themselves
  std::optional<std::uint64_t> seed;
};

[[nodiscard]] std::optional<Options> parseOptions(int argc, const char* const* argv, std::string* error);
[[nodiscard]] std::string usageText();
// $TMPDIR/brimvault-marketplaces.db
[[nodiscard]] std::string defaultDbPath();

}  // namespace marketplaces
