// Shared reading of fuzz inputs that stand for an HTTP request without its framing:
//   METHOD PATH
//   Name: value
//   ...
//   <empty line>
//   body
// Lines end with "\n" (a "\r" before it is dropped). Anything goes: a line without ':' is skipped.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_message.h"

namespace fuzzing {

inline std::string_view asView(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

struct FuzzRequest {
  net::Request request;
  std::string body;
};

inline FuzzRequest readFuzzRequest(std::string_view in) {
  FuzzRequest out;
  out.request.method = "GET";
  // Assigned one by one: gcc 12 warns (-Wrestrict) about the chained form.
  out.request.path = "/";
  out.request.rawPath = "/";
  out.request.target = "/";
  bool first = true;
  while (!in.empty()) {
    const auto eol = in.find('\n');
    std::string_view line = in.substr(0, eol);
    in = eol == std::string_view::npos ? std::string_view() : in.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() && !first) break;  // the rest is the body
    if (first) {
      first = false;
      const auto space = line.find(' ');
      out.request.method = std::string(line.substr(0, space));
      if (space != std::string_view::npos) {
        std::string path(line.substr(space + 1));
        out.request.target = out.request.rawPath = path;
        if (!net::percentDecode(path, &out.request.path)) out.request.path = path;
      }
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    out.request.headers.add(std::string(line.substr(0, colon)), std::string(value));
  }
  out.body = std::string(in);
  return out;
}

// The fuzz run stops at the first failed check, with the input saved as a crash.
#define FUZZ_CHECK(cond)                                                                     \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      __builtin_trap();                                                                      \
    }                                                                                        \
  } while (0)

}  // namespace fuzzing
