// Reading the cloud's account list answer.
#include "worker/intake_client.h"

#include <array>

#include <gtest/gtest.h>

// A missing or null malls member decodes to an empty list rather than a failure, so a JSON error
// body such as a 401 answer gives zero accounts. A null entry becomes an empty record, and text
// after the document is ignored. Each failure message names the path of the type that did not
// match.
TEST(MallListAnswer, decodingCases) {
  struct Case {
    const char* name;
    const char* body;
    int accounts;        // -1: fails
    const char* error;
  };
  constexpr std::array cases{
      Case{"two accounts", R"({"malls":[{"m_name":"a"},{"m_name":"b","m_gamount":5}],"total":2})", 2, ""},
      Case{"no malls member (401 body)", R"({"error":"unauthorized"})", 0, ""},
      Case{"malls null", R"({"malls":null})", 0, ""},
      Case{"null account is an empty record", R"({"malls":[null]})", 1, ""},
      Case{"text after the document", "{\"malls\":[]}\ngarbage", 0, ""},
      Case{"plain text", "Internal Server Error", -1, "a JSON value cannot begin with 'I'"},
      Case{"empty body", "", -1, "the JSON text ends too early"},
      Case{"amount as text", R"({"malls":[{"m_name":"a"},{"m_gamount":"1000"}]})", -1,
           "JSON: Mall.m_gamount is a string, not a whole number"},
      Case{"malls as object", R"({"malls":{"m_name":"a"}})", -1,
           "JSON: MallListResponse.malls is an object, not an array of Mall"},
      Case{"account as text", R"({"malls":["a"]})", -1, "JSON: Mall is a string, not an object"},
      Case{"list instead of object", R"([{"m_name":"a"}])", -1, "JSON: MallListResponse is an array, not an object"},
  };
  for (const auto& c : cases) {
    const auto got = worker::decodeMallList(c.body);
    if (c.accounts < 0) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(*got.error, c.error) << c.name;
    } else {
      // The streamed error is evaluated only when the assertion fails, so it is dereferenced only
      // on an unexpected failure.
      ASSERT_TRUE(got.ok()) << c.name << ": " << *got.error;
      EXPECT_EQ(static_cast<int>(got.value.size()), c.accounts) << c.name;
    }
  }
  // Checks that m_name and m_gamount land in mName and mgAmount; the total member plays no part in
  // the count.
  const auto two = worker::decodeMallList(R"({"malls":[{"m_name":"a"},{"m_name":"b","m_gamount":5}]})");
  EXPECT_EQ(two.value[1].mName, "b");
  EXPECT_EQ(two.value[1].mgAmount, 5);
}
