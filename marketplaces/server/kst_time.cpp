/*
 * Converts between epoch seconds and the wall-clock text forms used in orders and signatures.
 * Formatting shifts the instant by kKstOffsetSeconds and splits it into civil fields; parsing
 * first checks the exact character layout, then validates the fields as a real date and time and
 * subtracts the offset. parseSignedDate and formatSignedDate use the same fields without any
 * offset, in a compact two-digit-year form.
 */
#include "marketplaces/server/kst_time.h"

#include <chrono>
#include <cstdio>

namespace marketplaces {

namespace {

using namespace std::chrono;

struct Civil {
  int year, month, day, hour, minute, second;
};

Civil civilOf(std::int64_t t) {
  // floor rounds toward earlier days, so negative t still leaves rest in 0..86399: t = -1 gives
  // the previous day and rest 86399, which is 23:59:59.
  const auto days = floor<std::chrono::days>(sys_seconds(seconds(t)));
  const year_month_day ymd(days);
  const std::int64_t rest = t - duration_cast<seconds>(days.time_since_epoch()).count();
  return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(rest / 3600), int(rest / 60 % 60),
          int(rest % 60)};
}

// The epoch seconds of a civil time, nullopt when the fields do not name a real moment.
std::optional<std::int64_t> epochOf(const Civil& c) {
  const year_month_day ymd{year(c.year), month(unsigned(c.month)), day(unsigned(c.day))};
  // Every caller checks the layout first, so digits never returns -1 here and only upper bounds
  // need checking.
  if (!ymd.ok() || c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
  return sys_days(ymd).time_since_epoch().count() * 86400LL + c.hour * 3600 + c.minute * 60 + c.second;
}

// Reads `width` digits at `at`; -1 when any is not a digit.
int digits(std::string_view s, std::size_t at, std::size_t width) {
  int v = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// Matches `layout` where 'd' is a digit and every other character must be itself.
bool shaped(std::string_view s, std::string_view layout) {
  if (s.size() != layout.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (layout[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != layout[i]) return false;
  }
  return true;
}

std::optional<std::int64_t> kstEpoch(Civil c) {
  auto t = epochOf(c);
  if (!t) return std::nullopt;
  return *t - kKstOffsetSeconds;
}

}  // namespace

std::string kstDate(std::int64_t t) {
  const Civil c = civilOf(t + kKstOffsetSeconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buf;
}

std::string kstDateTime(std::int64_t t) {
  const Civil c = civilOf(t + kKstOffsetSeconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return buf;
}

std::string kstWallTime(std::int64_t t) {
  std::string s = kstDateTime(t);
  // Position 10 is the 'T' between the date and the time.
  s[10] = ' ';
  return s;
}

std::string kstIsoMillis(std::int64_t ms) {
  // Floors toward earlier seconds for negative ms: ms = -1 gives s = -1 and a millisecond part of
  // 999.
  const std::int64_t s = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s.%03d+09:00", kstDateTime(s).c_str(), int(ms - s * 1000));
  return buf;
}

std::optional<std::int64_t> parseKstDate(std::string_view s) {
  if (!shaped(s, "dddd-dd-dd")) return std::nullopt;
  return kstEpoch({digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2), 0, 0, 0});
}

std::optional<std::int64_t> parseKstMinute(std::string_view s) {
  if (!shaped(s, "dddd-dd-ddTdd:dd")) return std::nullopt;
  return kstEpoch({digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2), digits(s, 11, 2), digits(s, 14, 2), 0});
}

std::optional<std::int64_t> parseKstCompact(std::string_view s) {
  if (!shaped(s, "dddddddddddd")) return std::nullopt;
  return kstEpoch({digits(s, 0, 4), digits(s, 4, 2), digits(s, 6, 2), digits(s, 8, 2), digits(s, 10, 2), 0});
}

std::optional<std::int64_t> parseKstIsoMillis(std::string_view s) {
  if (!shaped(s, "dddd-dd-ddTdd:dd:dd.ddd+09:00")) return std::nullopt;
  auto t = kstEpoch({digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2), digits(s, 11, 2), digits(s, 14, 2),
                     digits(s, 17, 2)});
  if (!t) return std::nullopt;
  // The milliseconds are added after the offset, as a plain count within that second.
  return *t * 1000 + digits(s, 20, 3);
}

std::optional<std::int64_t> parseSignedDate(std::string_view s) {
  if (!shaped(s, "ddddddTddddddZ")) return std::nullopt;
  // Two-digit years are read as 2000 to 2099, and no KST offset is applied, so the text is taken
  // as UTC.
  return epochOf({2000 + digits(s, 0, 2), digits(s, 2, 2), digits(s, 4, 2), digits(s, 7, 2), digits(s, 9, 2),
                  digits(s, 11, 2)});
}

std::string formatSignedDate(std::int64_t t) {
  const Civil c = civilOf(t);
  char buf[24];
  // Keeps only the last two digits of the year, the inverse of parseSignedDate for years 2000 to
  // 2099.
  std::snprintf(buf, sizeof buf, "%02d%02d%02dT%02d%02d%02dZ", c.year % 100, c.month, c.day, c.hour, c.minute, c.second);
  return buf;
}

}  // namespace marketplaces
