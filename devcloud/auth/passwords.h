// Secrets of the development cloud: salted slow password hashes and random bearer tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace devcloud {

// What one Argon2id hash costs: passes over the memory, and the memory itself.
struct PasswordCost {
  unsigned long long passes = 5;
  std::size_t memoryBytes = 7 * 1024 * 1024;
};
// Argon2id with 7 MiB, 5 passes and one lane: one of the equivalent minimum settings of current
// guidance (19 MiB with 2 passes is another). Each hash maps its memory afresh, and on a small
// virtual machine faulting those pages in costs more than the passes over them: this setting takes
// about 20 ms of CPU where 19 MiB takes about 46 ms, so a login answers inside 100 ms even while
// the machine is busy. Hashes stored at another cost are replaced at the next good login.
inline constexpr PasswordCost kStaffPasswordCost{};
// Tests need no slow hashes; the format and the check are the same.
inline constexpr PasswordCost kTestPasswordCost{1, 8 * 1024};

// Argon2id with a random salt in its standard text form ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"),
// which carries its own cost, so a later change of the cost still verifies older hashes.
[[nodiscard]] std::string hashPassword(std::string_view password, const PasswordCost& cost = kStaffPasswordCost);

struct PasswordCheck {
  bool matches = false;
  // The stored hash is of an older form or cost (PBKDF2 from older databases): after a good login
  // it is replaced by a hash of the current form.
  bool outdated = false;
};
// Reads the Argon2id form and the older "pbkdf2-sha256$<iterations>$<salt>$<hash>" (hex) form;
// compares in constant time; no match for any other text.
[[nodiscard]] PasswordCheck checkPassword(std::string_view password, std::string_view stored,
                                          const PasswordCost& current = kStaffPasswordCost);
[[nodiscard]] inline bool verifyPassword(std::string_view password, std::string_view stored) {
  return checkPassword(password, stored).matches;
}

// Hex text of `bytes` bytes from the system's secure random source.
[[nodiscard]] std::string randomHex(std::size_t bytes);
// A password of letters and digits that is easy to type, for accounts started without one.
[[nodiscard]] std::string randomPassword(std::size_t length = 14);

[[nodiscard]] std::string sha256Hex(std::string_view data);

// Standard base64 (padding optional); nullopt for any other character.
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);

}  // namespace devcloud
