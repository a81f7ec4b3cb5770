// The sheet-analysis request body ({"sheets":[{"file_name","sheet_name","sample_rows":[[...]]}]})
// through the analysis route, with a stand-in tool whose run builds the real command line from the
// sample rows (the prompt the tool would get) instead of starting a process.
#include "agy/agy_cli.h"
#include "agy/packing_routes.h"
#include "fuzz/fuzz_input.h"
#include "json/decode.h"
#include "net/local_answers.h"
#include "support/fake_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzzing::asView(data, size));
  agy::AgyTools tools;
  tools.find = [] { return std::string("/opt/agy/agy"); };
  tools.version = [](const std::string&) { return std::string("1.0.0"); };
  tools.analyze = [](const std::string&, const agy::SampleRows& rows)
      -> std::variant<agy::LocalPackingColumnMapping, std::string> {
    const auto args = agy::analyzeArguments(rows);
    if (rows.size() % 2 == 1) return std::string("agy 분석 미완료: stand-in");
    agy::LocalPackingColumnMapping m;
    m.qtyCol = static_cast<std::int64_t>(args.size());
    return m;
  };
  const net::Request req = testing_support::makeRequest("POST", "/api/local/packing/agy-analyze");
  const net::Response resp = agy::handleAgyAnalyze(
      req, [&] { return std::optional<std::string>(body); }, net::setLocalBridgeCORS, tools);
  FUZZ_CHECK(resp.status == 200 || resp.status == 400);
  if (resp.status == 200) {
    // The answer is always one JSON object the page can read.
    json::Sorted doc;
    std::string error;
    FUZZ_CHECK(json::parseDocument(resp.body, json::Trailing::Rejected, &doc, &error));
    FUZZ_CHECK(doc.is_object());
  }
  return 0;
}
