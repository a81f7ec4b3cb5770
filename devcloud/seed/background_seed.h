// The seed work of one start, done on a thread of its own while the server already answers: a fresh
// database's catalogue, orders, claims and account hashes, and the extra orders and hostile records
// asked for on the command line. The gate holds the requests that read seeded data until all of it
// is written; logins go ahead (each waits only for its own account's hash).
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "devcloud/auth/pending_passwords.h"
#include "devcloud/seed/bulk_orders.h"
#include "devcloud/seed/hostile.h"
#include "devcloud/seed/seed.h"
#include "devcloud/seed/seed_gate.h"
#include "devcloud/server/db.h"

namespace devcloud {

struct SeedPlan {
  bool fresh = false;   // beginSeed() has written the accounts: the data, the hashes and the end mark follow
  int bulkOrders = 0;   // --seed-orders
  bool hostile = false;  // --seed-hostile

  [[nodiscard]] bool empty() const { return !fresh && bulkOrders <= 0 && !hostile; }
};

struct SeedReport {
  std::optional<SeedSummary> fresh;
  std::optional<BulkSeedSummary> bulk;
  std::optional<HostileSummary> hostile;
};

class BackgroundSeed {
 public:
  using Done = std::function<void(const SeedReport&)>;
  using Failed = std::function<void(const std::string& reason)>;

  // Closes the gate and starts the plan; `hashes` makes the fresh accounts' hashes (already started).
  // On the seed's thread, `done` gets the report once the gate is open again, or `failed` the reason
  // the plan stopped (the gate then fails the waiting requests). Everything passed in must outlive
  // this object.
  BackgroundSeed(Db& db, std::time_t now, SeedPlan plan, PendingPasswords& hashes, SeedGate& gate, Done done,
                 Failed failed);
  // Waits for the plan to end.
  ~BackgroundSeed();
  BackgroundSeed(const BackgroundSeed&) = delete;
  BackgroundSeed& operator=(const BackgroundSeed&) = delete;

 private:
  std::thread thread_;
};

}  // namespace devcloud
