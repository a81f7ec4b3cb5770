/*
 * Unit tests for the update checker: the single POST it sends, how it announces and logs a newer
 * offer, when a check counts as done, and the timing of checks against an injected clock.
 * configFor wires a recording HTTP client, a fixed base URL, request and five-second limit, and
 * one UpdateState is shared across the steps of a test so its announced digest and snapshot build
 * up. LogCapture sends the global log to a scratch file so the logged lines can be counted.
 */
#include "update/update_checker.h"

#include <gtest/gtest.h>

#include "unit/update/log_capture.h"
#include "unit/update/recording_http_client.h"

using testing_support::LogCapture;
using testing_support::RecordingHttpClient;

namespace {

// This is the exact line logged when the checker finds a newer offer; the step test counts it.
constexpr const char* kFoundLine = "[Updater] 신규 버전 발견: 2.3.0 (현재: 2.2.0). 사용자가 UI에서 적용할 때까지 대기합니다.";
// A well-formed 64-hex digest carried by the offers, used to see which offer's digest the state
// kept.
constexpr const char* kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

update::CheckerConfig configFor(std::shared_ptr<RecordingHttpClient> http) {
  return update::CheckerConfig{std::move(http), "http://cloud.test:18600", update::makeCheckRequest("PC-1"),
                               std::chrono::milliseconds(5000)};
}

// Builds an offer body with update_needed true, a download path and the given version and digest.
std::string offer(const char* version, const char* digest) {
  return std::string(R"({"latest_version":")") + version + R"(","update_needed":true,"download_url":"/download/Brimvault.exe","sha256":")" +
         digest + R"("})";
}

}  // namespace

TEST(UpdateChecker, sendsOnePostWithFixedBodyAndFiveSecondLimit) {
  auto http = std::make_shared<RecordingHttpClient>(RecordingHttpClient::answer(200, "{}"));
  update::UpdateState state;
  const auto before = util::Context::Clock::now();
  update::checkForUpdates(configFor(http), state);
  auto reqs = http->requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].url, "http://cloud.test:18600/api/v1/update/check");
  ASSERT_EQ(reqs[0].headers.fields().size(), 1u) << "no authorization or mode header";
  EXPECT_EQ(reqs[0].headers.get("Content-Type"), "application/json");
  EXPECT_EQ(reqs[0].body, R"({"current_version":"2.2.0","platform":"windows_amd64","client_id":"HOST-PC-1"})");
  EXPECT_EQ(reqs[0].timeout, std::chrono::milliseconds(5000));
  // The same limit bounds the whole exchange through the context.
  EXPECT_GE(http->contextDeadlines()[0], before + std::chrono::milliseconds(5000));
  EXPECT_LE(http->contextDeadlines()[0], util::Context::Clock::now() + std::chrono::milliseconds(5000));
}

TEST(UpdateChecker, announcesOnlyANewerOfferAndLogsEveryFinding) {
  struct Step {
    const char* name;
    net::HttpResult answer;
    const char* digestAfter;
    int foundLines;  // total so far
  };
  // The steps share one state and one log, so foundLines is a running total. A repeated finding
  // logs again but keeps the same digest. Error statuses are dropped even when they carry an
  // offer, and "2.10.0" loses as text.
  const std::vector<Step> steps{
      {"transport error is dropped", RecordingHttpClient::failure("connection refused"), "", 0},
      {"undecodable answer is dropped", RecordingHttpClient::answer(200, "<html>"), "", 0},
      {"newer version is announced", RecordingHttpClient::answer(200, offer("2.3.0", kDigest)), kDigest, 1},
      {"same finding logs again", RecordingHttpClient::answer(200, offer("2.3.0", kDigest)), kDigest, 2},
      {"error status with an offer is dropped", RecordingHttpClient::answer(500, offer("2.4.0", "AB")), kDigest, 2},
      {"refusal with an offer is dropped", RecordingHttpClient::answer(401, offer("2.4.0", "AB")), kDigest, 2},
      {"older offer keeps the digest", RecordingHttpClient::answer(200, offer("2.10.0", "CD")), kDigest, 2},
      {"nothing offered keeps the digest", RecordingHttpClient::answer(200, R"({"update_needed":false})"), kDigest, 2},
  };
  LogCapture log;
  auto http = std::make_shared<RecordingHttpClient>();
  update::UpdateState state;
  for (const auto& s : steps) {
    http->answerWith(s.answer);
    update::checkForUpdates(configFor(http), state);
    EXPECT_EQ(state.announcedDigest(), s.digestAfter) << s.name;
    auto lines = log.messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kFoundLine)), s.foundLines) << s.name;
    // The total number of lines equals the number of finding lines, so nothing else reaches the
    // log.
    EXPECT_EQ(static_cast<int>(lines.size()), s.foundLines) << s.name << ": only finding lines are written";
  }
  EXPECT_EQ(state.snapshot().latestVersion, "2.3.0");
  EXPECT_TRUE(state.snapshot().announced);
}

TEST(UpdateChecker, onlyAReadableSuccessAnswerCountsAsChecked) {
  struct Case {
    const char* name;
    net::HttpResult answer;
    bool checked;
  };
  // Only a success status with a decodable body marks the state as checked; none of these cases
  // announces.
  const std::vector<Case> cases{
      {"transport error", RecordingHttpClient::failure("connection refused"), false},
      {"error status", RecordingHttpClient::answer(500, R"({"update_needed":false})"), false},
      {"unreadable", RecordingHttpClient::answer(200, "<html>"), false},
      {"nothing offered", RecordingHttpClient::answer(200, R"({"update_needed":false})"), true},
  };
  for (const auto& c : cases) {
    auto http = std::make_shared<RecordingHttpClient>(c.answer);
    update::UpdateState state;
    update::checkForUpdates(configFor(http), state);
    EXPECT_EQ(state.snapshot().checked, c.checked) << c.name;
    EXPECT_FALSE(state.snapshot().announced) << c.name;
  }
}

// The schedule against a clock that advances only when the checker sleeps or a check runs.
TEST(UpdateChecker, firstCheckAfterSixSecondsThenTickerFromItsEnd) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start{};
  Clock::time_point now = start;
  std::vector<Clock::duration> checkStarts;
  std::vector<Clock::duration> sleeps;
  // The sleep function records each target time relative to start and moves the clock only
  // forward. It refuses once four checks have run, which ends the schedule.
  update::CheckerClock clock{[&] { return now; },
                             [&](Clock::time_point until) {
                               sleeps.push_back(until - start);
                               if (checkStarts.size() >= 4) return false;
                               if (until > now) now = until;
                               return true;
                             }};
  // The third check lasts 61 s, longer than the 60 s interval the expected times imply.
  const std::vector<Clock::duration> checkLengths{2s, 5s, 61s, 1s};
  update::runCheckerSchedule(
      [&] {
        checkStarts.push_back(now - start);
        now += checkLengths[checkStarts.size() - 1];
      },
      update::UpdateTimings{}, clock);
  // 6 s; the first check ends at 8 s, so ticks come at 68 s, 128 s, 188 s ...; the third check runs
  // past the 188 s tick, which is dropped, and the next one is 248 s.
  const std::vector<Clock::duration> expectedStarts{6s, 68s, 128s, 248s};
  EXPECT_EQ(checkStarts, expectedStarts);
  // The fifth sleep, to 308 s, is recorded but refused, so only four checks run.
  const std::vector<Clock::duration> expectedSleeps{6s, 68s, 128s, 248s, 308s};
  EXPECT_EQ(sleeps, expectedSleeps);
}
