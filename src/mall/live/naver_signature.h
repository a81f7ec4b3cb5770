// Naver Commerce's token signature: Base64(bcrypt(client_id + "_" + timestamp, client_secret)).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mall::live {

// Standard Base64 with padding.
[[nodiscard]] std::string base64Encode(std::string_view bytes);

// `client_secret_sign` of the token call; the client secret is itself the bcrypt salt. nullopt
// when the secret is not a bcrypt salt (the seller pasted something else).
[[nodiscard]] std::optional<std::string> naverClientSecretSign(std::string_view clientId, std::int64_t timestampMs,
                                                               std::string_view clientSecret);

}  // namespace mall::live
