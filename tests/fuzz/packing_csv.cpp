// The cloud stand-in's packing-list CSV reader, its layout recognition and the goods lines under a
// mapping. Input: CSV text; when it starts with "{", its first line is a column mapping in JSON
// (the form the workstation's sheet analysis sends) and the rest is the CSV.
#include <nlohmann/json.hpp>

#include "devcloud/packing/packing_previews.h"
#include "devcloud/packing/packing_sheet.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzzing::asView(data, size);
  std::optional<devcloud::ColumnMapping> mapping;
  if (!text.empty() && text.front() == '{') {
    const auto eol = text.find('\n');
    const auto doc = nlohmann::json::parse(text.substr(0, eol), nullptr, /*allow_exceptions=*/false);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    std::string error;
    mapping = devcloud::mappingFromJson(doc, &error);
    if (!mapping) FUZZ_CHECK(!error.empty());
  }
  const devcloud::SheetRows rows = devcloud::parseCsv(text);
  if (!mapping) mapping = devcloud::recognizeLayout(rows);
  if (!mapping) return 0;
  for (std::optional<double> rate : {std::optional<double>(), std::optional<double>(62.5)}) {
    const auto lines = devcloud::extractLines(rows, *mapping, rate);
    for (const auto& l : lines) FUZZ_CHECK(l.qty > 0 && !l.style.empty());
  }
  return 0;
}
