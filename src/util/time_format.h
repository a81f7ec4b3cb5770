// Local-time texts used on the wire and in the debug log.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace util {

[[nodiscard]] std::tm localTime(std::time_t t);
[[nodiscard]] std::tm localTimeNow();

// "2026/12/16 09:05:07" (debug log prefix).
[[nodiscard]] std::string formatLogTimestamp(const std::tm& local);

// "2026-12-16 09:05:07" (times on the wire).
[[nodiscard]] std::string formatWireTime(const std::tm& local);

// RFC 7231 IMF-fixdate in GMT: "Wed, 16 Dec 2026 00:05:07 GMT".
[[nodiscard]] std::string formatHttpDate(std::time_t t);

// Parses the three HTTP date forms (IMF-fixdate, RFC 850, asctime); false when none fits.
[[nodiscard]] bool parseHttpDate(const std::string& text, std::time_t* out);

}  // namespace util
