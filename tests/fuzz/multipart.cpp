// The cloud stand-in's multipart/form-data reader (the packing-list upload).
// Input: the first line is the Content-Type value, the rest is the body.
#include "devcloud/packing/multipart.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = fuzzing::asView(data, size);
  const auto eol = in.find('\n');
  const std::string_view type = in.substr(0, eol);
  const std::string_view body = eol == std::string_view::npos ? std::string_view() : in.substr(eol + 1);
  std::string error;
  const auto parts = devcloud::parseMultipart(type, body, &error);
  if (!parts) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // Every part's data is a piece of the body.
  std::size_t total = 0;
  for (const auto& p : *parts) {
    FUZZ_CHECK(body.find(p.data) != std::string_view::npos);
    total += p.data.size();
  }
  FUZZ_CHECK(total <= body.size());
  return 0;
}
