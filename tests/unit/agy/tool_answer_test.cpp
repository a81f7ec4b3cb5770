/*
 * Tests readAnalyzeOutput, which turns the tool's printed text into a column mapping or an error
 * string, and extractMappingText, which cuts the mapping text out of the tool's reply. Output is
 * read in two layers. The first is an outer JSON object with status and response members. The
 * second is the response text: a code fence is dropped, and the span from the first "{" to the
 * last "}" is parsed as the mapping. Each error string starts with a prefix that tells which layer
 * failed.
 */
#include "agy/tool_answer.h"

#include <gtest/gtest.h>

namespace {

// A tool answer whose "response" is `reply` (given as the JSON text of a string member).
std::string answer(const std::string& replyJson, const char* status = "SUCCESS") {
  // replyJson must already be JSON text, normally a quoted string; status defaults to the only
  // value the reader accepts.
  return std::string(R"({"status":")") + status + R"(","response":)" + replyJson + "}";
}

// Every member differs from its default (brand_col is -1), and members come in serialized order,
// so the round-trip test can compare bytes.
const char* kFullMapping =
    R"({"header_row_index":2,"style_col":0,"sku_col":1,"name_col":3,"brand_col":-1,"color_col":4,"size_col":5,)"
    R"("qty_col":6,"tag_price_col":7,"cost_price_col":8,"supply_rate_col":9,"pallet_col":10,"box_col":11,)"
    R"("restrict_col":12,"combined_sku_in_style":true,"format_title":"신상 패킹"})";

}  // namespace

TEST(AgyAnswer, readsTheMappingOrNamesTheFailure) {
  struct Case {
    const char* name;
    std::string output;
    std::string error;  // "" when a mapping is expected
    std::int64_t headerRow = 0;
    std::int64_t boxCol = 0;
  };
  // headerRow and boxCol stay 0 in error cases and are not checked there. Missing or null integer
  // members keep 0, and unknown members are ignored. White space around the outer answer is
  // allowed, but text after it is not. status must equal "SUCCESS" in that letter case, and a
  // blank response, even one of U+3000 and U+00A0 only, fails like a bad status. Integers must be
  // whole numbers, so 1.5, 1e2 and "3" fail, and 1 is no boolean.
  const std::vector<Case> cases{
      {"plain object", answer(nlohmann::json(kFullMapping).dump()), "", 2, 11},
      {"fenced with json", answer(R"("  ```json\n{\"header_row_index\":3,\"box_col\":-1}\n```  ")"), "", 3, -1},
      {"fenced without language", answer(R"("```\n{\"header_row_index\":4}\n```")"), "", 4, 0},
      {"prose around the object", answer(R"("Here you go: {\"header_row_index\":1} hope it helps")"), "", 1, 0},
      {"inner braces kept", answer(R"("x {\"format_title\":\"{a}\",\"header_row_index\":5} y")"), "", 5, 0},
      {"missing box_col stays 0, not -1", answer(R"("{\"header_row_index\":1,\"style_col\":-1}")"), "", 1, 0},
      {"unknown and null members ignored", answer(R"("{\"header_row_index\":null,\"extra\":[1,{}]}")"), "", 0, 0},
      {"white space around the tool answer", "\n  " + answer(R"("{}")") + " \r\n", "", 0, 0},
      {"output not JSON", "Error: not logged in\n", "agy JSON 응답 파싱 실패: "},
      {"empty output", "", "agy JSON 응답 파싱 실패: the JSON text ends too early"},
      {"text after the answer", answer(R"("{}")") + " {}", "agy JSON 응답 파싱 실패: "},
      {"answer is an array", "[]", "agy JSON 응답 파싱 실패: JSON: the tool's answer is an array, not an object"},
      {"status member not text", R"({"status":1,"response":"{}"})",
       "agy JSON 응답 파싱 실패: JSON: status is a number, not a string"},
      {"status not SUCCESS", R"({"status":"ERROR","response":"{}","error":"quota exceeded"})",
       "agy 분석 미완료: quota exceeded"},
      {"status letter case counts", R"({"status":"success","response":"{}"})", "agy 분석 미완료: "},
      {"blank response", R"({"status":"SUCCESS","response":" \n\t "})", "agy 분석 미완료: "},
      {"response of ideographic spaces is blank", R"({"status":"SUCCESS","response":"\u3000\u00a0"})",
       "agy 분석 미완료: "},
      {"null answer", "null", "agy 분석 미완료: "},
      {"reply without braces", answer(R"("I cannot tell")"), "컬럼 매핑 JSON 추출 실패: "},
      {"reply that is a bare number", answer(R"("42")"),
       "컬럼 매핑 JSON 추출 실패: JSON: the column mapping is a number, not an object"},
      {"fraction for an integer member", answer(R"("{\"qty_col\":1.5}")"),
       "컬럼 매핑 JSON 추출 실패: JSON: qty_col is the number 1.5, not a whole number"},
      {"exponent for an integer member", answer(R"("{\"qty_col\":1e2}")"),
       "컬럼 매핑 JSON 추출 실패: JSON: qty_col is the number "},
      {"text for an integer member", answer(R"("{\"qty_col\":\"3\"}")"),
       "컬럼 매핑 JSON 추출 실패: JSON: qty_col is a string, not a whole number"},
      {"number for the boolean", answer(R"("{\"combined_sku_in_style\":1}")"),
       "컬럼 매핑 JSON 추출 실패: JSON: combined_sku_in_style is the number 1, not a boolean"},
      {"broken object", answer(R"("{\"qty_col\":}")"), "컬럼 매핑 JSON 추출 실패: "},
  };
  for (const auto& c : cases) {
    auto result = agy::readAnalyzeOutput(c.output);
    if (c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<agy::LocalPackingColumnMapping>(result))
          << c.name << ": " << std::get<std::string>(result);
      const auto& m = std::get<agy::LocalPackingColumnMapping>(result);
      EXPECT_EQ(m.headerRowIndex, c.headerRow) << c.name;
      EXPECT_EQ(m.boxCol, c.boxCol) << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
      // A message that ends in ": " only fixes the prefix: the reader's own wording follows it.
      const std::string& err = std::get<std::string>(result);
      // The status-failure prefix is also the full message when the tool gave no error text, so it
      // is compared whole; the other prefixes only require some reader wording after them.
      if (c.error.back() == ' ' && c.error != "agy 분석 미완료: ") {
        EXPECT_EQ(err.substr(0, c.error.size()), c.error) << c.name;
        EXPECT_GT(err.size(), c.error.size()) << c.name;
      } else {
        EXPECT_EQ(err, c.error) << c.name;
      }
    }
  }
}

TEST(AgyAnswer, mappingIsWrittenInFieldOrder) {
  auto result = agy::readAnalyzeOutput(answer(nlohmann::json(kFullMapping).dump()));
  ASSERT_TRUE(std::holds_alternative<agy::LocalPackingColumnMapping>(result));
  // encode(toJson(...)) giving back kFullMapping byte for byte shows that every member is read and
  // written, in the same order.
  EXPECT_EQ(json::encode(agy::toJson(std::get<agy::LocalPackingColumnMapping>(result))), kFullMapping);
}

TEST(AgyAnswer, fenceAndBraceExtraction) {
  struct Case {
    const char* reply;
    const char* extracted;
  };
  // "}{" keeps its text because its last "}" comes before its first "{", and a fence around
  // nothing leaves "".
  const std::vector<Case> cases{
      {"```json{\"a\":1}```", "{\"a\":1}"},
      {"```JSON\n{\"a\":1}\n```", "{\"a\":1}"},  // upper-case tag: only the fence goes, then the braces cut
      {"```json```", ""},
      {"``` ```", ""},
      {"}{", "}{"},  // the last "}" does not follow the first "{": unchanged
      {"no braces", "no braces"},
      {"\u3000{\"a\":1}\u3000", "{\"a\":1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(agy::extractMappingText(c.reply), c.extracted) << c.reply;
}
