// Times as the three marketplaces write them: Korean standard time (UTC+9, no daylight saving)
// in their own layouts. Pure functions over epoch seconds so the window rules test without a clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace marketplaces {

inline constexpr std::int64_t kKstOffsetSeconds = 9 * 3600;

// "yyyy-MM-dd" of the KST day holding t.
[[nodiscard]] std::string kstDate(std::int64_t t);
// "yyyy-MM-ddTHH:mm:ss" in KST, no offset (Coupang's orderedAt/paidAt).
[[nodiscard]] std::string kstDateTime(std::int64_t t);
// "yyyy-MM-dd HH:mm:ss" in KST (11st's answer times).
[[nodiscard]] std::string kstWallTime(std::int64_t t);
// "yyyy-MM-ddTHH:mm:ss.SSS+09:00" (Naver) of epoch milliseconds.
[[nodiscard]] std::string kstIsoMillis(std::int64_t ms);

// Exact-layout readers; nullopt for anything else (no lenient forms: the marketplaces refuse them).
[[nodiscard]] std::optional<std::int64_t> parseKstDate(std::string_view text);      // yyyy-MM-dd -> day start
[[nodiscard]] std::optional<std::int64_t> parseKstMinute(std::string_view text);    // yyyy-MM-ddTHH:mm
[[nodiscard]] std::optional<std::int64_t> parseKstCompact(std::string_view text);   // YYYYMMDDhhmm
[[nodiscard]] std::optional<std::int64_t> parseKstIsoMillis(std::string_view text);  // ...ss.SSS+09:00 -> ms
// Coupang's signed-date yyMMddTHHmmssZ (UTC, 20yy).
[[nodiscard]] std::optional<std::int64_t> parseSignedDate(std::string_view text);
[[nodiscard]] std::string formatSignedDate(std::int64_t t);

}  // namespace marketplaces
