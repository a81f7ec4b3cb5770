// Secrets of the development cloud: salted slow password hashes and random bearer tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace devcloud {

// PBKDF2-HMAC-SHA-256 with a random 16-byte salt, stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// (hex), so a later change of the cost still verifies older hashes.
[[nodiscard]] std::string hashPassword(std::string_view password, int iterations);
// Compares in constant time; false for any text that is not a hash of this form.
[[nodiscard]] bool verifyPassword(std::string_view password, std::string_view stored);

// Hex text of `bytes` bytes from the system's secure random source.
[[nodiscard]] std::string randomHex(std::size_t bytes);
// A password of letters and digits that is easy to type, for accounts started without one.
[[nodiscard]] std::string randomPassword(std::size_t length = 14);

[[nodiscard]] std::string sha256Hex(std::string_view data);

// Standard base64 (padding optional); nullopt for any other character.
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);

}  // namespace devcloud
