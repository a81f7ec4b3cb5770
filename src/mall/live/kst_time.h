// Korean Standard Time (UTC+9, no daylight saving) as the three marketplaces write it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mall/mall_adapter.h"

namespace mall::live {

struct KstFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
};

[[nodiscard]] KstFields toKst(TimePoint t);
[[nodiscard]] TimePoint fromKst(const KstFields& f);
// Midnight KST of the day `t` falls on.
[[nodiscard]] TimePoint kstDayStart(TimePoint t);

// "2026-05-13T10:20:30", with optional ".SSS" and an optional "+09:00"/"Z" offset (then that
// offset counts); also "2026-05-13 10:20:30" (11st). Without an offset the time is KST. nullopt
// for anything else.
[[nodiscard]] std::optional<TimePoint> parseKstDateTime(std::string_view text);

}  // namespace mall::live
