// The cloud's answer to the update check, and whether it offers this build an update.
#include "fuzz/fuzz_input.h"
#include "update/check_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto resp = update::decodeCheckResponse(fuzzing::asView(data, size));
  if (resp) {
    // An offer needs a download address and a version above ours, whatever else the answer says.
    if (update::offersUpdate(*resp, "2.2.0")) {
      FUZZ_CHECK(resp->updateNeeded && !resp->downloadUrl.empty());
      FUZZ_CHECK(update::isNewerVersion(resp->latestVersion, "2.2.0"));
    }
  }
  return 0;
}
