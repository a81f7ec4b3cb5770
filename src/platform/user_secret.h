// Bytes kept secret for the signed-in user: what the program stores on disk for this user alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether protectForUser() encrypts. On Windows it does (DPAPI, user scope); elsewhere the bytes pass
// unchanged and the file's permission bits (0600) are the only protection, a development stand-in.
[[nodiscard]] bool userSecretEncrypts();

// The bytes sealed so that only this user on this machine can open them; nullopt with `error` set
// when the system refuses. `error` never contains the bytes.
[[nodiscard]] std::optional<std::string> protectForUser(std::string_view plain, std::string* error);

// Opens what protectForUser() sealed; nullopt with `error` set when it cannot (another user's blob,
// a damaged file).
[[nodiscard]] std::optional<std::string> unprotectForUser(std::string_view sealed, std::string* error);

}  // namespace platform
