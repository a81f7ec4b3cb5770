// Range and conditional request headers of the page and static routes (Range, If-Range, If-Match,
// If-None-Match, If-Modified-Since, If-Unmodified-Since), through the shared content answer.
// Input: a request head as in fuzz_input.h; the body, when there is one, is the file's content.
#include <cinttypes>
#include <cstdio>

#include "fuzz/fuzz_input.h"
#include "net/content_serving.h"

namespace {

constexpr std::string_view kDefaultContent =
    "<!doctype html><html><head><title>Brimvault</title></head><body>0123456789abcdefghij</body></html>\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto in = fuzzing::readFuzzRequest(fuzzing::asView(data, size));
  const std::string content = in.body.empty() ? std::string(kDefaultContent) : in.body;
  // The page route has no fixed time; the static files have their build time.
  for (std::optional<std::time_t> modTime : {std::optional<std::time_t>(), std::optional<std::time_t>(1765000000)}) {
    const net::Response resp = net::serveContent(in.request, "index.html", modTime, content);
    FUZZ_CHECK(resp.status == 200 || resp.status == 206 || resp.status == 304 || resp.status == 412 ||
               resp.status == 416);
    if (in.request.method == "HEAD") {
      // Error texts may stay in the record: the server sends no body on HEAD whatever it holds.
      if (resp.status == 200 || resp.status == 206) FUZZ_CHECK(resp.body.empty());
      continue;
    }
    if (resp.status == 200) FUZZ_CHECK(resp.body == content);
    // One range: the body is exactly the bytes its Content-Range names.
    if (resp.status == 206 && resp.headers.get("Content-Type").rfind("multipart/", 0) != 0) {
      const std::string range = resp.headers.get("Content-Range");
      std::int64_t first = -1, last = -1, total = -1;
      FUZZ_CHECK(std::sscanf(range.c_str(), "bytes %" SCNd64 "-%" SCNd64 "/%" SCNd64, &first, &last, &total) == 3);
      FUZZ_CHECK(total == static_cast<std::int64_t>(content.size()));
      FUZZ_CHECK(0 <= first && first <= last && last < total);
      FUZZ_CHECK(resp.body == content.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
    }
  }
  return 0;
}
