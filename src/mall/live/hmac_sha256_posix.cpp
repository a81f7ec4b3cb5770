// HMAC-SHA256 through OpenSSL's one-shot HMAC.
#include "mall/live/hmac_sha256.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "util/strings.h"

namespace mall::live {

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!::HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), md, &len)) {
    return "";
  }
  return util::toHex(md, len);
}

}  // namespace mall::live
