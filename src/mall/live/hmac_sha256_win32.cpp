// HMAC-SHA256 through the system's BCrypt provider (no OpenSSL in the Windows build). Create,
// hash and finish rather than BCryptHash, which Windows 7 and 8 do not have.
#include <windows.h>
#include <bcrypt.h>

#include "mall/live/hmac_sha256.h"
#include "util/strings.h"

namespace mall::live {

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return "";
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char md[32];
  // The provider allocates the hash object itself (no object buffer passed).
  bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(alg, &hash, nullptr, 0,
                                              reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                              static_cast<ULONG>(key.size()), 0));
  ok = ok && BCRYPT_SUCCESS(::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                             static_cast<ULONG>(data.size()), 0));
  ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, md, sizeof md, 0));
  if (hash) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(alg, 0);
  if (!ok) return "";
  return util::toHex(md, sizeof md);
}

}  // namespace mall::live
