// The collection cursors' file as the worker reads it at start: any bytes are refused or read, and
// what is read writes back to a text that reads to the same cursors.
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "worker/collect_cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto cursors = worker::decodeCursors(fuzzing::asView(data, size));
  if (cursors && worker::decodeCursors(worker::encodeCursors(*cursors)) != cursors) std::abort();
  return 0;
}
