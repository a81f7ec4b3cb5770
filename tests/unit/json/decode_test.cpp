// Strict typed JSON reading: syntax errors that quote nothing stored, type rules, lists.
#include "json/decode.h"

#include <array>
#include <optional>

#include <gtest/gtest.h>

namespace {

struct Record {
  std::string name;
  std::int64_t count = 0;
  double price = 0;
  bool flag = false;
};

// Parses with trailing text allowed, then reads all four members through one ObjectReader named
// Record, the name the error texts quote. The reader keeps only the first failure, which is copied
// to error once at the end. A parse failure returns early with parseDocument's own message already
// in error.
bool readRecord(std::string_view text, Record& out, std::string* error) {
  json::Sorted doc;
  if (!json::parseDocument(text, json::Trailing::Allowed, &doc, error)) return false;
  json::ObjectReader r(doc, "Record");
  r.text("name", out.name);
  r.integer("count", out.count);
  r.number("price", out.price);
  r.boolean("flag", out.flag);
  if (!r.ok()) *error = r.error();
  return r.ok();
}

}  // namespace

// Failing cases pin the exact message. Those cut short in or after hunter2 also check that the
// secret never appears: messages give only a byte position, the first character, or the hex value
// of a control byte.
TEST(JsonDecode, parseDocumentErrorsNameNoStoredText) {
  struct Case {
    const char* name;
    std::string_view text;
    json::Trailing trailing;
    const char* error;  // nullptr: parses
  };
  // With Trailing::Allowed nothing after the first complete value is examined, so even a second
  // object passes. Blank text counts as ending too early rather than as a bad first character.
  const std::array cases{
      Case{"object", R"({"a":1})", json::Trailing::Rejected, nullptr},
      Case{"trailing text allowed", "{\"a\":1} tail", json::Trailing::Allowed, nullptr},
      Case{"second value allowed", "{} {}", json::Trailing::Allowed, nullptr},
      Case{"trailing text rejected", "{\"a\":1} tail", json::Trailing::Rejected, "invalid JSON at byte 9"},
      Case{"empty", "", json::Trailing::Allowed, "the JSON text ends too early"},
      Case{"blank", "  \n", json::Trailing::Allowed, "the JSON text ends too early"},
      Case{"plain text", "Unauthorized", json::Trailing::Allowed, "a JSON value cannot begin with 'U'"},
      Case{"leading blank", "  <html>", json::Trailing::Allowed, "a JSON value cannot begin with '<'"},
      Case{"control byte", "\x01", json::Trailing::Allowed, "a JSON value cannot begin with byte 0x01"},
      Case{"cut short inside a secret", R"({"mpwd":"hunter2)", json::Trailing::Allowed, "the JSON text ends too early"},
      Case{"broken after a secret", R"({"mpwd":"hunter2" x})", json::Trailing::Allowed, "invalid JSON at byte 18"},
  };
  for (const auto& c : cases) {
    json::Sorted doc;
    std::string error;
    const bool ok = json::parseDocument(c.text, c.trailing, &doc, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
      EXPECT_EQ(error.find("hunter2"), std::string::npos) << c.name;
    }
  }
}

TEST(JsonDecode, typedMembersFollowTheStrictRules) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<Record> expected;  // nullopt: the document fails
    const char* error = "";
  };
  // Whole numbers must be JSON integers: 5.0 and 5e0 are refused although their values are whole.
  // 9223372036854775808, one past the int64 maximum, is refused as a plain number rather than
  // wrapped. Strings are never coerced to other types, and null, whether for a member or for the
  // whole document, leaves the Record's defaults.
  const std::vector<Case> cases{
      {"all members", R"({"name":"a&b","count":-3,"price":19900,"flag":true})", Record{"a&b", -3, 19900, true}},
      {"unknown members ignored", R"({"other":[1,{"x":2}],"count":7})", Record{"", 7, 0, false}},
      {"null members keep the zero value", R"({"name":null,"count":null,"price":null,"flag":null})", Record{}},
      {"whole document null", "null", Record{}},
      {"fractional price", R"({"price":0.5})", Record{"", 0, 0.5, false}},
      {"largest integer", R"({"count":9223372036854775807})", Record{"", INT64_MAX, 0, false}},
      {"smallest integer", R"({"count":-9223372036854775808})", Record{"", INT64_MIN, 0, false}},
      {"integer with fraction", R"({"count":5.5})", std::nullopt, "JSON: Record.count is a number, not a whole number"},
      {"integer written with .0", R"({"count":5.0})", std::nullopt,
       "JSON: Record.count is a number, not a whole number"},
      {"integer with exponent", R"({"count":5e0})", std::nullopt, "JSON: Record.count is a number, not a whole number"},
      {"integer beyond 64 bits", R"({"count":9223372036854775808})", std::nullopt,
       "JSON: Record.count is a number, not a whole number"},
      {"integer as text", R"({"count":"5"})", std::nullopt, "JSON: Record.count is a string, not a whole number"},
      {"text as number", R"({"name":5})", std::nullopt, "JSON: Record.name is a number, not a string"},
      {"text as object", R"({"name":{"secret":"x"}})", std::nullopt, "JSON: Record.name is an object, not a string"},
      {"bool as text", R"({"flag":"true"})", std::nullopt, "JSON: Record.flag is a string, not a boolean"},
      {"number as bool", R"({"price":true})", std::nullopt, "JSON: Record.price is a boolean, not a number"},
      {"array document", "[1]", std::nullopt, "JSON: Record is an array, not an object"},
      {"text document", R"("x")", std::nullopt, "JSON: Record is a string, not an object"},
  };
  for (const auto& c : cases) {
    Record got;
    std::string error;
    const bool ok = readRecord(c.text, got, &error);
    // ASSERT ends the whole test on a mismatch, so the field checks below never dereference a
    // nullopt. The printed error shows why an unexpected failure happened.
    ASSERT_EQ(ok, c.expected.has_value()) << c.name << ": " << error;
    if (!ok) {
      EXPECT_EQ(error, c.error) << c.name;
      continue;
    }
    EXPECT_EQ(got.name, c.expected->name) << c.name;
    EXPECT_EQ(got.count, c.expected->count) << c.name;
    EXPECT_EQ(got.price, c.expected->price) << c.name;
    EXPECT_EQ(got.flag, c.expected->flag) << c.name;
  }
}

TEST(JsonDecode, listElementsAndTheFirstErrorWins) {
  auto read = [](const char* text, std::vector<std::int64_t>& out, std::string* error) {
    json::Sorted doc;
    if (!json::parseDocument(text, json::Trailing::Rejected, &doc, error)) return false;
    json::ObjectReader r(doc, "Doc");
    // The callback gets each element and the slot to fill. Returning false with e set makes that
    // text the reader's error. A null element returns true without writing v, and the expected {1,
    // 0, 3} below shows the slot starts at zero.
    r.list("items", "whole numbers", out, [](const json::Sorted& item, std::int64_t& v, std::string* e) {
      if (item.is_null()) return true;
      if (!item.is_number_integer()) {
        *e = "bad element";
        return false;
      }
      v = item.get<std::int64_t>();
      return true;
    });
    std::int64_t later = 0;
    r.integer("later", later);  // a read after a failure does nothing and keeps the first error
    if (!r.ok()) *error = r.error();
    return r.ok();
  };
  std::vector<std::int64_t> items;
  std::string error;
  ASSERT_TRUE(read(R"({"items":[1,null,3]})", items, &error)) << error;
  EXPECT_EQ(items, (std::vector<std::int64_t>{1, 0, 3}));

  items = {9};
  // A null list is not a failure: it empties the output, here dropping the earlier 9.
  ASSERT_TRUE(read(R"({"items":null})", items, &error));
  EXPECT_TRUE(items.empty());

  // "later":"y" would also fail, but the callback's "bad element" came first and is the error
  // reported.
  EXPECT_FALSE(read(R"({"items":[1,"x"],"later":"y"})", items, &error));
  EXPECT_EQ(error, "bad element");
  // When an object stands where a list is wanted, the message uses the element words given as
  // list's second argument.
  EXPECT_FALSE(read(R"({"items":{}})", items, &error));
  EXPECT_EQ(error, "JSON: Doc.items is an object, not an array of whole numbers");
}
