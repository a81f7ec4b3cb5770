// The journal's writer of a cycle: every account's orders reach the journal from many slots at once,
// and an account's cursor moves only when its orders did; what the journal could not take comes
// back to be sent from memory.
#include "worker/journal_writer.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// One read-to time for every cursor; the tests compare only for equality.
const mall::TimePoint kReadTo = std::chrono::system_clock::from_time_t(1797411907);

// The key joins the marketplace tag, the account and n, so every account and order pair has its
// own key.
worker::JournalEntry entry(const std::string& account, int n) {
  worker::JournalEntry e;
  e.key = "COUPANG:" + account + "-" + std::to_string(n);
  e.mode = "TEST";
  e.collectedAt = 1765000000;
  e.order = R"({"mall_name":")" + account + R"(","mall_order_id":")" + std::to_string(n) + R"("})";
  return e;
}

std::string accountName(int i) { return "쿠팡" + std::to_string(i); }

// Each test works in its own temporary folder, named from the run's random seed and the test name,
// and the folder is emptied before and removed after.
class JournalWriterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("journal-writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  [[nodiscard]] std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// 24 threads each add 30 orders and their account's cursor at the same time. After finish, a
// journal and cursor file opened again from disk hold all 720 orders and every account's cursor.
TEST_F(JournalWriterFiles, accountsEndingTogetherAreAllJournalledAndTheirCursorsMoveWithThem) {
  constexpr int kAccounts = 24;
  constexpr int kOrders = 30;
  worker::OrderJournal journal(path("pending_orders.jsonl"));
  worker::CollectCursors cursors(path("collect_cursors.json"));
  worker::JournalWriter writer(journal, cursors);
  std::vector<std::thread> slots;
  for (int a = 0; a < kAccounts; ++a) {
    slots.emplace_back([&, a] {
      std::vector<worker::JournalEntry> entries;
      for (int n = 0; n < kOrders; ++n) entries.push_back(entry(accountName(a), n));
      writer.add(std::move(entries), std::pair("COUPANG:" + accountName(a), worker::CollectCursor{kReadTo, std::nullopt}));
    });
  }
  for (auto& s : slots) s.join();
  // Called only after every thread has joined, so all adds are in before the result is read.
  const auto result = writer.finish();
  EXPECT_TRUE(result.notJournalled.empty());
  EXPECT_EQ(result.journalError, "");
  EXPECT_EQ(result.cursorError, "");

  // What a restarted program finds on disk.
  worker::OrderJournal again(path("pending_orders.jsonl"));
  EXPECT_EQ(again.pending(), static_cast<std::size_t>(kAccounts * kOrders));
  worker::CollectCursors cursorsAgain(path("collect_cursors.json"));
  // The cursor file must load without an error before its entries are checked.
  ASSERT_EQ(cursorsAgain.load(), std::nullopt);
  for (int a = 0; a < kAccounts; ++a) {
    EXPECT_EQ(cursorsAgain.find("COUPANG:" + accountName(a)), (worker::CollectCursor{kReadTo, std::nullopt})) << a;
  }
}

// Every pairing of a writable or blocked journal with a writable or blocked cursor file, checking
// that a cursor is saved only when its orders are.
TEST_F(JournalWriterFiles, aCursorMovesOnlyWhenItsOrdersAreInTheJournal) {
  struct Case {
    const char* name;
    bool journalWrites;
    bool cursorFileWrites;
  };
  const std::array cases{
      Case{"both written", true, true},
      Case{"the journal cannot be written", false, true},
      Case{"the cursor file cannot be written", true, false},
      Case{"neither", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, so the blockers set up for one case do not carry into the next.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // A plain file where the journal's folder should be; a folder where the cursor file's temporary
    // copy would go.
    if (!c.journalWrites) std::ofstream(path("not-a-folder")) << "x";
    // A folder at the path of the cursor file's temporary copy makes the cursor write fail.
    if (!c.cursorFileWrites) std::filesystem::create_directories(path("collect_cursors.json.tmp/inside"));
    // The journal path lies under a plain file, so its folder cannot be created and every append
    // fails.
    const std::string journalFile = c.journalWrites ? path("pending_orders.jsonl") : path("not-a-folder/pending.jsonl");
    worker::OrderJournal journal(journalFile);
    worker::CollectCursors cursors(path("collect_cursors.json"));
    worker::JournalWriter writer(journal, cursors);
    writer.add({entry("본점", 1), entry("본점", 2)}, std::pair("COUPANG:본점", worker::CollectCursor{kReadTo, std::nullopt}));
    // Orders without a cursor still count: with the first add, 3 orders either reach the journal
    // or come back.
    writer.add({entry("지점", 1)}, std::nullopt);  // an account without a cursor (a simulated one)
    const auto result = writer.finish();

    // In each case the 3 orders end up in the journal or in notJournalled, never both. A cursor
    // error appears only when the journal was written and the cursor file was not. In the
    // "neither" case the cursor is not moved and cursorError stays empty.
    EXPECT_EQ(journal.pending(), c.journalWrites ? 3u : 0u);
    EXPECT_EQ(result.notJournalled.size(), c.journalWrites ? 0u : 3u) << "sent from memory instead";
    EXPECT_EQ(result.journalError.empty(), c.journalWrites);
    const bool moved = cursors.find("COUPANG:본점").has_value();
    EXPECT_EQ(moved, c.journalWrites) << "the place follows the orders, never runs ahead of them";
    EXPECT_EQ(result.cursorError.empty(), !c.journalWrites || c.cursorFileWrites);
  }
}

}  // namespace
