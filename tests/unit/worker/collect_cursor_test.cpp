// The collection cursor: where the next fetch starts (overlap, first look-back, the marketplace's
// reach, a clock set back), how a fetch moves it, and its file across a restart and damage.
#include "worker/collect_cursor.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using mall::TimePoint;
using mall::live::ResumePoint;
using worker::CollectCursor;

// 2026-12-16 09:05:07 UTC.
const TimePoint kNow = std::chrono::system_clock::from_time_t(1797411907);
// The first look-back, used when there is no cursor or the cursor lies in the future.
constexpr auto kLookback = 24h;
// Taken off the cursor's end so that each fetch reads the last stretch again.
constexpr auto kOverlap = 10min;
// How far back the marketplace lets a fetch begin.
constexpr auto kReach = std::chrono::days{30};

// An unfinished window from 30h to 6h before now, with a page token and an extra string.
const ResumePoint kCut{kNow - 30h, kNow - 6h, "page-3", "2026-12-15T10:00:00.000+09:00"};

TEST(CollectCursor, nextFetchStartsFromTheCursorLessTheOverlapWithinReach) {
  struct Case {
    const char* name;
    std::optional<CollectCursor> cursor;
    TimePoint since;
    std::optional<ResumePoint> resumed;
    bool clipped;
  };
  // Cases for since = cursor − overlap, raised to now − reach when earlier. An hour-old cursor
  // gives now − 70min. A cursor exactly at now − reach would give now − reach − 10min, so it is
  // clipped to now − reach with clipped true. A cursor 10 minutes inside gives the same since
  // without clipping, since nothing was cut. A future cursor is dropped along with its window.
  const std::array cases{
      Case{"no cursor: the first look-back", std::nullopt, kNow - kLookback, std::nullopt, false},
      Case{"an hour ago", CollectCursor{kNow - 1h, std::nullopt}, kNow - 1h - kOverlap, std::nullopt, false},
      Case{"three days ago: further back than the first look-back", CollectCursor{kNow - 72h, std::nullopt},
           kNow - 72h - kOverlap, std::nullopt, false},
      Case{"the unfinished window goes along", CollectCursor{kNow - 30h, kCut}, kNow - 30h - kOverlap, kCut, false},
      Case{"at the reach's edge, with the overlap past it", CollectCursor{kNow - kReach, std::nullopt}, kNow - kReach,
           std::nullopt, true},
      Case{"older than the reach: from the reach, said", CollectCursor{kNow - kReach - 48h, kCut}, kNow - kReach, kCut,
           true},
      Case{"just inside the reach", CollectCursor{kNow - kReach + kOverlap, std::nullopt}, kNow - kReach,
           std::nullopt, false},
      Case{"later than now (the clock was set back): as a first fetch", CollectCursor{kNow + 2h, kCut},
           kNow - kLookback, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // When the reach (1h) is shorter than the look-back, a 72h-old cursor starts at now − 24h.
    const auto start = worker::nextFetch(c.cursor, kNow, kLookback, kOverlap, kReach);
    EXPECT_EQ(start.since, c.since) << c.name;
    EXPECT_EQ(start.resumed, c.resumed) << c.name;
    EXPECT_EQ(start.clipped, c.clipped) << c.name;
  }
  // A marketplace that reaches back less than the first look-back still gets the look-back.
  EXPECT_EQ(worker::nextFetch(CollectCursor{kNow - 72h, std::nullopt}, kNow, kLookback, kOverlap, 1h).since,
            kNow - kLookback);
}

TEST(CollectCursor, aFetchMovesTheEndOnlyForward) {
  // A newer window to continue, handed over as the unfinished part of a fetch that was cut.
  const ResumePoint later{kNow - 2h, kNow - 1h, "next", ""};
  struct Case {
    const char* name;
    std::optional<CollectCursor> before;
    TimePoint readTo;
    std::optional<ResumePoint> unfinished;
    CollectCursor after;
  };
  // advanced keeps the later of the old end and readTo, and takes the fetch's own unfinished
  // window in place of the old one. It works from the start that nextFetch made, not from the
  // cursor, so a future cursor counts as none and readTo replaces it.
  const std::array cases{
      Case{"first fetch read to the end", std::nullopt, kNow, std::nullopt, {kNow, std::nullopt}},
      Case{"first fetch cut in a window", std::nullopt, kNow - 24h, later, {kNow - 24h, later}},
      Case{"read further", CollectCursor{kNow - 1h, kCut}, kNow, std::nullopt, {kNow, std::nullopt}},
      // The fetch began the overlap earlier and stopped in its first window: its reach lies before
      // the cursor's end, which stays; the window to continue is the new one.
      Case{"cut before the old end", CollectCursor{kNow - 1h, std::nullopt}, kNow - 1h - kOverlap, later,
           {kNow - 1h, later}},
      Case{"after a clock set back, the old end is not kept", CollectCursor{kNow + 2h, std::nullopt}, kNow,
           std::nullopt, {kNow, std::nullopt}},
  };
  for (const auto& c : cases) {
    const auto start = worker::nextFetch(c.before, kNow, kLookback, kOverlap, kReach);
    EXPECT_EQ(worker::advanced(start, c.readTo, c.unfinished), c.after) << c.name;
  }
}

TEST(CollectCursor, fileTextReadsBackAndDamageIsRefusedWhole) {
  // Account keys with non-ASCII text and embedded quotes must read back unchanged.
  const std::map<std::string, CollectCursor> cursors{
      {"NAVER_SMARTSTORE:스마트스토어 본점", {kNow, kCut}},
      {"COUPANG:쿠팡 \"직영\"", {kNow - 5min, std::nullopt}},
  };
  const std::string text = worker::encodeCursors(cursors);
  EXPECT_EQ(worker::decodeCursors(text), cursors);
  // An empty map encodes to text that decodes to an empty map, whereas a bare {} lacks accounts
  // and is refused below.
  EXPECT_EQ(worker::decodeCursors(worker::encodeCursors({})), (std::map<std::string, CollectCursor>{}));

  // Each text breaks one rule: a wrong top type, accounts not an object, read_to missing, a
  // string, fractional, null or out of range, an empty key, or unfinished of the wrong shape, with
  // a wrong member type, missing extra, or from after to.
  const std::vector<std::string> damaged{
      "",
      "{",
      text.substr(0, text.size() / 2),  // cut short
      "[]",
      R"({})",
      R"({"accounts":[]})",
      R"({"accounts":{"COUPANG:a":{}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":"1797411907000"}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":1797411907000.5}}})",
      R"({"accounts":{"":{"read_to":1797411907000}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":1,"unfinished":"page-3"}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":1,"unfinished":{"from":1,"to":2,"token":"t"}}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":1,"unfinished":{"from":1,"to":2,"token":3,"extra":""}}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":1,"unfinished":{"from":5,"to":2,"token":"t","extra":""}}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":1},"COUPANG:b":{"read_to":null}}})",
      // Times no clock of the program can hold.
      R"({"accounts":{"COUPANG:a":{"read_to":-1}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":18446744073709551615}}})",
      R"({"accounts":{"COUPANG:a":{"read_to":1,"unfinished":{"from":1,"to":9223372036854775807,"token":"t","extra":""}}}})",
  };
  // Any single fault rejects the whole text; decodeCursors never returns the good accounts alone.
  for (const auto& d : damaged) EXPECT_EQ(worker::decodeCursors(d), std::nullopt) << d;
}

class CursorFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test, named from gtest's random seed and the test name, emptied before and
    // removed after.
    dir_ = std::filesystem::temp_directory_path() /
           ("collect-cursor-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The cursor file in the test folder, under the program's own file name.
  [[nodiscard]] std::string file() const { return (dir_ / std::string(worker::kCursorFileName)).string(); }
  // Writes the text unchanged, in binary mode, so a damaged file can be planted.
  void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }

  std::filesystem::path dir_;
};

TEST_F(CursorFile, aCommittedPlaceIsThereAfterARestart) {
  {
    // A missing file is no error. commit returns nullopt on success and an error text otherwise.
    worker::CollectCursors cursors(file());
    EXPECT_EQ(cursors.load(), std::nullopt) << "no file yet: every account starts afresh, silently";
    EXPECT_EQ(cursors.find("NAVER_SMARTSTORE:본점"), std::nullopt);
    EXPECT_EQ(cursors.commit("NAVER_SMARTSTORE:본점", {kNow, kCut}), std::nullopt);
    EXPECT_EQ(cursors.commit("11ST:11번가", {kNow - 1h, std::nullopt}), std::nullopt);
  }
  // The temporary copy that commit writes beside the file is gone once the saves have finished.
  EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
  worker::CollectCursors again(file());
  EXPECT_EQ(again.load(), std::nullopt);
  // A fresh object loads both accounts, the unfinished window included.
  EXPECT_EQ(again.find("NAVER_SMARTSTORE:본점"), (CollectCursor{kNow, kCut}));
  EXPECT_EQ(again.find("11ST:11번가"), (CollectCursor{kNow - 1h, std::nullopt}));
}

TEST_F(CursorFile, placesCommittedTogetherAreAllThereAfterARestart) {
  {
    worker::CollectCursors cursors(file());
    EXPECT_EQ(cursors.commit("COUPANG:본점", {kNow - 2h, std::nullopt}), std::nullopt);
    // The map overload saves several accounts in one commit, and its entry replaces the one
    // committed just before for the same key.
    EXPECT_EQ(cursors.commit({{"COUPANG:본점", {kNow, kCut}}, {"COUPANG:지점", {kNow - 1h, std::nullopt}}}), std::nullopt);
  }
  worker::CollectCursors again(file());
  EXPECT_EQ(again.load(), std::nullopt);
  EXPECT_EQ(again.find("COUPANG:본점"), (CollectCursor{kNow, kCut})) << "the later place wins";
  EXPECT_EQ(again.find("COUPANG:지점"), (CollectCursor{kNow - 1h, std::nullopt}));
}

TEST_F(CursorFile, aDamagedFileIsReportedOnceAndWrittenAfreshByTheNextCommit) {
  write(R"({"accounts":{"COUPANG:쿠팡":{"read_to":)");
  worker::CollectCursors cursors(file());
  // Load reports the damage with the file's path and keeps none of the file's accounts.
  const auto error = cursors.load();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find(file()), std::string::npos) << *error;
  EXPECT_EQ(cursors.find("COUPANG:쿠팡"), std::nullopt);
  // The next commit writes a whole new file, which a fresh object then loads without error.
  EXPECT_EQ(cursors.commit("COUPANG:쿠팡", {kNow, std::nullopt}), std::nullopt);
  worker::CollectCursors again(file());
  EXPECT_EQ(again.load(), std::nullopt);
  EXPECT_EQ(again.find("COUPANG:쿠팡"), (CollectCursor{kNow, std::nullopt}));
}

TEST_F(CursorFile, aFileThatCannotBeWrittenKeepsThePlaceInMemory) {
  // A folder where the file's temporary copy would go: the save cannot begin.
  std::filesystem::create_directories(file() + ".tmp/inside");
  worker::CollectCursors cursors(file());
  // commit returns an error, yet the new place stays in memory for find, and no file is created.
  EXPECT_TRUE(cursors.commit("COUPANG:쿠팡", {kNow, std::nullopt}).has_value());
  EXPECT_EQ(cursors.find("COUPANG:쿠팡"), (CollectCursor{kNow, std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
