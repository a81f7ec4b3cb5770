// The cycle's confirmation step, its pure part: which pending confirmations belong together (one
// account at one marketplace) and what an adapter's answer makes of them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mall/order_confirmer.h"
#include "worker/pending_confirms.h"

namespace worker {

// The entries of each account, accounts in the order they first appear, entries in file order.
[[nodiscard]] std::vector<std::vector<PendingConfirm>> confirmsByAccount(const std::vector<PendingConfirm>& entries);

// What one account's confirmation came to.
struct ConfirmTally {
  std::int64_t confirmed = 0;
  std::int64_t failed = 0;  // refused for good: they leave, unconfirmed
  std::int64_t retry = 0;   // they stay for the next cycle
  std::string firstFailure;
  std::string firstRetry;
  std::set<std::string> done;  // identities that leave the pending list (confirmed or failed)
};

// One account's entries against its adapter's answer. An answer that is an error, or that says
// nothing of an entry's key, leaves the entries to the next cycle.
[[nodiscard]] ConfirmTally tallyConfirms(const std::vector<PendingConfirm>& entries,
                                         const mall::Outcome<std::vector<mall::ConfirmResult>>& answer);

// The entries the journal's taken orders add: those collected in PROD from a live account.
[[nodiscard]] bool confirmsWhenTaken(const std::string& mode, const std::string& confirmKey);

}  // namespace worker
