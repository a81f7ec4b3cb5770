// Reading what the Antigravity CLI printed: the tool's answer object, then the mapping object
// inside its "response" text (code fences and surrounding prose removed).
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "agy/column_mapping.h"

namespace agy {

struct AgyToolAnswer {
  std::string status;    // "SUCCESS" when the tool completed the request
  std::string response;  // the model's reply
  std::string error;     // the tool's own error description
};

// One whole JSON object (white space around it allowed); null reads as an empty answer.
[[nodiscard]] std::variant<AgyToolAnswer, std::string> decodeToolAnswer(std::string_view output);

// The reply with a leading "```json" or "```" fence and a closing "```" fence removed, cut to the
// text from the first "{" through the last "}" when there is such a pair.
[[nodiscard]] std::string extractMappingText(std::string_view response);

// Removes Unicode white space (ASCII space and controls \t\n\v\f\r, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both ends.
[[nodiscard]] std::string_view trimSpace(std::string_view s);

// The whole reading of a run's standard output into a mapping; the error text is one of the
// "agy JSON 응답 파싱 실패: ", "agy 분석 미완료: " or "컬럼 매핑 JSON 추출 실패: " messages.
[[nodiscard]] std::variant<LocalPackingColumnMapping, std::string> readAnalyzeOutput(std::string_view output);

}  // namespace agy
