// bcrypt ("$2a$", "$2b$", "$2y$") from a maintained implementation: libxcrypt's libcrypt on Linux,
// libxcrypt's own bcrypt sources compiled into the Windows build (cmake/LibxcryptBcrypt.cmake).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mall::live {

// The 60-character hash of `password` with `setting` (a bcrypt salt such as "$2a$04$" + 22
// characters); nullopt when the setting is not one bcrypt accepts.
[[nodiscard]] std::optional<std::string> bcryptHash(std::string_view password, std::string_view setting);

}  // namespace mall::live
