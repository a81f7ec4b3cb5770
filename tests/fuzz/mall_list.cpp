// The cloud's mall account list ({"malls":[...]}) as the collector worker reads it.
#include "fuzz/fuzz_input.h"
#include "worker/intake_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = worker::decodeMallList(fuzzing::asView(data, size));
  (void)result;
  return 0;
}
