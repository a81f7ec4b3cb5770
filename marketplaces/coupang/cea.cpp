/*
 * Parses and checks an HMAC-SHA256 request signature header. parseCeaHeader splits the "CEA "
 * header into its four named fields. ceaSignature recomputes the hex MAC over signed-date, method,
 * raw path and raw query joined with no separators. checkCea tests the signed-date against the
 * clock window and only then compares signatures. A caller parses first, finds the secret key by
 * the parsed access key, and then calls checkCea.
 */
#include "marketplaces/coupang/cea.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "marketplaces/server/kst_time.h"
#include "util/strings.h"

namespace marketplaces {

// Every comma-separated part must be name=value with one of the four known names, seen once, and a
// non-empty value. For example, "CEA algorithm=HmacSHA256, access-key=k, signed-date=d,
// signature=s" fills all four fields. An unknown name, a part without '=', or a second
// "signature=" rejects the whole header.
std::optional<CeaHeader> parseCeaHeader(std::string_view header) {
  constexpr std::string_view scheme = "CEA ";
  if (!util::startsWith(header, scheme)) return std::nullopt;
  CeaHeader h;
  int seen = 0;
  for (const auto& part : util::splitList(header.substr(scheme.size()), ',')) {
    const std::string_view pair = util::trim(part);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = pair.substr(0, eq);
    const std::string value(pair.substr(eq + 1));
    std::string* slot = name == "algorithm"     ? &h.algorithm
                        : name == "access-key"  ? &h.accessKey
                        : name == "signed-date" ? &h.signedDate
                        : name == "signature"   ? &h.signature
                                                : nullptr;
    // A slot that is already filled means the field came twice, so the header is refused rather
    // than overwritten.
    if (!slot || !slot->empty() || value.empty()) return std::nullopt;
    *slot = value;
    ++seen;
  }
  // Each of the four slots can be filled at most once, so four accepted parts mean every field is
  // present; only the HmacSHA256 algorithm is accepted.
  if (seen != 4 || h.algorithm != "HmacSHA256") return std::nullopt;
  return h;
}

std::string ceaSignature(std::string_view secretKey, std::string_view signedDate, std::string_view method,
                         std::string_view rawPath, std::string_view rawQuery) {
  // The parts are joined with no separator, and the query follows the path without '?'.
  const std::string message = std::string(signedDate) + std::string(method) + std::string(rawPath) + std::string(rawQuery);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &len);
  return util::toHex(mac, len);
}

CeaCheck checkCea(const CeaHeader& h, std::string_view secretKey, std::string_view method, std::string_view rawPath,
                  std::string_view rawQuery, std::int64_t nowSeconds) {
  // The date is checked first, so a stale request reports Expired even when its signature is also
  // wrong. With now 1000 and a skew of 300, signed times from 700 through 1300 pass, and an
  // unparseable date counts as expired.
  const auto signedAt = parseSignedDate(h.signedDate);
  if (!signedAt || *signedAt < nowSeconds - kCeaSkewSeconds || *signedAt > nowSeconds + kCeaSkewSeconds) {
    return CeaCheck::Expired;
  }
  const std::string want = ceaSignature(secretKey, h.signedDate, method, rawPath, rawQuery);
  // CRYPTO_memcmp needs equal lengths, so the sizes are compared first; the byte comparison takes
  // the same time wherever the bytes differ.
  if (want.size() != h.signature.size() || CRYPTO_memcmp(want.data(), h.signature.data(), want.size()) != 0) {
    return CeaCheck::BadSignature;
  }
  return CeaCheck::Ok;
}

}  // namespace marketplaces
