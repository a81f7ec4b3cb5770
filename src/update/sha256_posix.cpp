// SHA-256 through OpenSSL's EVP interface (Linux build).
#include <openssl/evp.h>

#include "update/sha256_hasher.h"
#include "util/strings.h"

namespace update {

struct Sha256Hasher::State {
  // EVP_MD_CTX_free releases the context when State is destroyed, so the hasher owns it for its
  // whole life.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {
  // The context is set up for SHA-256 once here; add() feeds it and hex() finalizes it.
  EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr);
}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::add(std::string_view data) { EVP_DigestUpdate(state_->ctx.get(), data.data(), data.size()); }

std::string Sha256Hasher::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // len receives the digest length, 32 bytes for SHA-256, which toHex turns into 64 hex digits.
  EVP_DigestFinal_ex(state_->ctx.get(), md, &len);
  return util::toHex(md, len);
}

}  // namespace update
