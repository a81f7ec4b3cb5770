// bcrypt through libcrypt's reentrant crypt_rn, which reports a bad setting as null instead of a
// failure token.
#include "mall/live/bcrypt_hash.h"

#include <crypt.h>

#include <memory>

namespace mall::live {

std::optional<std::string> bcryptHash(std::string_view password, std::string_view setting) {
  if (!setting.starts_with("$2")) return std::nullopt;  // never let another scheme answer
  const std::string phrase(password), salt(setting);
  auto data = std::make_unique<crypt_data>();  // ~32 KiB: too large for a worker thread's stack
  const char* hash = ::crypt_rn(phrase.c_str(), salt.c_str(), data.get(), sizeof(crypt_data));
  if (!hash || hash[0] != '$') return std::nullopt;
  return std::string(hash);
}

}  // namespace mall::live
