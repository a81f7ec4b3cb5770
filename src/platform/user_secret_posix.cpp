// The development stand-in: no encryption here; the caller's 0600 file keeps other users out.
#include "platform/user_secret.h"

namespace platform {

bool userSecretEncrypts() { return false; }

std::optional<std::string> protectForUser(std::string_view plain, std::string* /*error*/) {
  return std::string(plain);
}

std::optional<std::string> unprotectForUser(std::string_view sealed, std::string* /*error*/) {
  return std::string(sealed);
}

}  // namespace platform
