// "/api/local/erp-state": the front end's state document, kept as bytes in one file.
// Every request holds the state lock from before it reads anything until its answer is written.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/exchange.h"

namespace host {

// The document holds staff accounts and their password hashes: only this user may read it.
inline constexpr int kStateDirMode = 0700;
inline constexpr int kStateFileMode = 0600;

// The largest body a save accepts. Real documents (settings, staff, memos) stay in the kilobytes to
// low megabytes; the limit is far above that, yet keeps one request from taking the process's memory
// (the body is held whole while it is written). A larger save is answered 413 and changes nothing.
inline constexpr std::size_t kMaxStateBytes = std::size_t{32} << 20;

// The folder for the state file: APPDATA joined with "Brimvault", or the temporary folder's
// "Brimvault" when APPDATA is empty or names the current folder.
[[nodiscard]] std::string chooseStateDir(const std::string& appData, const std::string& tempDir);

// A whole JSON object, white space around it allowed: what the page stores.
[[nodiscard]] bool isJsonObjectDocument(std::string_view bytes);

// "<stateFile>.unreadable-20261216-090507.bak" (local time), "-2", "-3"... added while `taken`.
[[nodiscard]] std::string backupPathFor(const std::string& stateFile, std::time_t now,
                                        const std::function<bool(const std::string&)>& taken);

struct StoredState {
  enum class Kind { Missing, Unreadable, Present };  // an empty file counts as missing
  Kind kind = Kind::Missing;
  std::string bytes;
};

// Reads answer the stored bytes, {} when there is no document yet, and 500 {"error":"unreadable"}
// when a file is there but cannot be read. A save never lands on a document that could not be
// used: over a file that cannot be read it is refused, and a stored document that is not a JSON
// object is first copied to a backup file beside it.
class ErpStateRoute {
 public:
  explicit ErpStateRoute(std::string stateFile) : stateFile_(std::move(stateFile)) {}

  void serve(net::Exchange& ex);

  [[nodiscard]] const std::string& stateFile() const { return stateFile_; }

 private:
  [[nodiscard]] StoredState readStored() const;
  // nullopt when the save may go ahead; else the error body of the refusal.
  [[nodiscard]] std::optional<std::string> keepUnreadableDocument() const;

  std::string stateFile_;
  std::mutex stateMu_;
};

}  // namespace host
