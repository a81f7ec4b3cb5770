// The JSON writer's exact bytes: sorted keys, escaped `<` `>` `&`, whole floats without ".0".
#include "json/encode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct TextCase {
  const char* name;
  std::string_view input;
  std::string_view expected;
};

TEST(JsonEncode, textEscapesControlsMarkupAndLineSeparators) {
  const std::array cases{
      TextCase{"plain ascii and slash", "a/b c", R"("a/b c")"},
      TextCase{"empty", "", R"("")"},
      TextCase{"quote and backslash", R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      TextCase{"line feed, return, tab", "a\nb\rc\td", R"("a\nb\rc\td")"},
      TextCase{"other control bytes in lowercase hex", "\x01\x08\x0c\x1b\x1f", R"("\u0001\u0008\u000c\u001b\u001f")"},
      TextCase{"nul byte", "a\0b"sv, R"("a\u0000b")"},
      TextCase{"delete kept raw", "a\x7f", "\"a\x7f\""},
      TextCase{"html characters", "<a href='x'>&amp;</a>", R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      TextCase{"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      TextCase{"neighbour of the separators kept raw", "\u2027\u202a", "\"\u2027\u202a\""},
      TextCase{"korean kept raw", "안녕하세요 상품", "\"안녕하세요 상품\""},
      TextCase{"four-byte character kept raw", "box \U0001F4E6", "\"box \U0001F4E6\""},
      TextCase{"real replacement character kept raw", "\uFFFD", "\"\uFFFD\""},
      TextCase{"lone high byte", "a\xffz", R"("a\ufffdz")"},
      TextCase{"lone continuation byte", "\x80", R"("\ufffd")"},
      TextCase{"truncated sequence before ascii", "\xe4\xb8" "a", R"("\ufffd\ufffda")"},
      TextCase{"truncated sequence at the end", "ok\xec\x95", R"("ok\ufffd\ufffd")"},
      TextCase{"overlong slash", "\xc0\xaf", R"("\ufffd\ufffd")"},
      TextCase{"overlong three-byte form", "\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},
      TextCase{"utf-16 surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      TextCase{"above U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      TextCase{"bad byte between good text", "가\xff나", "\"가\\ufffd나\""},
  };
  // The nul case uses the sv suffix so the string_view holds all three bytes instead of stopping
  // at the nul. The cut-off-before-ascii case splits its literal so 'a' is not absorbed into the
  // \xb8 escape.
  for (const auto& [name, input, expected] : cases) {
    EXPECT_EQ(json::quote(input), expected) << name;
    // Keys and values go through the same escaping.
    const std::string quoted(expected);
    EXPECT_EQ(json::encode(json::Ordered{{std::string(input), std::string(input)}}), "{" + quoted + ":" + quoted + "}")
        << name;
  }
}

struct FloatCase {
  const char* name;
  double input;
  std::string_view expected;
};

// formatFloat prints the shortest digits that read back as the same double, drops the fraction of
// a whole value and keeps the sign of -0. Fixed notation covers 1e-6 up to just below 1e21.
// Outside that range it writes a mantissa and an exponent with an explicit sign and no leading
// zero, so 1e-7 gives 1e-7. A large whole value is padded with zeros after its shortest digits:
// 123456789012345678901.0 gives 123456789012345680000.
TEST(JsonEncode, floatsShortestDigitsWholeWithoutPoint) {
  const std::array cases{
      FloatCase{"whole price", 19900.0, "19900"},
      FloatCase{"zero", 0.0, "0"},
      FloatCase{"negative zero", -0.0, "-0"},
      FloatCase{"negative whole", -3.0, "-3"},
      FloatCase{"tenth", 0.1, "0.1"},
      FloatCase{"sum that does not round", 0.1 + 0.2, "0.30000000000000004"},
      FloatCase{"fraction on a large number", 123456789.5, "123456789.5"},
      FloatCase{"negative fraction", -2.25, "-2.25"},
      FloatCase{"smallest fixed form", 1e-6, "0.000001"},
      FloatCase{"small fixed form with digits", 1.234e-5, "0.00001234"},
      FloatCase{"largest fixed form power", 1e20, "100000000000000000000"},
      FloatCase{"large whole padded with zeros, not exact binary digits", 123456789012345678901.0,
                "123456789012345680000"},
      FloatCase{"just below the exponent limit", 999999999999999900000.0, "999999999999999900000"},
      FloatCase{"exponent limit", 1e21, "1e+21"},
      FloatCase{"large with fraction digits", -1.5e300, "-1.5e+300"},
      FloatCase{"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      FloatCase{"one digit negative exponent loses its zero", 1e-7, "1e-7"},
      FloatCase{"mantissa with one digit exponent", 1.5e-7, "1.5e-7"},
      FloatCase{"two digit negative exponent", 1e-10, "1e-10"},
      FloatCase{"smallest subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
  };
  for (const auto& [name, input, expected] : cases) {
    EXPECT_EQ(json::formatFloat(input), expected) << name;
    // Encoding a Sorted that holds the double must give the same text as formatFloat.
    EXPECT_EQ(json::encode(json::Sorted(input)), expected) << name;
  }
}

// NaN and both infinities have no JSON form. formatFloat throws std::invalid_argument, and so does
// encode when such a value sits in an array next to a valid integer.
TEST(JsonEncode, refusesNanAndInfinity) {
  constexpr std::array values{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
  for (const double value : values) {
    EXPECT_THROW((void)json::formatFloat(value), std::invalid_argument) << value;
    EXPECT_THROW((void)json::encode(json::Ordered::array({1, value})), std::invalid_argument) << value;
  }
}

// Integers print every digit. A double could not hold the uint64 maximum exactly.
TEST(JsonEncode, integersAtTheirLimits) {
  EXPECT_EQ(json::encode(json::Sorted(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(json::encode(json::Sorted(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(json::encode(json::Ordered(0)), "0");
  EXPECT_EQ(json::encode(json::Ordered(-42)), "-42");
}

TEST(JsonEncode, objectMemberOrder) {
  json::Ordered ordered;
  json::Sorted sorted;
  // The keys include upper case, lower case, '_' and a two-byte non-ASCII key, so the two orders
  // below differ.
  for (const char* key : {"b", "a", "\xc3\xa9", "z", "B", "_"}) {
    ordered[key] = 1;
    sorted[key] = 1;
  }
  // Records keep the order they were built in.
  EXPECT_EQ(json::encode(ordered), "{\"b\":1,\"a\":1,\"\xc3\xa9\":1,\"z\":1,\"B\":1,\"_\":1}");
  // Map-built objects go by unsigned byte value: upper case, then '_', then lower case, then
  // non-ASCII (a signed-char comparison would put the 0xc3 lead byte first).
  EXPECT_EQ(json::encode(sorted), "{\"B\":1,\"_\":1,\"a\":1,\"b\":1,\"z\":1,\"\xc3\xa9\":1}");
}

// Output has no whitespace at any depth. A whole double inside an array member prints as 19900,
// and '<' in a nested value is escaped as at the top. Nested Ordered objects keep their own build
// order, z before a.
TEST(JsonEncode, nestedValuesCompact) {
  json::Ordered record;
  record["status"] = "ok";
  record["count"] = 2;
  record["items"] = json::Ordered::array({json::Ordered{{"name", "a<b"}, {"price", 19900.0}}, nullptr, true, false});
  record["empty"] = json::Ordered::object();
  record["none"] = json::Ordered::array();
  record["inner"] = json::Ordered{{"z", 1}, {"a", json::Ordered{{"y", 0.5}, {"x", -1}}}};
  EXPECT_EQ(json::encode(record),
            R"({"status":"ok","count":2,"items":[{"name":"a\u003cb","price":19900},null,true,false],)"
            R"("empty":{},"none":[],"inner":{"z":1,"a":{"y":0.5,"x":-1}}})");

  // Sorting applies at every level, including objects inside arrays.
  const json::Sorted map = {{"z", json::Sorted::array({json::Sorted{{"b", 1}, {"a", 2}}})}, {"a", nullptr}};
  EXPECT_EQ(json::encode(map), R"({"a":null,"z":[{"a":2,"b":1}]})");
}

}  // namespace
