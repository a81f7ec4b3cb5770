/*
 * Turns time_t values into broken-down local time and into the log and wire texts, and writes and
 * reads HTTP dates in GMT. On Windows, small shims give the Microsoft runtime's conversions the
 * POSIX names the rest of the file calls. Each formatter writes into a fixed stack buffer through
 * snprintf and returns it as a std::string. The parser tries three scanf patterns in turn and
 * builds the instant with timegm.
 */
#include "util/time_format.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
// The Microsoft C runtime names the thread-safe conversions differently (and swaps their arguments).
static void localtime_r(const std::time_t* t, std::tm* out) { localtime_s(out, t); }
static void gmtime_r(const std::time_t* t, std::tm* out) { gmtime_s(out, t); }
static std::time_t timegm(std::tm* t) { return _mkgmtime(t); }
#endif

namespace util {

std::tm localTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::tm localTimeNow() { return localTime(std::time(nullptr)); }

std::string formatLogTimestamp(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string formatWireTime(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// gmtime_r keeps the text in GMT whatever the PC's zone: 784111777 gives "Sun, 06 Nov 1994
// 08:49:37 GMT".
std::string formatHttpDate(std::time_t t) {
  std::tm g{};
  gmtime_r(&t, &g);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[g.tm_wday], g.tm_mday,
                kMonths[g.tm_mon], g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
  return buf;
}

static int monthIndex(const char* m) {
  for (int i = 0; i < 12; ++i) {
    if (std::strncmp(m, kMonths[i], 3) == 0) return i;
  }
  return -1;
}

bool parseHttpDate(const std::string& text, std::time_t* out) {
  // Each buffer fits its widest conversion plus the terminator: %15[ into 16 bytes, and %3s into 4
  // and 8.
  char wday[16] = {}, mon[4] = {}, zone[8] = {};
  int day = 0, year = 0, hh = 0, mm = 0, ss = 0, used = 0;
  std::tm g{};
  const char* s = text.c_str();
  bool ok = false;
  // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
  if (std::sscanf(s, "%3s, %2d %3s %4d %2d:%2d:%2d %3s%n", wday, &day, mon, &year, &hh, &mm, &ss, zone, &used) == 8 &&
      used == static_cast<int>(text.size()) && std::strcmp(zone, "GMT") == 0) {
    // %n stores how many characters were consumed, so requiring it to equal the text length
    // rejects anything left after a match.
    ok = true;
  } else if (std::sscanf(s, "%15[A-Za-z], %2d-%3s-%2d %2d:%2d:%2d %3s%n", wday, &day, mon, &year, &hh, &mm, &ss, zone,
                         &used) == 8 &&
             used == static_cast<int>(text.size()) && std::strcmp(zone, "GMT") == 0) {
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    year += year < 70 ? 2000 : 1900;
    // The two-digit year was widened just above: 94 becomes 1994, 69 becomes 2069, and 70 becomes
    // 1970.
    ok = true;
  } else if (std::sscanf(s, "%3s %3s %2d %2d:%2d:%2d %4d%n", wday, mon, &day, &hh, &mm, &ss, &year, &used) == 7 &&
             used == static_cast<int>(text.size())) {
    // asctime: Sun Nov  6 08:49:37 1994
    ok = true;
  }
  if (!ok) return false;
  int m = monthIndex(mon);
  // Checks field ranges only; letting tm_sec reach 60 admits a leap second.
  if (m < 0 || day < 1 || day > 31 || hh > 23 || mm > 59 || ss > 60) return false;
  g.tm_year = year - 1900;
  g.tm_mon = m;
  g.tm_mday = day;
  g.tm_hour = hh;
  g.tm_min = mm;
  g.tm_sec = ss;
  *out = timegm(&g);
  return true;
}

}  // namespace util
