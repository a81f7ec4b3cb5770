// Columns copied into answers keep the JSON type each answer promises, and the members their order.
#include <gtest/gtest.h>

#include <memory>

#include "devcloud/server/columns.h"

namespace devcloud {
namespace {

// Seven columns share one list of names. The last value is empty, so it stands for a column with
// no value.
Row sampleRow() {
  auto names = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"name", "count", "price", "flag", "header", "body", "missing_header"});
  return Row(names, {Value("gid-1"), Value(std::int64_t{7}), Value(2.5), Value(std::int64_t{3}), Value("PROD"),
                     Value(R"({"b":1,"a":[true]})"), Value()});
}

// Encodes each column alone and compares the exact JSON. With no kind given, a column is text, so
// an empty value becomes "". A flag becomes false, nullable text becomes null, and text that is
// not JSON, read as JSON, becomes the discarded value.
TEST(DevCloudColumns, eachKindKeepsItsJsonType) {
  const Row row = sampleRow();
  struct Case {
    Column column;
    const char* encoded;  // the member as the answer carries it
  };
  const std::vector<Case> cases{
      {"name", R"({"name":"gid-1"})"},
      {{"count", As::Text}, R"({"count":"7"})"},
      {asInteger("count"), R"({"count":7})"},
      {asReal("price"), R"({"price":2.5})"},
      {asFlag("flag"), R"({"flag":true})"},
      {asFlag("missing_header"), R"({"missing_header":false})"},
      {asNullableText("header"), R"({"header":"PROD"})"},
      {asNullableText("missing_header"), R"({"missing_header":null})"},
      {"missing_header", R"({"missing_header":""})"},
      {asJson("body"), R"({"body":{"b":1,"a":[true]}})"},
      {asJson("name"), R"({"name":<discarded>})"},
  };
  for (const auto& c : cases) {
    json::Ordered out;
    copyColumns(out, row, {c.column});
    EXPECT_EQ(out.dump(), c.encoded) << c.column.name;
  }
}

// Members keep the order of the column list. A member that already existed stays in its first
// place and only its value changes.
TEST(DevCloudColumns, membersFollowTheListAndKeepTheirPlaceWhenSetAgain) {
  const Row row = sampleRow();
  json::Ordered out;
  out["flag"] = "set before";
  out["first"] = 1;
  copyColumns(out, row, {asInteger("count"), "name", asFlag("flag")});
  EXPECT_EQ(out.dump(), R"({"flag":true,"first":1,"count":7,"name":"gid-1"})");
  // An unknown column name throws DbError instead of being skipped.
  EXPECT_THROW(copyColumns(out, row, {"no_such_column"}), DbError);
}

}  // namespace
}  // namespace devcloud
