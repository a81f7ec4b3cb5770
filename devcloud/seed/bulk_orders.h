// Extra orders for benchmarks (--seed-orders N): N orders spread over the last 60 days, with buyers,
// one to three items of the catalogue, the statuses of an order desk and claims for some of them.
#pragma once

#include <ctime>

#include "devcloud/server/db.h"

namespace devcloud {

struct BulkSeedSummary {
  int orders = 0;  // orders added (ids already present are left alone)
  int claims = 0;
};

// Adds the orders "YYYYMMDD-Bnnnnnn" 1..n; the same n gives the same orders for the same day. With
// `letOthersIn` in transactions of a few milliseconds, between which other threads get the
// connection: a write cut off half way is completed by the same call on the same day.
BulkSeedSummary seedBulkOrders(Db& db, std::time_t now, int n, bool letOthersIn = false);

}  // namespace devcloud
