// HMAC-SHA256 as lower-case hex: OpenSSL on Linux, BCrypt on Windows (as update/sha256 splits them).
#pragma once

#include <string>
#include <string_view>

namespace mall::live {

// Empty when the platform's provider is unavailable, which no signature check will accept.
[[nodiscard]] std::string hmacSha256Hex(std::string_view key, std::string_view data);

}  // namespace mall::live
