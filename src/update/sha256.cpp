#include "update/sha256.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/file_ops.h"
#include "util/strings.h"

namespace update {

namespace {

class Hasher {
 public:
  Hasher() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void add(std::string_view data) { EVP_DigestUpdate(ctx_.get(), data.data(), data.size()); }
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_.get(), md, &len);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
      out += kDigits[md[i] >> 4];
      out += kDigits[md[i] & 0xF];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

}  // namespace

FileDigest sha256OfFile(const std::string& path) {
  Hasher h;
  if (auto err = platform::readFileChunks(path, [&](std::string_view chunk) { h.add(chunk); })) {
    return FileDigest{"", *err};
  }
  return FileDigest{h.hex(), ""};
}

std::string sha256Hex(std::string_view data) {
  Hasher h;
  h.add(data);
  return h.hex();
}

bool isWellFormedDigest(std::string_view digest) {
  if (digest.size() != 64) return false;
  for (char c : digest) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool digestMatches(std::string_view announced, std::string_view actualHex) {
  return isWellFormedDigest(announced) && util::iequals(announced, actualHex);
}

}  // namespace update
