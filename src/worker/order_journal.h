// Orders collected but not yet taken by the cloud, kept in one file in the state folder: each
// account's orders are appended and flushed to disk as soon as its fetch ends, before any
// hand-over, and removed only once the cloud has answered for them. A failed hand-over or a
// restart loses none of them; the next cycle offers them first, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace worker {

struct JournalEntry {
  std::string key;               // marketplace ":" order number: one order line, kept once
  std::string mode;              // the run mode of the cycle that collected it
  std::int64_t collectedAt = 0;  // Unix seconds
  std::string order;             // the order's JSON text, as the hand-over sends it
  // Confirming the order at its marketplace once the cloud has it (live accounts only; all empty
  // otherwise): the live adapter's marketplace, the account's display name and the adapter's key
  // for the order. Only collection knows them, so they wait here through a restart; the cloud
  // never sees them.
  std::string confirmMarket;
  std::string confirmAccount;
  std::string confirmKey;
};

// The journal's bounds: at most this many orders, none collected longer ago than this. An order
// past either is dropped (and the cycle says so in the worker log): a cloud that has taken nothing
// for a month is a matter for support, not for a file that grows without end.
inline constexpr std::size_t kJournalMaxOrders = 100000;
inline constexpr std::int64_t kJournalMaxAgeSeconds = std::int64_t{30} * 24 * 3600;

// One entry as a line of the file: a JSON object and "\n".
[[nodiscard]] std::string journalLine(const JournalEntry& entry);
// A line without its "\n"; nullopt when it is not an entry (a damaged line).
[[nodiscard]] std::optional<JournalEntry> readJournalLine(std::string_view line);

// Cuts text arriving in pieces into lines. A last piece without "\n" is a line the program was
// writing when it stopped: it is never handed on.
class LineSplitter {
 public:
  explicit LineSplitter(std::function<void(std::string_view)> onLine) : onLine_(std::move(onLine)) {}
  void feed(std::string_view chunk);

 private:
  std::function<void(std::string_view)> onLine_;
  std::string partial_;
};

// Which entries the bounds keep, given every entry's age in order (oldest first): the indexes of
// those to drop.
[[nodiscard]] std::vector<std::size_t> entriesPastBounds(const std::vector<std::int64_t>& collectedAt,
                                                         std::int64_t now);

class OrderJournal {
 public:
  // `file` empty: the journal lives in memory only (tests that do not look at files).
  explicit OrderJournal(std::string file);

  // Appends the entries whose keys it does not hold yet and flushes them to disk; the error text
  // on failure (the entries are then not held).
  [[nodiscard]] std::optional<std::string> append(const std::vector<JournalEntry>& entries);

  // Hands the held entries on oldest first, at most `batch` at a time; `onBatch` returns false to
  // stop. Damaged lines are skipped. The error text when the file cannot be read.
  [[nodiscard]] std::optional<std::string> forEachBatch(
      std::size_t batch, const std::function<bool(std::vector<JournalEntry>&)>& onBatch) const;

  // Removes the entries with these keys, and those past the bounds (their number in `dropped`);
  // the error text when the file cannot be rewritten (it then still holds them all).
  [[nodiscard]] std::optional<std::string> remove(const std::set<std::string>& keys, std::int64_t now,
                                                  std::size_t* dropped);

  // Entries held.
  [[nodiscard]] std::size_t pending() const;

 private:
  // Reads the file once, for the keys; an unreadable file counts as empty.
  void loadKeys() const;
  // The entry of a line (its order's text only when `withOrder`), under mu_. A line this journal
  // wrote or has read whole before (its key held with the line's hash) is read up to its order,
  // whose text it takes as written: reading every order again at each hand-over and removal was
  // most of a big hand-over's time. Any other line is read whole, so a damaged one is no entry.
  [[nodiscard]] std::optional<JournalEntry> entryOf(std::string_view line, bool withOrder) const;
  // Writes the entries not held yet: nothing when there were none (or no file), else the number of
  // this write (to be flushed to disk) or the error text.
  [[nodiscard]] std::optional<std::variant<std::uint64_t, std::string>> write(const std::vector<JournalEntry>& entries);

  std::string file_;
  mutable std::mutex mu_;
  std::uint64_t written_ = 0;  // appends written to the file so far (under mu_)
  std::mutex syncMu_;          // one flush to disk at a time
  std::uint64_t synced_ = 0;   // appends known to be on the disk (under syncMu_)
  bool partWritten_ = false;  // a write failed part-way: the file may hold lines not in keys_ (under mu_)
  mutable bool loaded_ = false;
  mutable std::map<std::string, std::size_t, std::less<>> keys_;  // held key -> hash of its line
  std::vector<std::string> memoryLines_;  // the file's lines when there is no file
};

}  // namespace worker
