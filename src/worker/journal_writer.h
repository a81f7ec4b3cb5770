// Each account's collected orders go to the journal off the account's collection slot. The flush
// to disk waits for the disk (and for the other accounts' writes it covers); a slot held through it
// keeps the next account of the list from starting. Accounts that end while a flush runs share the
// next write and flush, and an account's cursor moves only once its orders are on disk.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "worker/collect_cursor.h"
#include "worker/order_journal.h"

namespace worker {

class JournalWriter {
 public:
  JournalWriter(OrderJournal& journal, CollectCursors& cursors);
  // Waits for what was added, as finish() does.
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // One account's orders, and its cursor's new place (account key, place) when it has a cursor.
  // Returns at once; thread-safe.
  void add(std::vector<JournalEntry> entries, std::optional<std::pair<std::string, CollectCursor>> place);

  struct Result {
    std::vector<JournalEntry> notJournalled;  // what the journal could not take: to be sent from memory
    std::string journalError;                 // why, the first time
    std::string cursorError;                  // the first failure to write the cursor file
  };
  // Returns once every account added is written and flushed and its cursor committed. Nothing may
  // be added after it.
  [[nodiscard]] Result finish();

 private:
  struct Account {
    std::vector<JournalEntry> entries;
    std::optional<std::pair<std::string, CollectCursor>> place;
  };
  void run();
  // Journals the accounts' orders in one append, then commits their cursors.
  void write(std::vector<Account> accounts);

  OrderJournal& journal_;
  CollectCursors& cursors_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Account> queued_;  // under mu_
  bool closing_ = false;         // under mu_
  Result result_;                // the writing thread's, until it ends
  std::thread thread_;           // not started when the system had no thread to give: add() writes itself
};

}  // namespace worker
