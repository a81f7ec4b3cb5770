/*
 * Computes the client secret sign that the token route compares against: a bcrypt hash of
 * "clientId_timestamp" salted with the client secret, then Base64-encoded.
 */
#include "marketplaces/naver/naver_sign.h"

#include <crypt.h>
#include <openssl/evp.h>

#include <memory>

namespace marketplaces {

std::string base64(std::string_view bytes) {
  // EVP_EncodeBlock writes 4 characters per 3 input bytes plus a NUL, so a 60-character bcrypt
  // hash needs 4*20+1 = 81 bytes, and the resize keeps the 80 characters it reports.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string naverSecretSign(std::string_view clientId, std::string_view timestamp, std::string_view clientSecret) {
  const std::string password = std::string(clientId) + "_" + std::string(timestamp);
  const std::string salt(clientSecret);
  auto data = std::make_unique<crypt_data>();
  const char* hashed = crypt_r(password.c_str(), salt.c_str(), data.get());
  // libxcrypt answers a refused salt with a string starting "*" rather than a null.
  if (!hashed || hashed[0] != '$') return "";
  return base64(hashed);
}

}  // namespace marketplaces
