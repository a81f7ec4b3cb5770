// Coupang's "CEA" request signature, checked on our side: HMAC-SHA256 with the secret key over
// signed-date + METHOD + path + query, exactly as the bytes arrived (no '?', no re-encoding),
// in lower-case hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marketplaces {

// The signed-date may be this far from our clock either way (the real gateway does not say; a
// signature is to be made per request).
inline constexpr std::int64_t kCeaSkewSeconds = 300;

struct CeaHeader {
  std::string algorithm, accessKey, signedDate, signature;
};

// "CEA algorithm=..., access-key=..., signed-date=..., signature=..." with optional blanks after
// the commas; nullopt for another scheme or a missing or repeated field.
[[nodiscard]] std::optional<CeaHeader> parseCeaHeader(std::string_view header);

[[nodiscard]] std::string ceaSignature(std::string_view secretKey, std::string_view signedDate, std::string_view method,
                                       std::string_view rawPath, std::string_view rawQuery);

enum class CeaCheck { Ok, Expired, BadSignature };

[[nodiscard]] CeaCheck checkCea(const CeaHeader& h, std::string_view secretKey, std::string_view method,
                                std::string_view rawPath, std::string_view rawQuery, std::int64_t nowSeconds);

}  // namespace marketplaces
