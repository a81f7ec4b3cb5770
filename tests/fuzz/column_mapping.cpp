// The column mapping object the sheet analysis reads ({"header_row_index":0,"style_col":1,...}).
// A mapping that reads is written back and must read again as the same mapping.
#include "agy/column_mapping.h"
#include "fuzz/fuzz_input.h"
#include "json/encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = agy::decodeColumnMapping(fuzzing::asView(data, size));
  if (const auto* m = std::get_if<agy::LocalPackingColumnMapping>(&result)) {
    const std::string again = json::encode(agy::toJson(*m));
    const auto back = agy::decodeColumnMapping(again);
    const auto* m2 = std::get_if<agy::LocalPackingColumnMapping>(&back);
    FUZZ_CHECK(m2 != nullptr);
    FUZZ_CHECK(*m2 == *m);
  } else {
    FUZZ_CHECK(!std::get<std::string>(result).empty());
  }
  return 0;
}
