/*
 * Hashes whole files chunk by chunk and in-memory data through Sha256Hasher, and judges announced
 * digests; a file read error gives an empty hex together with the error text.
 */
#include "update/sha256.h"

#include "platform/file_ops.h"
#include "update/sha256_hasher.h"
#include "util/strings.h"

namespace update {

FileDigest sha256OfFile(const std::string& path) {
  Sha256Hasher h;
  if (auto err = platform::readFileChunks(path, [&](std::string_view chunk) { h.add(chunk); })) {
    return FileDigest{"", *err};
  }
  return FileDigest{h.hex(), ""};
}

std::string sha256Hex(std::string_view data) {
  Sha256Hasher h;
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

// Case is ignored only after the 64-digit check, so an upper-case announcement matches the
// lower-case hex and a shorter one never does.
bool digestMatches(std::string_view announced, std::string_view actualHex) {
  return isWellFormedDigest(announced) && util::iequals(announced, actualHex);
}

}  // namespace update
