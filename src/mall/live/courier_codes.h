// The product's courier codes (the invoice screens' list) in each marketplace's own codes. A courier
// a marketplace's table lacks gives nothing: the tracking number is then not sent, and the result
// says why, rather than reaching the marketplace under a wrong company.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mall::live {

// `marketplace` is the adapter key ("COUPANG", "NAVER_SMARTSTORE", "11ST"); `courier` a product code
// such as "CJ", or already the marketplace's own code.
[[nodiscard]] std::optional<std::string> marketCourierCode(std::string_view marketplace, std::string_view courier);

// "<marketplace> does not know courier <courier>" in Korean, for the upload's result.
[[nodiscard]] std::string unknownCourierText(std::string_view marketplace, std::string_view courier);

}  // namespace mall::live
