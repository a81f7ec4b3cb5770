/*
 * Makes and checks password hashes and other secrets with OpenSSL and libsodium. hashPassword
 * writes Argon2id text at a given cost. checkPassword sends a stored string by its prefix either
 * to the PBKDF2 reader or to libsodium's verifier, and reports whether it should be rehashed.
 * libsodium is started once through initSodium before any call into it. randomHex and
 * randomPassword draw from OpenSSL's RAND_bytes, which throws instead of returning short data.
 */
#include "devcloud/auth/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "util/strings.h"

namespace devcloud {

namespace {

// The form older databases hold; verified, never written any more.
constexpr std::string_view kPbkdf2Scheme = "pbkdf2-sha256";
// The SHA-256 output size; a stored hash of any other length is refused before deriving.
constexpr std::size_t kPbkdf2HashBytes = 32;

std::optional<std::vector<unsigned char>> fromHex(std::string_view hex) {
  // Odd lengths cannot be whole bytes. Only lowercase digits are accepted, so "0f" gives 0x0f
  // while "0F" fails.
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<unsigned char>(hi << 4 | lo));
  }
  return out;
}

std::vector<unsigned char> randomBytes(std::size_t n) {
  std::vector<unsigned char> out(n);
  if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no secure random source");
  return out;
}

void initSodium() {
  // A function-local static is initialised once even across threads, and a failed start is
  // remembered, so every later call throws.
  static const bool ready = sodium_init() >= 0;  // thread-safe, once
  if (!ready) throw std::runtime_error("libsodium cannot start");
}

bool checkPbkdf2(std::string_view password, std::string_view stored) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto dollar = stored.find('$', start);
    // Splits on '$': the scheme, iterations, salt and hash give four parts. One more '$' gives
    // five, which is refused below.
    parts.emplace_back(stored.substr(start, dollar == std::string_view::npos ? std::string_view::npos : dollar - start));
    if (dollar == std::string_view::npos) break;
    start = dollar + 1;
  }
  if (parts.size() != 4 || parts[0] != kPbkdf2Scheme) return false;
  // atoi yields 0 for non-numeric text, which the iteration check below refuses.
  const int iterations = std::atoi(parts[1].c_str());
  auto salt = fromHex(parts[2]);
  auto expected = fromHex(parts[3]);
  if (iterations < 1 || !salt || !expected || expected->size() != kPbkdf2HashBytes) return false;
  std::vector<unsigned char> actual(kPbkdf2HashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt->data(), static_cast<int>(salt->size()),
                        iterations, EVP_sha256(), static_cast<int>(actual.size()), actual.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return CRYPTO_memcmp(actual.data(), expected->data(), kPbkdf2HashBytes) == 0;
}

}  // namespace

std::string hashPassword(std::string_view password, const PasswordCost& cost) {
  initSodium();
  // The buffer holds libsodium's NUL-terminated text, which the return converts to a string.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.passes, cost.memoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("Argon2id hashing failed (out of memory?)");
  }
  return out;
}

PasswordCheck checkPassword(std::string_view password, std::string_view stored, const PasswordCost& current) {
  // The PBKDF2 form is always marked outdated; login reads that flag only after a match.
  if (util::startsWith(stored, std::string(kPbkdf2Scheme) + "$")) return {checkPbkdf2(password, stored), true};
  // Text of STRBYTES or more cannot be something libsodium wrote, since its output and terminator
  // fit in STRBYTES.
  if (!util::startsWith(stored, "$argon2id$") || stored.size() >= crypto_pwhash_STRBYTES) return {};
  initSodium();
  const std::string text(stored);  // libsodium reads a terminated string
  if (crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) != 0) return {};
  // A nonzero result, which includes text it cannot parse, marks the hash outdated so login
  // rewrites it at the current cost.
  return {true, crypto_pwhash_str_needs_rehash(text.c_str(), current.passes, current.memoryBytes) != 0};
}

std::string randomHex(std::size_t bytes) {
  const auto data = randomBytes(bytes);
  return util::toHex(data.data(), data.size());
}

std::string randomPassword(std::size_t length) {
  // No 0/O or 1/l/I, so a password read off a terminal is typed right the first time.
  static constexpr std::string_view alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  // Rejected bytes can leave the string short, so another batch is drawn; a length of 0 returns
  // empty at once.
  while (out.size() < length) {
    for (unsigned char b : randomBytes(length)) {
      // Rejecting the top of the byte range keeps every letter equally likely.
      if (b >= 256 - 256 % alphabet.size()) continue;
      out += alphabet[b % alphabet.size()];
      // Stops mid-batch once full; the batch's remaining bytes are discarded.
      if (out.size() == length) break;
    }
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  // EVP_Digest sets size to 32 for SHA-256, so the hex text is 64 characters.
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return util::toHex(digest, size);
}

std::optional<std::string> base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) return std::nullopt;
    // Each character adds 6 bits and a byte is emitted once 8 are held. Four characters make 24
    // bits, which is 3 bytes. Two characters make 12 bits, which is one byte with 4 leftover bits
    // ignored. Older high bits may shift out of buffer, but only the low bits plus 8 are read.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace devcloud
