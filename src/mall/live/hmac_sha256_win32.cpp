// HMAC-SHA256 through the system's BCrypt provider (no OpenSSL in the Windows build).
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
  unsigned char md[32];
  // The provider allocates the hash object itself (no object buffer passed).
  const NTSTATUS status = ::BCryptHash(alg, reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                       static_cast<ULONG>(key.size()),
                                       reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                       static_cast<ULONG>(data.size()), md, sizeof md);
  ::BCryptCloseAlgorithmProvider(alg, 0);
  if (!BCRYPT_SUCCESS(status)) return "";
  return util::toHex(md, sizeof md);
}

}  // namespace mall::live
