// SHA-256 of a file, as lower-case hexadecimal text, and the digest comparison of the installer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace update {

struct FileDigest {
  std::string hex;    // 64 lower-case hex digits when ok
  std::string error;  // why the file could not be read
};

[[nodiscard]] FileDigest sha256OfFile(const std::string& path);
[[nodiscard]] std::string sha256Hex(std::string_view data);

// An announced digest is usable only as 64 hexadecimal digits (either letter case).
[[nodiscard]] bool isWellFormedDigest(std::string_view digest);

// True when the announced digest is well formed and names the same bytes as `actualHex`.
[[nodiscard]] bool digestMatches(std::string_view announced, std::string_view actualHex);

}  // namespace update
