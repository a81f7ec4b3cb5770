// The journal's writing thread for one collection cycle.
#include "worker/journal_writer.h"

#include <iterator>
#include <system_error>

namespace worker {

JournalWriter::JournalWriter(OrderJournal& journal, CollectCursors& cursors) : journal_(journal), cursors_(cursors) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Without a thread of its own each account writes in its slot, as slow as before but as safe.
  }
}

JournalWriter::~JournalWriter() { (void)finish(); }

void JournalWriter::add(std::vector<JournalEntry> entries, std::optional<std::pair<std::string, CollectCursor>> place) {
  if (!thread_.joinable()) {
    std::vector<Account> one;
    one.push_back({std::move(entries), std::move(place)});
    std::lock_guard lock(mu_);  // the slots call at once; the result is shared
    write(std::move(one));
    return;
  }
  {
    std::lock_guard lock(mu_);
    queued_.push_back({std::move(entries), std::move(place)});
  }
  changed_.notify_one();
}

JournalWriter::Result JournalWriter::finish() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  changed_.notify_one();
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

void JournalWriter::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !queued_.empty(); });
    if (queued_.empty()) return;  // closing, and everything written
    std::vector<Account> batch = std::move(queued_);
    queued_.clear();
    lock.unlock();
    try {
      write(std::move(batch));
    } catch (...) {
      // As a fault in an account's own task: what did not reach the journal is not handed over this
      // cycle, and its cursor did not move, so the next cycle reads it again.
    }
    lock.lock();
  }
}

void JournalWriter::write(std::vector<Account> accounts) {
  std::size_t count = 0;
  for (const auto& a : accounts) count += a.entries.size();
  std::vector<JournalEntry> entries;
  entries.reserve(count);
  std::vector<std::pair<std::string, CollectCursor>> places;
  for (auto& a : accounts) {
    entries.insert(entries.end(), std::make_move_iterator(a.entries.begin()), std::make_move_iterator(a.entries.end()));
    if (a.place) places.push_back(std::move(*a.place));
  }
  if (auto error = journal_.append(entries)) {
    // Their cursors stay where they were: the next cycle reads these orders again.
    if (result_.journalError.empty()) result_.journalError = *error;
    for (auto& e : entries) result_.notJournalled.push_back(std::move(e));
    return;
  }
  if (places.empty()) return;
  if (auto error = cursors_.commit(places); error && result_.cursorError.empty()) result_.cursorError = *error;
}

}  // namespace worker
