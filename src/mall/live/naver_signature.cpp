/*
 * Builds the Naver Commerce token signature: the client id and millisecond timestamp are joined
 * with an underscore, hashed by bcryptHash with the client secret as the salt, and the hash text
 * is Base64-encoded by base64Encode. A secret that bcryptHash rejects comes back as nullopt rather
 * than a signature.
 */
#include "mall/live/naver_signature.h"

#include "mall/live/bcrypt_hash.h"

namespace mall::live {

std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every 3 input bytes become 4 characters and a partial group rounds up, so 5 bytes reserve (5 +
  // 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Only whole 3-byte groups go through here; the loop stops with 1 or 2 bytes left for the padded
  // tail below.
  for (; i + 2 < bytes.size(); i += 3) {
    // Each byte is cast to unsigned char first so that bytes above 127 don't sign-extend into the
    // 24-bit group.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // With one byte left the output is two characters then "=="; with two bytes left it is three
  // characters then one "=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> naverClientSecretSign(std::string_view clientId, std::int64_t timestampMs,
                                                 std::string_view clientSecret) {
  std::string password(clientId);
  // For client id "abc" and timestamp 1234, the password is "abc_1234".
  password.append("_").append(std::to_string(timestampMs));
  const auto hash = bcryptHash(password, clientSecret);
  if (!hash) return std::nullopt;
  return base64Encode(*hash);
}

}  // namespace mall::live
