// Rules the stand-in applies exactly as the page's screens do: the warehouse a product ships from and
// the marketplaces' byte count of an option name. Both are checked against the tables of cases that
// the page's node tests read, so neither copy can drift from the other.
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "devcloud/products/mall_names.h"
#include "devcloud/products/warehouse_rules.h"

#ifndef BRIMVAULT_CASES_DIR
#error "BRIMVAULT_CASES_DIR names tests/fixtures/cases; devcloud/CMakeLists.txt sets it for this file"
#endif

namespace devcloud_test {
namespace {

using nlohmann::json;

// The list in tests/fixtures/cases/<name>; a file that is missing, unreadable or empty fails the test
// rather than passing with no case run.
json caseTable(const std::string& name) {
  const std::string path = std::string(BRIMVAULT_CASES_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  json cases = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!cases.is_array() || cases.empty()) {
    ADD_FAILURE() << "no table of cases in " << path;
    return json::array();
  }
  return cases;
}

// A field the page may leave out (null in the table) reaches the stand-in as an empty column.
std::string textOrEmpty(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

TEST(DevCloudWarehouseRules, inferWarehouseAgreesWithThePageCases) {
  for (const json& c : caseTable("warehouse_inference.json")) {
    EXPECT_EQ(devcloud::inferWarehouse(textOrEmpty(c["gid"]), textOrEmpty(c["model"]), textOrEmpty(c["brand"])),
              c["expected"].get<std::string>())
        << c["name"].get<std::string>();
  }
}

TEST(DevCloudOptionByteLength, optionByteLengthAgreesWithThePageCases) {
  for (const json& c : caseTable("option_byte_length.json")) {
    EXPECT_EQ(devcloud::optionByteLength(c["input"].get<std::string>()), c["expected"].get<int>())
        << c["name"].get<std::string>();
  }
}

}  // namespace
}  // namespace devcloud_test
