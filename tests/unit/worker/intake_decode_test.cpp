// Reading the cloud's account list answer.
#include "worker/intake_client.h"

#include <array>

#include <gtest/gtest.h>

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
      Case{"plain text", "Internal Server Error", -1, "invalid character 'I' looking for beginning of value"},
      Case{"empty body", "", -1, "unexpected end of JSON input"},
      Case{"amount as text", R"({"malls":[{"m_name":"a"},{"m_gamount":"1000"}]})", -1,
           "json: cannot unmarshal string into field Mall.m_gamount of type int64"},
      Case{"malls as object", R"({"malls":{"m_name":"a"}})", -1,
           "json: cannot unmarshal object into field MallListResponse.malls of type []Mall"},
      Case{"account as text", R"({"malls":["a"]})", -1, "json: cannot unmarshal string into value of type Mall"},
      Case{"list instead of object", R"([{"m_name":"a"}])", -1,
           "json: cannot unmarshal array into value of type MallListResponse"},
  };
  for (const auto& c : cases) {
    const auto got = worker::decodeMallList(c.body);
    if (c.accounts < 0) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(*got.error, c.error) << c.name;
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << *got.error;
      EXPECT_EQ(static_cast<int>(got.value.size()), c.accounts) << c.name;
    }
  }
  const auto two = worker::decodeMallList(R"({"malls":[{"m_name":"a"},{"m_name":"b","m_gamount":5}]})");
  EXPECT_EQ(two.value[1].mName, "b");
  EXPECT_EQ(two.value[1].mgAmount, 5);
}
