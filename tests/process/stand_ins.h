// The development set-up of the live-collection process tests: the cloud stand-in's and the
// marketplace stand-in's ports, the keys stored as `make run` stores them, and how a stand-in line
// shows up in the cloud.
#pragma once

#if defined(BRIMVAULT_DEVCLOUD_EXE) && defined(BRIMVAULT_MARKETPLACES_EXE)

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process_harness.h"

namespace testing_support {

inline constexpr unsigned short kCloudPort = 18600;
inline constexpr unsigned short kMarketsPort = 18620;

// The order number the collector hands over for a stand-in line: one per order line.
inline std::string cloudOrderId(const nlohmann::json& line) {
  const std::string marketplace = line["marketplace"];
  if (marketplace == "NAVER_SMARTSTORE") return line["line_id"];
  return line["order_id"].get<std::string>() + "-" + line["line_id"].get<std::string>();
}

// Lines waiting to be collected as new: paid, not yet confirmed, something left to ship.
inline bool newLine(const nlohmann::json& line) {
  static const std::set<std::string> fresh{"ACCEPT", "PAYED", "COMPLETE"};
  return fresh.count(line["status"].get<std::string>()) > 0 &&
         line["qty"].get<int>() - line["cancel_count"].get<int>() > 0;
}

// The script `make run` stores the stand-in's keys with; its output, or why it failed.
inline ::testing::AssertionResult storeKeys(const ScratchDir& dir, const std::string& marketsDb) {
  const std::string store = std::string("bash '") + BRIMVAULT_SOURCE_DIR + "/scripts/store-marketplace-keys.sh' '" +
                            BRIMVAULT_MARKETPLACES_EXE + "' --db '" + marketsDb + "' > '" + dir.file("store.out") +
                            "' 2>&1";
  const int status = std::system(store.c_str());
  const std::string out = readWholeFile(dir.file("store.out"));
  if (status != 0) return ::testing::AssertionFailure() << out;
  return ::testing::AssertionSuccess() << out;
}

}  // namespace testing_support

#endif  // BRIMVAULT_DEVCLOUD_EXE && BRIMVAULT_MARKETPLACES_EXE
