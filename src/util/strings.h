// Small text helpers: printf-style formatting, ASCII case handling, trimming, splitting and hex.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

[[nodiscard]] bool iequals(std::string_view a, std::string_view b);
[[nodiscard]] std::string toLower(std::string_view s);
[[nodiscard]] std::string_view trim(std::string_view s);
[[nodiscard]] bool startsWith(std::string_view s, std::string_view prefix);
[[nodiscard]] bool endsWith(std::string_view s, std::string_view suffix);

// Lower-case hexadecimal text of the bytes (digests, salts).
[[nodiscard]] std::string toHex(const unsigned char* bytes, std::size_t n);

// Splits on `sep`, trims each piece and drops empty ones (comma lists in HTTP headers).
[[nodiscard]] std::vector<std::string> splitList(std::string_view s, char sep = ',');

// The parts with `sep` between them (lists named in answers and messages).
[[nodiscard]] std::string join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace util
