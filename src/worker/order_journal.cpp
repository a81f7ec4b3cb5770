// The journal file of orders not yet taken by the cloud.
#include "worker/order_journal.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "json/encode.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace worker {

namespace {

constexpr int kJournalMode = 0600;

std::size_t lineHash(std::string_view line) { return std::hash<std::string_view>{}(line); }

// Reading back the lines journalLine writes, member by member in its order, without a JSON parse.
bool skip(std::string_view line, std::size_t& at, std::string_view token) {
  if (line.substr(at, token.size()) != token) return false;
  at += token.size();
  return true;
}

// A quoted text without escapes (one with escapes is left to the JSON reader).
bool plainText(std::string_view line, std::size_t& at, std::string& out) {
  if (at >= line.size() || line[at] != '"') return false;
  const auto end = line.find_first_of("\"\\", at + 1);
  if (end == std::string_view::npos || line[end] != '"') return false;
  out.assign(line.substr(at + 1, end - at - 1));
  at = end + 1;
  return true;
}

// The line's members but the order, and the order's text as it stands in the line; nullopt when
// the line is not exactly as journalLine writes one (or a text in it has escapes). The order's text
// is not checked: only a line known to be whole may be taken this way.
std::optional<std::pair<JournalEntry, std::string_view>> readJournalHead(std::string_view line) {
  JournalEntry e;
  std::size_t at = 0;
  if (!skip(line, at, "{\"at\":")) return std::nullopt;
  const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), e.collectedAt);
  if (error != std::errc()) return std::nullopt;
  at = static_cast<std::size_t>(end - line.data());
  if (skip(line, at, ",\"confirm\":{\"account\":") &&
      !(plainText(line, at, e.confirmAccount) && skip(line, at, ",\"key\":") && plainText(line, at, e.confirmKey) &&
        skip(line, at, ",\"market\":") && plainText(line, at, e.confirmMarket) && skip(line, at, "}"))) {
    return std::nullopt;
  }
  if (!skip(line, at, ",\"key\":") || !plainText(line, at, e.key) || e.key.empty() || !skip(line, at, ",\"mode\":") ||
      !plainText(line, at, e.mode) || !skip(line, at, ",\"order\":") || at >= line.size() || line[at] != '{' ||
      line.back() != '}') {
    return std::nullopt;
  }
  return std::make_pair(std::move(e), line.substr(at, line.size() - 1 - at));
}

}  // namespace

std::string journalLine(const JournalEntry& e) {
  // The order goes in as the text it is, so the hand-over sends the very bytes collected.
  std::string confirm;
  if (!e.confirmKey.empty()) {
    confirm = ",\"confirm\":{\"account\":" + json::quote(e.confirmAccount) + ",\"key\":" + json::quote(e.confirmKey) +
              ",\"market\":" + json::quote(e.confirmMarket) + "}";
  }
  return "{\"at\":" + std::to_string(e.collectedAt) + confirm + ",\"key\":" + json::quote(e.key) +
         ",\"mode\":" + json::quote(e.mode) + ",\"order\":" + e.order + "}\n";
}

std::optional<JournalEntry> readJournalLine(std::string_view line) {
  const auto doc = nlohmann::json::parse(line, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto at = doc.find("at");
  const auto key = doc.find("key");
  const auto mode = doc.find("mode");
  const auto order = doc.find("order");
  if (at == doc.end() || !at->is_number_integer() || key == doc.end() || !key->is_string() ||
      key->get_ref<const std::string&>().empty() ||
      mode == doc.end() || !mode->is_string() || order == doc.end() || !order->is_object()) {
    return std::nullopt;
  }
  // The order's text again: written by json::encode from sorted members, it reads back to the
  // same bytes.
  JournalEntry entry;
  entry.key = key->get<std::string>();
  entry.mode = mode->get<std::string>();
  entry.collectedAt = at->get<std::int64_t>();
  entry.order = json::encode(*order);
  // Lines written before orders carried a confirm key have none: nothing to confirm.
  const auto confirm = doc.find("confirm");
  if (confirm != doc.end()) {
    const auto text = [&](const char* name) {
      const auto it = confirm->find(name);
      return it != confirm->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (!confirm->is_object()) return std::nullopt;
    entry.confirmAccount = text("account");
    entry.confirmKey = text("key");
    entry.confirmMarket = text("market");
  }
  return entry;
}

void LineSplitter::feed(std::string_view chunk) {
  for (;;) {
    const auto nl = chunk.find('\n');
    if (nl == std::string_view::npos) {
      partial_.append(chunk);
      return;
    }
    if (partial_.empty()) {
      onLine_(chunk.substr(0, nl));
    } else {
      partial_.append(chunk.substr(0, nl));
      onLine_(partial_);
      partial_.clear();
    }
    chunk.remove_prefix(nl + 1);
  }
}

std::vector<std::size_t> entriesPastBounds(const std::vector<std::int64_t>& collectedAt, std::int64_t now) {
  std::vector<std::size_t> drop;
  const std::size_t over = collectedAt.size() > kJournalMaxOrders ? collectedAt.size() - kJournalMaxOrders : 0;
  for (std::size_t i = 0; i < collectedAt.size(); ++i) {
    // The oldest go first when there are too many.
    if (i < over || now - collectedAt[i] > kJournalMaxAgeSeconds) drop.push_back(i);
  }
  return drop;
}

OrderJournal::OrderJournal(std::string file) : file_(std::move(file)) {}

void OrderJournal::loadKeys() const {
  if (loaded_) return;
  loaded_ = true;
  if (file_.empty()) return;
  LineSplitter lines([&](std::string_view line) {
    if (auto e = readJournalLine(line)) keys_[std::move(e->key)] = lineHash(line);
  });
  (void)platform::readFileChunks(file_, [&](std::string_view chunk) { lines.feed(chunk); });
}

std::optional<JournalEntry> OrderJournal::entryOf(std::string_view line, bool withOrder) const {
  if (auto head = readJournalHead(line)) {
    const auto held = keys_.find(head->first.key);
    if (held != keys_.end() && held->second == lineHash(line)) {
      if (withOrder) head->first.order = head->second;
      return std::move(head->first);
    }
  }
  return readJournalLine(line);
}

std::optional<std::variant<std::uint64_t, std::string>> OrderJournal::write(const std::vector<JournalEntry>& entries) {
  std::lock_guard lock(mu_);
  loadKeys();
  // Written a piece at a time: the text of many accounts' orders at once would stay in the heap.
  constexpr std::size_t kPiece = 64 * 1024;
  platform::AppendFile out;
  std::string text;
  bool any = false;
  auto put = [&]() -> std::optional<std::string> {
    any = any || !text.empty();
    if (file_.empty()) {
      LineSplitter lines([&](std::string_view line) { memoryLines_.emplace_back(line); });
      lines.feed(text);
    } else if (!text.empty()) {
      if (!out.isOpen()) {
        if (auto error = out.open(file_, kJournalMode)) return "open " + file_ + ": " + *error;
      }
      if (!out.append(text)) {
        partWritten_ = true;
        return "write " + file_;
      }
    }
    text.clear();
    return std::nullopt;
  };
  std::vector<std::pair<const std::string*, std::size_t>> added;  // key, hash of its line
  std::set<std::string_view> inThisCall;
  for (const auto& e : entries) {
    if (keys_.count(e.key) > 0 || !inThisCall.insert(e.key).second) continue;
    const std::string line = journalLine(e);
    added.emplace_back(&e.key, lineHash(std::string_view(line).substr(0, line.size() - 1)));
    text += line;
    if (text.size() >= kPiece) {
      if (auto error = put()) return *error;
    }
  }
  if (auto error = put()) return *error;
  if (!any) return std::nullopt;
  for (const auto& [key, hash] : added) keys_[*key] = hash;
  if (file_.empty()) return std::nullopt;
  return ++written_;
}

std::optional<std::string> OrderJournal::append(const std::vector<JournalEntry>& entries) {
  std::uint64_t mine = 0;
  if (auto written = write(entries)) {
    if (auto* error = std::get_if<std::string>(&*written)) return *error;
    mine = std::get<std::uint64_t>(*written);
  }
  if (mine == 0) return std::nullopt;
  // Group commit: accounts that end together share one flush to disk, which covers every append
  // written before it began; each caller returns only once its own lines are on the disk.
  std::lock_guard sync(syncMu_);
  if (synced_ >= mine) return std::nullopt;
  std::uint64_t upTo = 0;
  {
    std::lock_guard lock(mu_);
    upTo = written_;
  }
  platform::AppendFile out;
  if (auto error = out.open(file_, kJournalMode)) return "open " + file_ + ": " + *error;
  if (!out.flushToDisk()) return "sync " + file_;
  synced_ = upTo;
  return std::nullopt;
}

std::optional<std::string> OrderJournal::forEachBatch(
    std::size_t batch, const std::function<bool(std::vector<JournalEntry>&)>& onBatch) const {
  std::vector<JournalEntry> pendingBatch;
  bool going = true;
  auto take = [&](std::string_view line) {
    if (!going) return;
    std::optional<JournalEntry> e;
    {
      std::lock_guard lock(mu_);
      loadKeys();
      e = entryOf(line, true);
    }
    if (!e) return;
    pendingBatch.push_back(std::move(*e));
    if (pendingBatch.size() >= batch) {
      going = onBatch(pendingBatch);
      pendingBatch.clear();
    }
  };
  if (file_.empty()) {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(mu_);
      lines = memoryLines_;
    }
    for (const auto& l : lines) take(l);
  } else if (platform::fileKind(file_) != platform::FileKind::Missing) {
    // Read without the lock: appends land whole at the end (a line being written is not handed on),
    // and a rewrite replaces the file by renaming, so this pass reads one version or the other.
    LineSplitter lines(take);
    if (auto error = platform::readFileChunks(file_, [&](std::string_view chunk) { lines.feed(chunk); })) {
      return error;
    }
  }
  if (going && !pendingBatch.empty()) (void)onBatch(pendingBatch);
  return std::nullopt;
}

std::optional<std::string> OrderJournal::remove(const std::set<std::string>& keys, std::int64_t now,
                                                std::size_t* dropped) {
  if (dropped) *dropped = 0;
  std::lock_guard lock(mu_);
  loadKeys();
  // Every entry held was taken, as at the end of most cycles: nothing stays, so the file is emptied
  // without reading it through.
  if (!keys_.empty() && !partWritten_ &&
      std::all_of(keys_.begin(), keys_.end(), [&](const auto& held) { return keys.count(held.first) > 0; })) {
    if (file_.empty()) {
      memoryLines_.clear();
    } else if (auto error = platform::replaceFile(file_, "", kJournalMode)) {
      return error;
    }
    keys_.clear();
    return std::nullopt;
  }
  // The lines that stay, with their keys and their ages for the bounds.
  std::vector<std::string> kept;
  std::vector<std::string> keptKeys;
  std::vector<std::int64_t> ages;
  std::size_t removed = 0;
  auto keepUnlessTaken = [&](std::string_view line) {
    auto e = entryOf(line, false);
    if (!e) {
      ++removed;  // a damaged line is no order any more: rewriting drops it
      return;
    }
    if (keys.count(e->key) > 0) {
      ++removed;
      return;
    }
    kept.emplace_back(line);
    keptKeys.push_back(std::move(e->key));
    ages.push_back(e->collectedAt);
  };
  if (file_.empty()) {
    for (const auto& l : memoryLines_) keepUnlessTaken(l);
  } else if (platform::fileKind(file_) != platform::FileKind::Missing) {
    LineSplitter lines(keepUnlessTaken);
    if (auto error = platform::readFileChunks(file_, [&](std::string_view chunk) { lines.feed(chunk); })) {
      return error;
    }
  }
  const auto past = entriesPastBounds(ages, now);
  if (removed == 0 && past.empty()) return std::nullopt;
  std::vector<bool> drop(kept.size(), false);
  for (const auto i : past) drop[i] = true;
  std::string text;
  std::vector<std::string> memory;
  std::map<std::string, std::size_t, std::less<>> stillHeld;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (drop[i]) continue;
    stillHeld[std::move(keptKeys[i])] = lineHash(kept[i]);
    if (file_.empty()) {
      memory.push_back(std::move(kept[i]));
    } else {
      text += kept[i];
      text += '\n';
    }
  }
  if (file_.empty()) {
    memoryLines_ = std::move(memory);
  } else if (auto error = platform::replaceFile(file_, text, kJournalMode)) {
    return error;
  }
  keys_ = std::move(stillHeld);
  partWritten_ = false;
  if (dropped) *dropped = past.size();
  return std::nullopt;
}

std::size_t OrderJournal::pending() const {
  std::lock_guard lock(mu_);
  loadKeys();
  return keys_.size();
}

}  // namespace worker
