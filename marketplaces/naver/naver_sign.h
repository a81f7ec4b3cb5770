// Naver's client_secret_sign, computed on our side to check the caller's: the standard Base64 of
// bcrypt(client_id + "_" + timestamp) with the client secret as the salt.
#pragma once

#include <string>
#include <string_view>

namespace marketplaces {

// "" when the secret is not a bcrypt salt crypt_r accepts.
[[nodiscard]] std::string naverSecretSign(std::string_view clientId, std::string_view timestamp,
                                          std::string_view clientSecret);

[[nodiscard]] std::string base64(std::string_view bytes);

}  // namespace marketplaces
