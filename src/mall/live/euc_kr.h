// EUC-KR text (read as code page 949, its superset, which 11st's answers may use) to and from
// UTF-8, through the platform's maintained converter: iconv on Linux, MultiByteToWideChar on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mall::live {

// nullopt when the bytes are not valid in code page 949.
[[nodiscard]] std::optional<std::string> eucKrToUtf8(std::string_view eucKr);
// nullopt when the text is not valid UTF-8 or holds a character code page 949 cannot write.
[[nodiscard]] std::optional<std::string> utf8ToEucKr(std::string_view utf8);

}  // namespace mall::live
