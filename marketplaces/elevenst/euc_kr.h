// UTF-8 <-> EUC-KR through iconv: 11st answers and takes its XML in EUC-KR.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marketplaces {

// nullopt when the text holds a character EUC-KR cannot write, or bytes that are not UTF-8.
[[nodiscard]] std::optional<std::string> utf8ToEucKr(std::string_view utf8);
// nullopt when the bytes are not EUC-KR.
[[nodiscard]] std::optional<std::string> eucKrToUtf8(std::string_view eucKr);

}  // namespace marketplaces
