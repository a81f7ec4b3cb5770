// bcrypt through libxcrypt's crypt-bcrypt.c, compiled into this build (cmake/LibxcryptBcrypt.cmake).
#include <cstdint>
#include <memory>

#include "mall/live/bcrypt_hash.h"

// libxcrypt's internal entry point for the "$2?$" methods (declared by its generated
// crypt-hashes.h, which is not on this include path). A bad setting leaves the output untouched.
extern "C" void crypt_bcrypt_rn(const char* phrase, std::size_t phraseSize, const char* setting,
                                std::size_t settingSize, std::uint8_t* output, std::size_t outputSize,
                                void* scratch, std::size_t scratchSize);

namespace mall::live {

namespace {

// libxcrypt's CRYPT_OUTPUT_SIZE and ALG_SPECIFIC_SIZE.
constexpr std::size_t kOutputSize = 384;
constexpr std::size_t kScratchSize = 8192;

}  // namespace

std::optional<std::string> bcryptHash(std::string_view password, std::string_view setting) {
  if (!setting.starts_with("$2")) return std::nullopt;
  const std::string phrase(password), salt(setting);
  auto output = std::make_unique<std::uint8_t[]>(kOutputSize);  // zeroed
  auto scratch = std::make_unique<std::uint8_t[]>(kScratchSize);
  crypt_bcrypt_rn(phrase.c_str(), phrase.size(), salt.c_str(), salt.size(), output.get(), kOutputSize, scratch.get(),
                  kScratchSize);
  const std::string hash(reinterpret_cast<const char*>(output.get()));
  if (!hash.starts_with("$2")) return std::nullopt;
  return hash;
}

}  // namespace mall::live
