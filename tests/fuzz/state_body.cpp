// The state route's body handling: a save of any bytes is stored and read back unchanged, and a
// save over any stored bytes either keeps a readable backup of them or leaves them as they were.
// Files live in a private folder under /dev/shm (or the temporary folder) that is emptied each run.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_input.h"
#include "host/erp_state_route.h"
#include "support/fake_exchange.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workDir() {
  static const fs::path dir = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("brimvault-fuzz-state-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] { std::error_code ec; fs::remove_all(workDir(), ec); });
    return d;
  }();
  return dir;
}

net::Response call(host::ErpStateRoute& route, const char* method, std::string body) {
  testing_support::FakeExchange ex(testing_support::makeRequest(method, "/api/local/erp-state"), std::move(body));
  route.serve(ex);
  return ex.answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzzing::asView(data, size));
  (void)host::isJsonObjectDocument(bytes);

  std::error_code ec;
  fs::remove_all(workDir(), ec);
  fs::create_directories(workDir());
  host::ErpStateRoute route((workDir() / "erp-state.json").string());

  // The page's save, then its read: the same bytes come back (an empty save reads as no document).
  FUZZ_CHECK(call(route, "POST", bytes).status == 200);
  const net::Response read = call(route, "GET", "");
  FUZZ_CHECK(read.status == 200);
  FUZZ_CHECK(read.body == (bytes.empty() ? std::string("{}") : bytes));

  // A save over those bytes as the stored document: a non-object is first kept beside the file.
  FUZZ_CHECK(call(route, "POST", "{\"staff\":[]}").status == 200);
  if (!bytes.empty() && !host::isJsonObjectDocument(bytes)) {
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(workDir())) {
      if (entry.path().filename().string().find(".unreadable-") == std::string::npos) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      kept = std::string(std::istreambuf_iterator<char>(in), {}) == bytes;
    }
    FUZZ_CHECK(kept);
  }
  return 0;
}
