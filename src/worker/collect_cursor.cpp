// The collection cursors: where the next fetch starts, and their file.
#include "worker/collect_cursor.h"

#include <nlohmann/json.hpp>

#include "json/encode.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace worker {

namespace {

using mall::TimePoint;
using mall::live::ResumePoint;

// Owner read and write only, because the file holds page tokens.
constexpr int kCursorFileMode = 0600;

// Times go to the file as Unix milliseconds: the marketplaces' windows are no finer.
std::int64_t toMs(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
TimePoint fromMs(std::int64_t ms) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(ms)));
}

// 2200-01-01 UTC: a later (or negative) time is damage, and would overflow the clock's nanoseconds.
constexpr std::int64_t kLatestMs = 7258118400000;

// A missing key, a non-integer, or a value outside 0..kLatestMs counts as absent.
std::optional<std::int64_t> msAt(const nlohmann::json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
  const auto ms = it->get<std::int64_t>();
  if (ms < 0 || ms > kLatestMs) return std::nullopt;
  return ms;
}

std::optional<std::string> textAt(const nlohmann::json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// read_to is required. unfinished may be absent, but if present it must hold all four members with
// from no later than to; otherwise the whole entry is rejected.
std::optional<CollectCursor> readCursor(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  const auto readTo = msAt(v, "read_to");
  if (!readTo) return std::nullopt;
  CollectCursor c{fromMs(*readTo), std::nullopt};
  const auto it = v.find("unfinished");
  if (it == v.end()) return c;
  if (!it->is_object()) return std::nullopt;
  const auto from = msAt(*it, "from");
  const auto to = msAt(*it, "to");
  auto token = textAt(*it, "token");
  auto extra = textAt(*it, "extra");
  if (!from || !to || !token || !extra || *from > *to) return std::nullopt;
  c.unfinished = ResumePoint{fromMs(*from), fromMs(*to), std::move(*token), std::move(*extra)};
  return c;
}

}  // namespace

FetchStart nextFetch(const std::optional<CollectCursor>& cursor, TimePoint now, TimePoint::duration lookback,
                     TimePoint::duration overlap, TimePoint::duration maxLookback) {
  // No cursor, or one ahead of now, starts as a first collection. keptReadTo stays empty, so
  // advanced takes the new end as it is.
  if (!cursor || cursor->readTo > now) return FetchStart{now - lookback, std::nullopt, std::nullopt, false};
  // With now at 12:00 and readTo at 11:00, the fetch starts at 10:50, resumes the unfinished
  // window first, and keeps 11:00 as the floor for the next end.
  FetchStart start{cursor->readTo - overlap, cursor->unfinished, cursor->readTo, false};
  // A 40-day-old cursor with a 30-day reach and a 24-hour look-back starts 30 days back and is
  // marked clipped. The larger reach wins, so a clipped start is never later than a first
  // collection's.
  const TimePoint furthest = now - std::max(maxLookback, lookback);
  if (start.since < furthest) {
    start.since = furthest;
    start.clipped = true;
  }
  return start;
}

CollectCursor advanced(const FetchStart& start, TimePoint readTo, std::optional<ResumePoint> unfinished) {
  // If the kept end is 11:00 and this fetch only got to 10:58, the cursor stays at 11:00.
  return CollectCursor{start.keptReadTo ? std::max(*start.keptReadTo, readTo) : readTo, std::move(unfinished)};
}

// The map iterates by account name and the Sorted object writes by key, so the same cursors always
// encode to the same bytes, ending in a newline.
std::string encodeCursors(const std::map<std::string, CollectCursor>& cursors) {
  json::Sorted accounts = json::Sorted::object();
  for (const auto& [account, c] : cursors) {
    json::Sorted entry{{"read_to", toMs(c.readTo)}};
    if (c.unfinished) {
      entry["unfinished"] = {{"from", toMs(c.unfinished->windowFrom)},
                             {"to", toMs(c.unfinished->windowTo)},
                             {"token", c.unfinished->token},
                             {"extra", c.unfinished->extra}};
    }
    accounts[account] = std::move(entry);
  }
  return json::encode(json::Sorted{{"accounts", std::move(accounts)}}) + "\n";
}

std::optional<std::map<std::string, CollectCursor>> decodeCursors(std::string_view text) {
  // Parsing with exceptions off yields a discarded value on bad text, which then fails the object
  // check.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto accounts = doc.find("accounts");
  if (accounts == doc.end() || !accounts->is_object()) return std::nullopt;
  std::map<std::string, CollectCursor> out;
  for (const auto& [account, v] : accounts->items()) {
    auto c = readCursor(v);
    // One bad entry or an empty account name rejects the whole file, so no partial set is ever
    // kept.
    if (!c || account.empty()) return std::nullopt;
    out.emplace(account, std::move(*c));
  }
  return out;
}

CollectCursors::CollectCursors(std::string file) : file_(std::move(file)) {}

std::optional<std::string> CollectCursors::load() {
  // An empty path or a missing file is not an error. cursors_ is replaced only once the whole file
  // has decoded.
  if (file_.empty() || platform::fileKind(file_) == platform::FileKind::Missing) return std::nullopt;
  const auto text = platform::readFile(file_);
  if (!text) return "read " + file_;
  auto cursors = decodeCursors(*text);
  if (!cursors) return "not a cursor file: " + file_;
  std::lock_guard lock(mu_);
  cursors_ = std::move(*cursors);
  return std::nullopt;
}

std::optional<CollectCursor> CollectCursors::find(const std::string& account) const {
  std::lock_guard lock(mu_);
  const auto it = cursors_.find(account);
  if (it == cursors_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> CollectCursors::commit(const std::string& account, const CollectCursor& cursor) {
  return commit({{account, cursor}});
}

// Every place is kept in memory first. The file, if any, is then rewritten while the lock is still
// held, so two commits cannot write their files out of order.
std::optional<std::string> CollectCursors::commit(const std::vector<std::pair<std::string, CollectCursor>>& places) {
  std::lock_guard lock(mu_);
  for (const auto& [account, cursor] : places) cursors_[account] = cursor;
  if (file_.empty()) return std::nullopt;
  return platform::replaceFile(file_, encodeCursors(cursors_), kCursorFileMode);
}

}  // namespace worker
