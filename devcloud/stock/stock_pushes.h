// Stock figures on their way to the marketplaces. A stock write of the stock screens (an option's
// figure, the forced sell-out) queues one line per marketplace listing of each changed option; the
// collecting workstation takes the lines that are due, publishes them through its marketplaces and
// reports what each marketplace said. A refused line is offered again later, less often each time,
// and the stock screen lists what has not gone out.
#pragma once

#include <string>
#include <vector>

#include "devcloud/server/db.h"

namespace devcloud {

// Queues the current stock of these options for every listing that sells them, replacing a line
// of the same listing that has not gone out (the newer figure is the one to publish). `soldOut`
// asks the marketplaces to stop the sale.
void queueStockPushes(Db& db, const std::vector<std::string>& goids, bool soldOut, const std::string& now);

// How long a refused line waits before it is offered again: a minute, doubling per refusal, at most
// an hour.
[[nodiscard]] std::int64_t stockRetryDelaySeconds(std::int64_t refusals);

}  // namespace devcloud
