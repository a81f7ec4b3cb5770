// Where the collection of each live account stands, kept in the state folder so that a restart
// neither misses nor reads again a day: the end of the windows read to their end and handed to the
// journal, and the window a fetch stopped in, with its page token. Committed only after the
// fetch's orders are in the journal, so a fetch that failed, or whose orders the journal could not
// take, is read again from the old place.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mall/live/resume_points.h"

namespace worker {

inline constexpr std::string_view kCursorFileName = "collect_cursors.json";

// Each fetch starts this much before where the last one ended: an order the marketplace lists a
// little late is still found. Orders read twice are kept once by the journal's key and by the cloud.
inline constexpr std::chrono::minutes kCursorOverlap{10};

struct CollectCursor {
  mall::TimePoint readTo{};  // every window before this was read to its end and journalled
  std::optional<mall::live::ResumePoint> unfinished;

  bool operator==(const CollectCursor&) const = default;
};

// Where one fetch starts.
struct FetchStart {
  mall::TimePoint since{};
  std::optional<mall::live::ResumePoint> resumed;
  std::optional<mall::TimePoint> keptReadTo;  // the cursor's end, when trusted: the next never goes back
  bool clipped = false;  // the cursor was older than the marketplace reaches back: a gap may be left
};

// The next fetch: from the cursor's end less the overlap, its unfinished window first; without a
// cursor, from `now - lookback` (the first collection of an account). A cursor older than the
// marketplace's `maxLookback` starts at `now - maxLookback` instead (what lies before is out of
// reach; the caller says so). A cursor later than `now` (the PC's clock was set back) is not trusted:
// the fetch starts as a first one.
[[nodiscard]] FetchStart nextFetch(const std::optional<CollectCursor>& cursor, mall::TimePoint now,
                                   mall::TimePoint::duration lookback, mall::TimePoint::duration overlap,
                                   mall::TimePoint::duration maxLookback);

// The cursor after a fetch from `start` read up to `readTo` and stopped in `unfinished` (or ended).
// Its end never moves back.
[[nodiscard]] CollectCursor advanced(const FetchStart& start, mall::TimePoint readTo,
                                     std::optional<mall::live::ResumePoint> unfinished);

// The file's text, and back; nullopt when the text is not a cursor file.
[[nodiscard]] std::string encodeCursors(const std::map<std::string, CollectCursor>& cursors);
[[nodiscard]] std::optional<std::map<std::string, CollectCursor>> decodeCursors(std::string_view text);

// The cursors of all accounts, keyed by marketplace ":" account name; thread-safe.
class CollectCursors {
 public:
  // `file` empty: kept in memory only (tests that do not look at files).
  explicit CollectCursors(std::string file);

  // Reads the file once. The error text when it is there but cannot be read or understood: every
  // account then starts as on its first collection, and the next commit writes the file afresh.
  [[nodiscard]] std::optional<std::string> load();

  [[nodiscard]] std::optional<CollectCursor> find(const std::string& account) const;

  // Keeps the account's new place and rewrites the file the way the state file is saved (temporary
  // file, flushed, renamed over). The error text when the file could not be written; the place is
  // still kept in memory, so only a restart reads those windows again.
  [[nodiscard]] std::optional<std::string> commit(const std::string& account, const CollectCursor& cursor);
  // Keeps several accounts' new places with one rewrite of the file.
  [[nodiscard]] std::optional<std::string> commit(const std::vector<std::pair<std::string, CollectCursor>>& places);

 private:
  std::string file_;
  mutable std::mutex mu_;
  std::map<std::string, CollectCursor> cursors_;
};

}  // namespace worker
