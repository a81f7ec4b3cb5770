// The mall account record read from JSON, and its errors that never quote a value.
#include "mall/mall.h"

#include <array>

#include <gtest/gtest.h>

#include "json/decode.h"

namespace {

// Trailing content after the document is rejected. The first failure, from parsing or from
// decoding, is written to error.
bool decode(const char* text, mall::Mall& out, std::string* error) {
  json::Sorted doc;
  if (!json::parseDocument(text, json::Trailing::Rejected, &doc, error)) return false;
  return mall::decodeMall(doc, out, error);
}

}  // namespace

// The unknown key at the end is ignored rather than failing the decode.
TEST(MallRecord, readsEveryMemberUnderItsKey) {
  mall::Mall m;
  std::string error;
  ASSERT_TRUE(decode(R"({"m_name":"쿠팡 본점","scm_name":"Coupang_본점","mid":"A00123","mpwd":"pw","mapikey":"key",
    "m_type":"OPEN","m_gamount":3,"m_state":"Y","m_ratio":12,"m_stock_type":1,"sync_status":"OK",
    "sync_method":"OPEN_API","error_reason":"없음","action_guide":"재인증","unknown":{"a":1}})",
                     m, &error))
      << error;
  EXPECT_EQ(m.mName, "쿠팡 본점");
  EXPECT_EQ(m.scmName, "Coupang_본점");
  EXPECT_EQ(m.mid, "A00123");
  EXPECT_EQ(m.mpwd, "pw");
  EXPECT_EQ(m.mapiKey, "key");
  EXPECT_EQ(m.mType, "OPEN");
  EXPECT_EQ(m.mgAmount, 3);
  EXPECT_EQ(m.mState, "Y");
  EXPECT_EQ(m.mRatio, 12);
  EXPECT_EQ(m.mStockType, 1);
  EXPECT_EQ(m.syncStatus, "OK");
  EXPECT_EQ(m.syncMethod, "OPEN_API");
  EXPECT_EQ(m.errorReason, "없음");
  EXPECT_EQ(m.actionGuide, "재인증");
}

// Each error names only the field and the two JSON types involved. A quoted number and a fraction
// are both rejected where a whole number is required.
TEST(MallRecord, wrongTypesFailWithoutQuotingTheValue) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  constexpr std::array cases{
      Case{"amount as text", R"({"m_gamount":"1000"})", "JSON: Mall.m_gamount is a string, not a whole number"},
      Case{"ratio with fraction", R"({"m_ratio":1.5})", "JSON: Mall.m_ratio is a number, not a whole number"},
      Case{"password as number", R"({"mpwd":123456})", "JSON: Mall.mpwd is a number, not a string"},
      Case{"key as object", R"({"mapikey":{"v":"sk-live-1"}})", "JSON: Mall.mapikey is an object, not a string"},
  };
  for (const auto& c : cases) {
    mall::Mall m;
    std::string error;
    EXPECT_FALSE(decode(c.text, m, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}
