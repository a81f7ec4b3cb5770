// Orders the cloud has taken that still wait to be confirmed at their marketplace, kept in one
// small file in the state folder. An order joins before it leaves the order journal, so a restart
// between the hand-over and the confirmation loses none; it leaves once the marketplace has
// confirmed or refused it for good. What the marketplace asks to be sent again stays for the
// next cycle, within the bounds below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace worker {

struct PendingConfirm {
  std::string market;       // the live adapter's marketplace ("COUPANG", "NAVER_SMARTSTORE", "11ST")
  std::string account;      // the account's display name (m_name)
  std::string mallOrderID;  // the order line, as the cloud knows it
  std::string confirmKey;   // the adapter's key for confirming it
  std::int64_t since = 0;   // Unix seconds it has waited from

  // One order line of one account: what the file holds once.
  [[nodiscard]] std::string identity() const { return market + "\n" + account + "\n" + mallOrderID; }
};

// A confirmation the marketplaces keep refusing to take must not wait for ever, nor the file grow
// without end: past a week, or beyond this many lines (oldest first), an entry is dropped and the
// cycle says so in the worker log. By then the seller has confirmed by hand or the order has moved on.
inline constexpr std::size_t kPendingConfirmsMax = 10000;
inline constexpr std::int64_t kPendingConfirmMaxAgeSeconds = std::int64_t{7} * 24 * 3600;

// One entry as a line of the file ("\n" included), and back; nullopt for a damaged line.
[[nodiscard]] std::string pendingConfirmLine(const PendingConfirm& p);
[[nodiscard]] std::optional<PendingConfirm> readPendingConfirmLine(std::string_view line);

// Drops, from entries held oldest first, those past the bounds; how many it dropped.
std::size_t boundPendingConfirms(std::vector<PendingConfirm>& entries, std::int64_t now);

class PendingConfirms {
 public:
  // `file` empty: in memory only.
  explicit PendingConfirms(std::string file);

  // Adds the entries it does not hold yet, applies the bounds and rewrites the file. On a write
  // error the entries are still held in memory (this run still confirms them) and the error text
  // is returned. `dropped` gets the number the bounds removed.
  [[nodiscard]] std::optional<std::string> add(const std::vector<PendingConfirm>& entries, std::int64_t now,
                                               std::size_t* dropped);

  // Removes the entries with these identities (confirmed or refused for good), applies the bounds
  // and rewrites the file; as `add` on errors.
  [[nodiscard]] std::optional<std::string> settle(const std::set<std::string>& done, std::int64_t now,
                                                  std::size_t* dropped);

  // Every entry held, oldest first.
  [[nodiscard]] std::vector<PendingConfirm> all() const;
  [[nodiscard]] std::size_t size() const;

 private:
  void load() const;
  [[nodiscard]] std::optional<std::string> save() const;

  std::string file_;
  mutable std::mutex mu_;
  mutable bool loaded_ = false;
  mutable std::vector<PendingConfirm> entries_;
};

}  // namespace worker
