/*
 * Converts between instants and Korean Standard Time wall-clock fields by shifting a fixed nine
 * hours, with no time-zone database, and reads the marketplaces' date-time texts. toKst and
 * fromKst are inverses at millisecond precision; kstDayStart goes through both. parseKstDateTime
 * reads the fields strictly by position, builds a KST instant with fromKst, then undoes the
 * nine-hour shift and applies any written offset instead.
 */
#include "mall/live/kst_time.h"

#include <chrono>

namespace mall::live {

namespace {

using namespace std::chrono;
constexpr auto kKstOffset = hours(9);

// Reads exactly n decimal digits starting at `at`; false when the text is too short or any byte is
// not a digit, and `out` is only written on success.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

KstFields toKst(TimePoint t) {
  // Shifting the UTC instant by +9 h lets plain calendar arithmetic read KST: 2026-05-13T15:30:00Z
  // becomes 2026-05-14 00:30 local.
  const auto local = time_point_cast<milliseconds>(t) + kKstOffset;
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  // The remainder after the day floor is under 24 h, so hours come out 0..23 and subseconds as
  // whole milliseconds.
  const hh_mm_ss hms{local - day};
  return KstFields{static_cast<int>(ymd.year()),
                   static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day())),
                   static_cast<int>(hms.hours().count()),
                   static_cast<int>(hms.minutes().count()),
                   static_cast<int>(hms.seconds().count()),
                   static_cast<int>(hms.subseconds().count())};
}

TimePoint fromKst(const KstFields& f) {
  const sys_days day{year{f.year} / month{static_cast<unsigned>(f.month)} / std::chrono::day{static_cast<unsigned>(f.day)}};
  // Subtracting the offset turns the KST fields back into UTC; a second of 60 just rolls into the
  // next minute.
  const auto utc = day + hours(f.hour) + minutes(f.minute) + seconds(f.second) + milliseconds(f.millis) - kKstOffset;
  return time_point_cast<TimePoint::duration>(utc);
}

TimePoint kstDayStart(TimePoint t) {
  KstFields f = toKst(t);
  // Zeroing the clock fields and converting back gives midnight KST, for example 2026-05-13 23:59
  // KST becomes 2026-05-13 00:00 KST (15:00 UTC the day before).
  f.hour = f.minute = f.second = f.millis = 0;
  return fromKst(f);
}

std::optional<TimePoint> parseKstDateTime(std::string_view s) {
  KstFields f;
  // The year is read before the length check so that text shorter than 4 bytes fails in digits;
  // after the size check, indexes up to 18 are in range.
  if (!digits(s, 0, 4, f.year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, f.month) || s[7] != '-' ||
      !digits(s, 8, 2, f.day) || (s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, f.hour) || s[13] != ':' ||
      !digits(s, 14, 2, f.minute) || s[16] != ':' || !digits(s, 17, 2, f.second)) {
    return std::nullopt;
  }
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    if (!digits(s, at + 1, 3, f.millis)) return std::nullopt;
    at += 4;
  }
  // Coarse range checks; day-in-month validity is left to year_month_day::ok below, which rejects
  // 2026-02-30.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 || f.second > 60) {
    return std::nullopt;
  }
  const year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)}, day{static_cast<unsigned>(f.day)}};
  if (!ymd.ok()) return std::nullopt;
  TimePoint t = fromKst(f);
  if (at == s.size()) return t;
  // fromKst already took 9 h off; "Z" means the fields were UTC, so that shift is added back.
  if (s.substr(at) == "Z") return t + kKstOffset;
  int oh = 0, om = 0;
  // The offset must be exactly six bytes and end the text, as "+09:00".
  if (s.size() != at + 6 || (s[at] != '+' && s[at] != '-') || !digits(s, at + 1, 2, oh) || s[at + 3] != ':' ||
      !digits(s, at + 4, 2, om)) {
    return std::nullopt;
  }
  const auto offset = hours(oh) + minutes(om);
  // For "10:20:30-05:00", fromKst gives 01:20:30 UTC; adding 9 h and then 5 h yields 15:20:30 UTC,
  // and "+09:00" cancels to the KST reading.
  return t + kKstOffset - (s[at] == '+' ? offset : -offset);
}

}  // namespace mall::live
