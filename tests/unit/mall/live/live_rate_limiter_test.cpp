// Call spacing with an injected clock, window planning, KST time texts and exact ids.
#include "mall/live/rate_limiter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "mall/live/kst_time.h"
#include "mall/live/live_json.h"
#include "mall/live/resume_points.h"

namespace {

using namespace std::chrono_literals;
using mall::live::RateLimiter;
using mall::live::SteadyClock;

// A clock that stands still (callers arriving at the same moment) and a sleep that only records.
struct StillTime {
  // The clock lambda returns this one value on every call, so all acquires see the same instant
  // and any spacing shows up only as a recorded sleep length.
  SteadyClock::time_point now = SteadyClock::now();
  // Guards sleeps, because the concurrency test reaches the sleep function from eight threads at
  // once.
  std::mutex mu;
  // Requested waits in the order they were asked for; a call that needs no wait adds nothing, so
  // the first caller of a key leaves no entry.
  std::vector<SteadyClock::duration> sleeps;

  // Rate is calls per second. The sleep function waits for nothing and returns true, so each
  // acquire goes on at once while its requested wait is kept for the test to inspect.
  RateLimiter limiter(double rate) {
    return RateLimiter(
        rate, [this] { return now; },
        [this](const util::Context&, SteadyClock::duration d) {
          std::lock_guard lock(mu);
          sleeps.push_back(d);
          return true;
        });
  }
};

}  // namespace

// At 5 per second the slots are 200 ms apart. With the clock frozen, vendor-a's three calls ask
// for 0, 200 and 400 ms, and only the last two are recorded. vendor-b has its own schedule, so its
// first call waits for nothing.
TEST(LiveRateLimiter, spacesCallsOfOneKeyAndLeavesOtherKeysAlone) {
  StillTime t;
  RateLimiter limiter = t.limiter(5.0);
  const auto ctx = util::Context::background();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(limiter.acquire(ctx, "vendor-a"));
  ASSERT_TRUE(limiter.acquire(ctx, "vendor-b"));
  EXPECT_EQ(t.sleeps, (std::vector<SteadyClock::duration>{200ms, 400ms}));

  // 2.5 per second is 400 ms apart.
  StillTime slow;
  // One call per 1 / 2.5 = 0.4 s.
  RateLimiter elevenStreet = slow.limiter(2.5);
  ASSERT_TRUE(elevenStreet.acquire(ctx, "a"));
  ASSERT_TRUE(elevenStreet.acquire(ctx, "a"));
  EXPECT_EQ(slow.sleeps, (std::vector<SteadyClock::duration>{400ms}));
}

// At 2 per second the slots fall at 0, +500 and +1000 ms, and the deadline is +700 ms.
TEST(LiveRateLimiter, aSlotPastTheDeadlineIsRefusedAndNotTaken) {
  StillTime t;
  RateLimiter limiter = t.limiter(2.0);
  const auto ctx = util::Context::background().withDeadline(t.now + 700ms);
  ASSERT_TRUE(limiter.acquire(ctx, "a"));   // now
  ASSERT_TRUE(limiter.acquire(ctx, "a"));   // +500 ms
  EXPECT_FALSE(limiter.acquire(ctx, "a"));  // +1000 ms would overrun the deadline
  // With no deadline, this call takes the +1000 ms slot. If the refused call had kept that slot,
  // this call would have been pushed to +1500 ms.
  ASSERT_TRUE(limiter.acquire(util::Context::background(), "a"));
  EXPECT_EQ(t.sleeps, (std::vector<SteadyClock::duration>{500ms, 1000ms}));  // the refused slot stayed free
}

// Eight callers arrive at the same instant. One takes the immediate slot, and the other seven wait
// 200 to 1400 ms. Threads finish in any order, so the waits are sorted before they are compared.
TEST(LiveRateLimiter, concurrentCallersEachGetTheirOwnSlot) {
  StillTime t;
  RateLimiter limiter = t.limiter(5.0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { EXPECT_TRUE(limiter.acquire(util::Context::background(), "a")); });
  }
  for (auto& th : threads) th.join();
  std::sort(t.sleeps.begin(), t.sleeps.end());
  ASSERT_EQ(t.sleeps.size(), 7u);
  for (std::size_t i = 0; i < t.sleeps.size(); ++i) EXPECT_EQ(t.sleeps[i], 200ms * static_cast<int>(i + 1));
}

// Text with no offset is read as KST (UTC+9). An explicit Z or a colon offset is honoured. A bare
// date, an impossible date, an offset without a colon and a one-digit fraction are refused, while
// a three-digit fraction is read.
TEST(LiveKstTime, readsTheMarketplacesTimeForms) {
  using mall::live::parseKstDateTime;
  // 00:15 UTC on the 13th, which is 09:15 KST. 01:15 at -08:00 is 09:15 UTC, hence kst915 + 9h.
  const mall::TimePoint kst915 = std::chrono::sys_days{std::chrono::year{2026} / 5 / 13} + 15min;  // 09:15 KST
  struct Case {
    const char* text;
    std::optional<mall::TimePoint> want;
  };
  const std::array cases{
      Case{"2026-05-13T09:15:00", kst915},
      Case{"2026-05-13 09:15:00", kst915},
      Case{"2026-05-13T09:15:00.250+09:00", kst915 + 250ms},
      Case{"2026-05-13T00:15:00Z", kst915},
      Case{"2026-05-13T01:15:00-08:00", kst915 + 9h},
      Case{"2026-05-13", std::nullopt},
      Case{"2026-02-30T09:15:00", std::nullopt},
      Case{"2026-05-13T09:15:00+0900", std::nullopt},
      Case{"2026-05-13T09:15:00.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseKstDateTime(c.text), c.want) << c.text;
  // KST midnight on the 13th is 15:00 UTC on the 12th.
  EXPECT_EQ(mall::live::kstDayStart(kst915), std::chrono::sys_days{std::chrono::year{2026} / 5 / 12} + 15h);
}

// Ids are returned as decimal text, so values past what a double holds exactly keep every digit:
// 9007199254740993 is 2^53 + 1, and max is the largest uint64. A negative number, a fraction, a
// non-digit string or a missing key yields no id. Malformed input comes back as a discarded value.
TEST(LiveJson, keepsIdsExact) {
  const auto v = mall::live::parseJson(
      R"({"big":642538970006401429,"max":18446744073709551615,"text":"9007199254740993","neg":-1,"float":1.5,"word":"12a"})");
  EXPECT_EQ(mall::live::exactIdAt(v, "big"), "642538970006401429");
  EXPECT_EQ(mall::live::exactIdAt(v, "max"), "18446744073709551615");
  EXPECT_EQ(mall::live::exactIdAt(v, "text"), "9007199254740993");
  for (const char* k : {"neg", "float", "word", "absent"}) EXPECT_FALSE(mall::live::exactIdAt(v, k).has_value()) << k;
  EXPECT_TRUE(mall::live::parseJson("{").is_discarded());
}

TEST(LiveResumePoints, windowsContinueAfterTheOneLeftUnfinished) {
  using mall::live::ResumePoint;
  const mall::TimePoint t0 = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1};
  // Reduces each planned window to its start and its page token, so plans compare as plain pairs.
  const auto plan = [](const std::optional<ResumePoint>& resumed, mall::TimePoint from, mall::TimePoint to) {
    std::vector<std::pair<mall::TimePoint, std::string>> out;
    for (const auto& w : mall::live::planWindows(resumed, from, to, 24h)) out.emplace_back(w.windowFrom, w.token);
    return out;
  };
  using Plan = std::vector<std::pair<mall::TimePoint, std::string>>;
  // 50 h cut into 24 h windows starts windows at t0, t0+24h and t0+48h. The last window is clipped
  // to end at t0+50h, as the next line checks.
  EXPECT_EQ(plan(std::nullopt, t0, t0 + 50h), (Plan{{t0, ""}, {t0 + 24h, ""}, {t0 + 48h, ""}}));
  EXPECT_EQ(mall::live::planWindows(std::nullopt, t0, t0 + 50h, 24h).back().windowTo, t0 + 50h);
  EXPECT_TRUE(plan(std::nullopt, t0, t0).empty());
  // The unfinished window first, then fresh ones from its end: never its first page again.
  const ResumePoint cut{t0, t0 + 24h, "page-3", ""};
  // The resumed window is kept whole, from t0, even though the asked range begins at t0+1h. Fresh
  // windows then run from its end at t0+24h up to t0+30h.
  EXPECT_EQ(plan(cut, t0 + 1h, t0 + 30h), (Plan{{t0, "page-3"}, {t0 + 24h, ""}}));
  // Fallen out of the asked range: forgotten.
  EXPECT_EQ(plan(cut, t0 + 25h, t0 + 30h), (Plan{{t0 + 25h, ""}}));
}
