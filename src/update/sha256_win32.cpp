// SHA-256 through the system's BCrypt provider (Windows build; no OpenSSL there).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "update/sha256_hasher.h"
#include "util/strings.h"

namespace update {

struct Sha256Hasher::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) ::BCryptDestroyHash(hash);
    if (alg) ::BCryptCloseAlgorithmProvider(alg, 0);
  }
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {
  // Hash objects are allocated by the provider itself (no object buffer passed).
  if (BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&state_->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(state_->alg, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
      state_->hash = nullptr;
    }
  }
}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::add(std::string_view data) {
  while (state_->hash && !data.empty()) {
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(data.size(), 1u << 30));
    ::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), chunk, 0);
    data.remove_prefix(chunk);
  }
}

std::string Sha256Hasher::hex() {
  unsigned char md[32];
  // Without a provider the digest is empty and so matches no announced digest.
  if (!state_->hash || !BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, md, sizeof md, 0))) return "";
  return util::toHex(md, sizeof md);
}

}  // namespace update
