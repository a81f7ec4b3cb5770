// Orders waiting to be confirmed at their marketplace: the file's lines, its bounds, the file
// across a restart and damage, and what an adapter's answer makes of an account's entries.
#include "worker/pending_confirms.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "worker/order_confirm.h"

namespace {

using mall::ConfirmResult;
using mall::ConfirmState;

// Builds an entry in the field order market, account, order, key, since; by default every entry
// shares one market and account and is dated kNow, so it is zero seconds old at the tests' clock.
worker::PendingConfirm pending(const std::string& order, const std::string& key, std::int64_t since = 1765000000,
                               const std::string& account = "쿠팡 본점", const std::string& market = "COUPANG") {
  return {market, account, order, key, since};
}

// Gives each test its own directory under the system temp folder, named from the run's random seed
// and the test's name, so tests do not share a queue file.
class ConfirmFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("pending-confirms-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  [[nodiscard]] std::string file() const { return (dir_ / "pending_confirms.jsonl").string(); }
  // Reads the whole file; a missing file reads as empty text too, so the all-settled check passes
  // whether the file was emptied or removed.
  [[nodiscard]] std::string text() const {
    std::ifstream in(file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

std::vector<std::string> orders(const std::vector<worker::PendingConfirm>& entries) {
  std::vector<std::string> out;
  for (const auto& p : entries) out.push_back(p.mallOrderID);
  return out;
}

constexpr std::int64_t kNow = 1765000000;

}  // namespace

TEST(PendingConfirmLine, anEntryReadsBackAndDamagedLinesAreNone) {
  const auto p = pending("29000012345678-3000000001", "642538970006401429", kNow, "쿠팡 \"본점\" \\ 1");
  const std::string line = worker::pendingConfirmLine(p);
  ASSERT_EQ(line.back(), '\n');
  // The reader is given the line without its newline, as a line split from the file would be.
  const auto back = worker::readPendingConfirmLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->identity(), p.identity());
  EXPECT_EQ(back->confirmKey, p.confirmKey);
  EXPECT_EQ(back->since, kNow);
  // In turn: empty text, an unclosed object, an array, an entry without order, a time given as
  // text, an empty key and a numeric key; each must be refused rather than half read.
  for (const char* bad : {"", "{", "[]", R"({"account":"a","at":1,"key":"k","market":"COUPANG"})",
                          R"({"account":"a","at":"1","key":"k","market":"COUPANG","order":"o"})",
                          R"({"account":"a","at":1,"key":"","market":"COUPANG","order":"o"})",
                          R"({"account":"a","at":1,"key":7,"market":"COUPANG","order":"o"})"}) {
    EXPECT_FALSE(worker::readPendingConfirmLine(bad)) << bad;
  }
}

TEST(PendingConfirmBounds, theOldestGoPastTheCountAndAnyPastTheAge) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> ages;  // seconds waited, oldest first
    std::size_t extra;               // entries beyond the bound, all fresh
    std::size_t dropped;
  };
  const std::int64_t week = worker::kPendingConfirmMaxAgeSeconds;
  // An entry exactly a week old stays, so only ages strictly past the limit are dropped; the count
  // case adds kPendingConfirmsMax plus three fresh entries and expects the three oldest gone.
  for (const auto& c : std::vector<Case>{{"all fresh", {0, 60, week}, 0, 0},
                                         {"one past a week", {week + 1, 60}, 0, 1},
                                         {"too many", {}, 3, 3}}) {
    SCOPED_TRACE(c.name);
    std::vector<worker::PendingConfirm> entries;
    for (const auto age : c.ages) entries.push_back(pending("o" + std::to_string(entries.size()), "k", kNow - age));
    for (std::size_t i = 0; i < worker::kPendingConfirmsMax + c.extra && c.extra > 0; ++i) {
      entries.push_back(pending("n" + std::to_string(i), "k", kNow));
    }
    const std::size_t before = entries.size();
    EXPECT_EQ(worker::boundPendingConfirms(entries, kNow), c.dropped);
    EXPECT_EQ(entries.size(), before - c.dropped);
    if (c.extra > 0) {
      // All fresh entries share kNow, so position decides age: with n0 to n2 gone, n3 must lead.
      EXPECT_EQ(entries.front().mallOrderID, "n" + std::to_string(c.extra)) << "the oldest went";
    }
  }
}

TEST_F(ConfirmFile, entriesSurviveARestartOnceEachAndLeaveWhenSettled) {
  {
    worker::PendingConfirms confirms(file());
    EXPECT_EQ(confirms.size(), 0u) << "no file yet";
    // add returns false when the file was written; the unwritable-file test shows it returning
    // true when the write failed.
    EXPECT_FALSE(confirms.add({pending("a", "1"), pending("b", "1"), pending("c", "2")}, kNow, nullptr));
    // Offered again (a journal that could not be cleaned hands them over twice): held once.
    EXPECT_FALSE(confirms.add({pending("a", "1"), pending("d", "3", kNow, "네이버")}, kNow, nullptr));
  }
  worker::PendingConfirms again(file());
  // d is appended after the first three and the repeated a is not, so repeats are matched by
  // identity and the order of first arrival is kept.
  EXPECT_EQ(orders(again.all()), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Starts at 9 so the check proves settle writes the count rather than leaving it untouched.
  std::size_t dropped = 9;
  EXPECT_FALSE(again.settle({pending("a", "1").identity(), pending("c", "2").identity()}, kNow, &dropped));
  EXPECT_EQ(dropped, 0u);
  // A third instance reads the file, proving settle rewrote the file and not only the memory.
  EXPECT_EQ(orders(worker::PendingConfirms(file()).all()), (std::vector<std::string>{"b", "d"}));
  EXPECT_FALSE(again.settle({pending("b", "1").identity(), pending("d", "3", kNow, "네이버").identity()}, kNow, nullptr));
  EXPECT_EQ(text(), "");
  std::size_t files = 0;
  // Counts every directory entry; one means the rewrite's temporary file was renamed or removed.
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file left beside it";
}

TEST_F(ConfirmFile, damagedLinesAreSkippedAndTheRestKept) {
  {
    // Writes a good line, a line that is not JSON, another good line, and a cut-off line with no
    // newline at the end.
    std::ofstream out(file());
    out << worker::pendingConfirmLine(pending("a", "1")) << "garbage\n"
        << worker::pendingConfirmLine(pending("b", "2")) << R"({"account":"x","at":1,"ke)";
  }
  worker::PendingConfirms confirms(file());
  EXPECT_EQ(orders(confirms.all()), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(confirms.add({pending("c", "3")}, kNow, nullptr));
  // The expected text is built from pendingConfirmLine, so this also checks that the rewrite
  // writes each kept entry with exactly that text.
  EXPECT_EQ(text(), worker::pendingConfirmLine(pending("a", "1")) + worker::pendingConfirmLine(pending("b", "2")) +
                        worker::pendingConfirmLine(pending("c", "3")))
      << "the rewrite leaves the damage out";
}

TEST_F(ConfirmFile, anUnwritableFileStillKeepsTheEntriesForThisRun) {
  std::filesystem::create_directories(file());  // a folder where the file should be
  worker::PendingConfirms confirms(file());
  EXPECT_TRUE(confirms.add({pending("a", "1")}, kNow, nullptr));
  EXPECT_EQ(orders(confirms.all()), (std::vector<std::string>{"a"}));
}

TEST_F(ConfirmFile, entriesPastAWeekAreDroppedAndCounted) {
  worker::PendingConfirms confirms(file());
  // Added at kNow - 10, the entry is then a week minus nine seconds old and stays; at kNow it is a
  // week plus one second old.
  EXPECT_FALSE(confirms.add({pending("old", "1", kNow - worker::kPendingConfirmMaxAgeSeconds - 1)}, kNow - 10, nullptr));
  std::size_t dropped = 0;
  EXPECT_FALSE(confirms.add({pending("new", "2")}, kNow, &dropped));
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(orders(worker::PendingConfirms(file()).all()), (std::vector<std::string>{"new"}));
}

TEST(ConfirmTally, whatLeavesAndWhatIsTriedAgain) {
  using Answer = mall::Outcome<std::vector<ConfirmResult>>;
  // Two lines of one Coupang box share a key; a line whose key the answer leaves out waits.
  const std::vector<worker::PendingConfirm> entries{pending("a", "box1"), pending("b", "box1"), pending("c", "box2"),
                                                    pending("d", "box3"), pending("e", "box4"), pending("f", "box5")};
  struct Case {
    const char* name;
    Answer answer;
    std::int64_t confirmed, failed, retry;
    std::vector<std::string> leaving;
    std::string firstFailure, firstRetry;
  };
  // In the mixed answer box1's confirmation releases both a and b, so counts are per entry, not
  // per key; c and e fail and leave; d waits on its Retry and f waits because box5 is absent,
  // giving retry 2. When the whole answer fails, all six wait and its error becomes firstRetry.
  const std::vector<Case> cases{
      {"mixed answer",
       Answer{{{"box1", ConfirmState::Confirmed, ""},
               {"box2", ConfirmState::Failed, "취소"},
               {"box3", ConfirmState::Retry, "잠시 후"},
               {"box4", ConfirmState::Failed, "없음"}},
              std::nullopt},
       2, 2, 2, {"a", "b", "c", "e"}, "취소", "잠시 후"},
      {"the account refused: every entry waits", Answer::failure("키 거절"), 0, 0, 6, {}, "", "키 거절"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = worker::tallyConfirms(entries, c.answer);
    EXPECT_EQ(t.confirmed, c.confirmed);
    EXPECT_EQ(t.failed, c.failed);
    EXPECT_EQ(t.retry, c.retry);
    std::set<std::string> leaving;
    // Identities built with an empty key match the entries' own, so identity does not depend on
    // the key.
    for (const auto& o : c.leaving) leaving.insert(pending(o, "").identity());
    EXPECT_EQ(t.done, leaving);
    EXPECT_EQ(t.firstFailure, c.firstFailure);
    EXPECT_EQ(t.firstRetry, c.firstRetry);
  }
}

TEST(ConfirmTally, entriesGoByAccountAndOnlyProdOrdersOfLiveAccountsAreQueued) {
  const auto groups = worker::confirmsByAccount({pending("a", "1", kNow, "본점"), pending("b", "2", kNow, "지점"),
                                                 pending("c", "3", kNow, "본점"),
                                                 pending("d", "4", kNow, "본점", "NAVER_SMARTSTORE")});
  // Groups follow the order in which each account first appears, with an account's entries kept in
  // their own order.
  ASSERT_EQ(groups.size(), 3u) << "an account name is one account per marketplace";
  EXPECT_EQ(orders(groups[0]), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(orders(groups[1]), (std::vector<std::string>{"b"}));
  EXPECT_EQ(orders(groups[2]), (std::vector<std::string>{"d"}));

  // Only the exact mode PROD together with a non-empty key queues a confirmation.
  EXPECT_TRUE(worker::confirmsWhenTaken("PROD", "642538970006401429"));
  EXPECT_FALSE(worker::confirmsWhenTaken("TEST", "642538970006401429"));
  EXPECT_FALSE(worker::confirmsWhenTaken("PROD", "")) << "simulated accounts leave no key";
}
