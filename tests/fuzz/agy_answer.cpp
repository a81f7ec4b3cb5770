// What the Antigravity CLI prints for one sheet: the tool's answer object, then the column mapping
// inside its "response" text (fences and prose around it removed).
#include "agy/column_mapping.h"
#include "agy/tool_answer.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::asView(data, size);
  const auto result = agy::readAnalyzeOutput(text);
  if (const auto* error = std::get_if<std::string>(&result)) FUZZ_CHECK(!error->empty());
  // The pieces on their own, as the reader uses them on a reply text.
  const std::string extracted = agy::extractMappingText(text);
  FUZZ_CHECK(extracted.size() <= text.size());
  const std::string_view trimmed = agy::trimSpace(text);
  FUZZ_CHECK(trimmed.size() <= text.size());
  return 0;
}
