// The journal of orders not yet taken by the cloud: its lines, its bounds, and the file across
// appends, batches, removals and a restart.
#include "worker/order_journal.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "json/encode.h"
#include "worker/cloud_order.h"

namespace {

// The order comes from a line with markup characters and spaces in the mall name, Hangul text and
// a fractional price, so round trips also test escaping. The key is the marketplace tag plus the
// id.
worker::JournalEntry entry(const std::string& id, std::int64_t at = 1765000000, const std::string& mode = "TEST") {
  mall::OrderItem line;
  line.mallOrderID = id;
  line.mallName = "쿠팡 <본점> & 직영";
  line.productCode = "0000042185";
  line.optionName = "한돈 돈마호크 2kg";
  line.quantity = 2;
  line.orderPrice = 11900.5;
  line.buyerName = "최유나";
  line.orderedAt = std::chrono::system_clock::from_time_t(1700000000);
  worker::JournalEntry e;
  e.key = "COUPANG:" + id;
  e.mode = mode;
  e.collectedAt = at;
  e.order = json::encode(worker::toJson(worker::makeCloudOrder(line)));
  return e;
}

// Each test gets its own temporary folder, named from the random seed and the test name, holding a
// single journal file.
class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("order-journal-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  [[nodiscard]] std::string file() const { return (dir_ / "pending_orders.jsonl").string(); }
  // The raw bytes of the journal file, used to check what a rewrite left on disk.
  [[nodiscard]] std::string text() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every held key, batch by batch.
  static std::vector<std::vector<std::string>> batches(const worker::OrderJournal& j, std::size_t size, int stopAfter = -1) {
    std::vector<std::vector<std::string>> out;
    // forEachBatch returns false when the walk had no error. The callback keeps the walk going by
    // returning true, and stopAfter -1 never stops it.
    EXPECT_FALSE(j.forEachBatch(size, [&](std::vector<worker::JournalEntry>& b) {
      out.emplace_back();
      for (const auto& e : b) out.back().push_back(e.key);
      // With stopAfter 1 the first batch returns false and the walk ends after one batch.
      return stopAfter < 0 || static_cast<int>(out.size()) < stopAfter;
    }));
    return out;
  }

  std::filesystem::path dir_;
};

}  // namespace

// journalLine ends in a newline, and readJournalLine takes the line without it; the order bytes
// come back unchanged.
TEST(OrderJournalLine, anEntryReadsBackToTheSameOrderBytes) {
  const auto e = entry("20261216-CP-48213");
  const std::string line = worker::journalLine(e);
  ASSERT_EQ(line.back(), '\n');
  const auto back = worker::readJournalLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key, e.key);
  EXPECT_EQ(back->mode, "TEST");
  EXPECT_EQ(back->collectedAt, e.collectedAt);
  EXPECT_EQ(back->order, e.order);  // escapes, Hangul and the fraction as they were
}

// The confirm market, account and key are kept beside the order, not inside it. A line with an
// empty confirm key has no confirm member at all.
TEST(OrderJournalLine, theConfirmKeyRidesAlongAndNeverInsideTheOrder) {
  struct Case {
    const char* name;
    std::string market, account, key;
  };
  for (const auto& c : std::vector<Case>{{"a live Coupang line", "COUPANG", "쿠팡 \"본점\"", "642538970006401429"},
                                         {"a simulated line", "", "", ""}}) {
    SCOPED_TRACE(c.name);
    auto e = entry("29000012345678-3000000001");
    e.confirmMarket = c.market;
    e.confirmAccount = c.account;
    e.confirmKey = c.key;
    const std::string line = worker::journalLine(e);
    const auto back = worker::readJournalLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->confirmMarket, c.market);
    EXPECT_EQ(back->confirmAccount, c.account);
    EXPECT_EQ(back->confirmKey, c.key);
    EXPECT_EQ(back->order, e.order) << "the order the cloud gets is untouched";
    if (!c.key.empty()) {
      EXPECT_EQ(back->order.find(c.key), std::string::npos);
    }
    EXPECT_EQ(line.find("\"confirm\"") != std::string::npos, !c.key.empty()) << "no member for nothing to confirm";
  }
  // A confirm member alone, without the market and account it goes with, makes the line no entry.
  EXPECT_FALSE(worker::readJournalLine(R"({"at":1,"confirm":"x","key":"k","mode":"TEST","order":{}})"));
}

// Empty text, a cut-off object, an array, a missing order, a text at, an empty key and an array
// order are each refused.
TEST(OrderJournalLine, damagedLinesAreNoEntries) {
  for (const char* line : {"", "{", "[]", R"({"at":1,"key":"k","mode":"TEST"})", R"({"at":"1","key":"k","mode":"TEST","order":{}})",
                           R"({"at":1,"key":"","mode":"TEST","order":{}})", R"({"at":1,"key":"k","mode":"TEST","order":[]})"}) {
    EXPECT_FALSE(worker::readJournalLine(line)) << line;
  }
}

// Every cut point from 0 to the full length gives the same whole lines, the empty one included.
// The unterminated torn is held back and never handed on.
TEST(OrderJournalLine, theSplitterHandsOnWholeLinesOnlyWhereverTheChunksEnd) {
  const std::string text = "alpha\nbeta\n\ngamma\ntorn";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::vector<std::string> lines;
    worker::LineSplitter s([&](std::string_view l) { lines.emplace_back(l); });
    s.feed(std::string_view(text).substr(0, cut));
    s.feed(std::string_view(text).substr(cut));
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha", "beta", "", "gamma"})) << "cut at " << cut;
  }
}

// entriesPastBounds returns the positions to drop. It drops any entry older than
// kJournalMaxAgeSeconds (one exactly at the age stays), and the earliest positions beyond
// kJournalMaxOrders.
TEST(OrderJournalBounds, theOldestGoWhenThereAreTooManyAndAnyPastTheAge) {
  const std::int64_t now = 1765000000;
  const std::int64_t old = now - worker::kJournalMaxAgeSeconds - 1;
  struct Case {
    const char* name;
    std::vector<std::int64_t> ages;
    std::vector<std::size_t> dropped;
  };
  // kJournalMaxOrders + 2 entries with the same time, so positions 0 and 1, the two earliest, are
  // dropped.
  std::vector<std::int64_t> tooMany(worker::kJournalMaxOrders + 2, now);
  const std::vector<Case> cases{
      {"none", {}, {}},
      {"young", {now - 10, now}, {}},
      {"just at the age", {now - worker::kJournalMaxAgeSeconds}, {}},
      {"past the age, wherever it stands", {now, old, now}, {1}},
      {"two too many", tooMany, {0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(worker::entriesPastBounds(c.ages, now), c.dropped) << c.name;
}

// Keys already held and keys repeated within one call are added once: 1, 2, 3 and then 2, 4, 4, 5
// hold 5 keys, walked in batches of 2 in the order they were appended.
TEST_F(JournalFile, appendedOrdersComeBackOldestFirstInBatchesAndSurviveARestart) {
  {
    worker::OrderJournal j(file());
    // append returns false on success.
    ASSERT_FALSE(j.append({entry("1"), entry("2"), entry("3")}));
    ASSERT_FALSE(j.append({entry("2"), entry("4"), entry("4"), entry("5")}));  // held keys are not doubled
    EXPECT_EQ(j.pending(), 5u);
    EXPECT_EQ(batches(j, 2), (std::vector<std::vector<std::string>>{
                                 {"COUPANG:1", "COUPANG:2"}, {"COUPANG:3", "COUPANG:4"}, {"COUPANG:5"}}));
    EXPECT_EQ(batches(j, 2, 1).size(), 1u) << "a stop ends the walk";
  }
  // Opened after the first journal has gone out of scope, so only the file carries the keys
  // across.
  worker::OrderJournal again(file());
  EXPECT_EQ(again.pending(), 5u);
  ASSERT_FALSE(again.append({entry("1")}));
  EXPECT_EQ(again.pending(), 5u) << "a restarted journal knows its keys";
}

// A line cut off by hand at the file's end is skipped on restart. The next rewrite leaves it out
// and ends the file on a newline.
TEST_F(JournalFile, removalKeepsTheRestAndAStoppedWriteLeavesNoOrder) {
  worker::OrderJournal j(file());
  ASSERT_FALSE(j.append({entry("1"), entry("2"), entry("3")}));
  // A program stopped in the middle of a line, and a damaged line from somewhere else.
  {
    std::ofstream out(file(), std::ios::app | std::ios::binary);
    out << "{\"at\":1,\"ke";
  }
  worker::OrderJournal restarted(file());
  EXPECT_EQ(restarted.pending(), 3u);
  EXPECT_EQ(batches(restarted, 10), (std::vector<std::vector<std::string>>{{"COUPANG:1", "COUPANG:2", "COUPANG:3"}}));

  std::size_t dropped = 99;
  // dropped starts at 99 so the 0 afterwards shows remove wrote it.
  ASSERT_FALSE(restarted.remove({"COUPANG:2"}, 1765000000, &dropped));
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(restarted.pending(), 2u);
  EXPECT_EQ(batches(restarted, 10), (std::vector<std::vector<std::string>>{{"COUPANG:1", "COUPANG:3"}}));
  // The cut-off fragment is gone from the file after the rewrite.
  EXPECT_EQ(text().find("\"ke\n"), std::string::npos);
  EXPECT_EQ(text().back(), '\n') << "the rewrite leaves whole lines";
#ifndef _WIN32  // the per-user APPDATA of Windows needs no mode of its own
  // Only the owner may read and write the rewritten file.
  EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

// Even with no taken keys, remove drops entries past the age and counts them; the entry 60 seconds
// past the age is the one dropped.
TEST_F(JournalFile, ordersPastTheAgeAreDroppedAndCounted) {
  worker::OrderJournal j(file());
  const std::int64_t now = 1765000000;
  ASSERT_FALSE(j.append({entry("old", now - worker::kJournalMaxAgeSeconds - 60), entry("new", now)}));
  std::size_t dropped = 0;
  ASSERT_FALSE(j.remove({}, now, &dropped));
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(batches(j, 10), (std::vector<std::vector<std::string>>{{"COUPANG:new"}}));
}

// Quotes and backslashes in a key or an account name, a live entry with a confirm key and a
// simulated one all come back field for field. This holds both from the journal that wrote them
// and from one reopened on the file.
TEST_F(JournalFile, entriesComeBackAsTheyWentInWhateverTheirTexts) {
  struct Case {
    const char* name;
    worker::JournalEntry entry;
  };
  auto confirmed = [](const std::string& id, std::string account) {
    auto e = entry(id, 1765000123, "PROD");
    e.confirmMarket = "COUPANG";
    e.confirmAccount = std::move(account);
    e.confirmKey = "642538970006401429";
    return e;
  };
  auto oddKey = entry("x");
  oddKey.key = "11ST:\"쌍따옴표\" \\ 주문";
  const std::vector<Case> cases{
      {"a simulated line", entry("20261216-CP-48213")},
      {"a live line with its confirm key", confirmed("29000012345678-3000000001", "쿠팡 본점")},
      {"an account name with quotes and a backslash", confirmed("29000012345678-3000000002", "쿠팡 \"본점\" \\ 1")},
      {"a key with quotes and a backslash", oddKey},
  };
  worker::OrderJournal j(file());
  std::vector<worker::JournalEntry> all;
  for (const auto& c : cases) all.push_back(c.entry);
  ASSERT_FALSE(j.append(all));
  worker::OrderJournal restarted(file());
  // The same checks run on the writing journal and on the reopened one.
  for (const auto* journal : {&j, &restarted}) {
    std::vector<worker::JournalEntry> back;
    ASSERT_FALSE(journal->forEachBatch(10, [&](std::vector<worker::JournalEntry>& b) {
      back.insert(back.end(), b.begin(), b.end());
      return true;
    }));
    ASSERT_EQ(back.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto& want = cases[i].entry;
      SCOPED_TRACE(std::string(cases[i].name) + (journal == &j ? ", as written" : ", after a restart"));
      EXPECT_EQ(back[i].key, want.key);
      EXPECT_EQ(back[i].mode, want.mode);
      EXPECT_EQ(back[i].collectedAt, want.collectedAt);
      EXPECT_EQ(back[i].order, want.order);
      EXPECT_EQ(back[i].confirmMarket, want.confirmMarket);
      EXPECT_EQ(back[i].confirmAccount, want.confirmAccount);
      EXPECT_EQ(back[i].confirmKey, want.confirmKey);
    }
  }
}

// The file is edited behind the open journal, and forEachBatch reads the lines as they now stand.
// An order cut open or a damaged head drops the line, while an order changed but still whole is
// handed on with its new content. The rewrite after removing keys 1 and 3 keeps that whole line (1
// pending) or drops the damaged one (0).
TEST_F(JournalFile, aLineChangedBehindTheJournalsBackIsReadAsItNowStands) {
  struct Case {
    const char* name;
    std::string from, to;             // in the second line
    std::vector<std::string> keys;    // handed on
    std::string secondOrderHas;       // when the second line is handed on
  };
  const std::vector<Case> cases{
      {"the order cut open", "\"quantity\":2", "\"quantity\":", {"COUPANG:1", "COUPANG:3"}, ""},
      {"the order changed but whole", "\"quantity\":2", "\"quantity\":5", {"COUPANG:1", "COUPANG:2", "COUPANG:3"},
       "\"quantity\":5"},
      {"the head damaged", "\"mode\":\"TEST\"", "\"mode\":TEST", {"COUPANG:1", "COUPANG:3"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file());
    worker::OrderJournal j(file());
    ASSERT_FALSE(j.append({entry("1"), entry("2"), entry("3")}));
    std::string t = text();
    // Start of the second line; every edit must fall before that line's newline.
    const auto second = t.find('\n') + 1;
    const auto at = t.find(c.from, second);
    ASSERT_LT(at, t.find('\n', second));
    t.replace(at, c.from.size(), c.to);
    // Overwrites the file with the edited text while j still holds its own view.
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << t;

    std::vector<worker::JournalEntry> back;
    ASSERT_FALSE(j.forEachBatch(10, [&](std::vector<worker::JournalEntry>& b) {
      back.insert(back.end(), b.begin(), b.end());
      return true;
    }));
    std::vector<std::string> keys;
    for (const auto& e : back) keys.push_back(e.key);
    EXPECT_EQ(keys, c.keys) << "a damaged line is never handed on";
    // Checks the content only when all three came back, so back[1] is the edited second line.
    if (!c.secondOrderHas.empty() && back.size() == 3) {
      EXPECT_NE(back[1].order.find(c.secondOrderHas), std::string::npos) << back[1].order;
    }
    std::size_t dropped = 0;
    ASSERT_FALSE(j.remove({"COUPANG:1", "COUPANG:3"}, 1765000000, &dropped));
    worker::OrderJournal restarted(file());
    EXPECT_EQ(restarted.pending(), c.keys.size() == 3 ? 1u : 0u) << "the rewrite keeps a whole line, drops a damaged one";
  }
}

// Keys the journal never held are ignored. Taking everything leaves a file with no bytes, and the
// journal still accepts orders after any removal.
TEST_F(JournalFile, whatTheCloudTookLeavesTheFileAndTheRestStays) {
  struct Case {
    const char* name;
    std::set<std::string> taken;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases{
      {"everything", {"COUPANG:1", "COUPANG:2", "COUPANG:3"}, {}},
      {"everything and keys it never held", {"COUPANG:1", "COUPANG:2", "COUPANG:3", "COUPANG:9"}, {}},
      {"all but one", {"COUPANG:1", "COUPANG:3"}, {"COUPANG:2"}},
      {"nothing", {}, {"COUPANG:1", "COUPANG:2", "COUPANG:3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file());
    worker::OrderJournal j(file());
    ASSERT_FALSE(j.append({entry("1"), entry("2"), entry("3")}));
    std::size_t dropped = 0;
    ASSERT_FALSE(j.remove(c.taken, 1765000000, &dropped));
    EXPECT_EQ(j.pending(), c.left.size());
    if (c.left.empty()) {
      EXPECT_EQ(text(), "");
    }
    worker::OrderJournal restarted(file());
    const auto walked = batches(restarted, 10);
    // A journal with nothing left is walked in no batches, so an empty walk stands for no keys.
    EXPECT_EQ(walked.empty() ? std::vector<std::string>{} : walked.front(), c.left);
    // The journal goes on taking orders after the removal.
    ASSERT_FALSE(j.append({entry("4")}));
    EXPECT_EQ(j.pending(), c.left.size() + 1);
  }
}

// An empty path keeps the journal in memory only, with the same key deduplication, removal and
// batching as a file-backed one.
TEST(OrderJournalMemory, withoutAFileItKeepsTheSameRules) {
  worker::OrderJournal j("");
  ASSERT_FALSE(j.append({entry("1"), entry("2"), entry("1")}));
  EXPECT_EQ(j.pending(), 2u);
  std::size_t dropped = 0;
  ASSERT_FALSE(j.remove({"COUPANG:1"}, 1765000000, &dropped));
  std::vector<std::string> keys;
  ASSERT_FALSE(j.forEachBatch(5, [&](std::vector<worker::JournalEntry>& b) {
    for (const auto& e : b) keys.push_back(e.key);
    return true;
  }));
  EXPECT_EQ(keys, std::vector<std::string>{"COUPANG:2"});
}
