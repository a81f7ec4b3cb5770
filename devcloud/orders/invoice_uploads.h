// Tracking numbers on their way to the marketplaces. Staff enter them on the invoice screens with
// "send to the mall"; the collecting workstation takes the pending ones, sends each through its
// marketplace and reports what the marketplace said, which the order lists then show.
#pragma once

#include <string>
#include <vector>

#include "devcloud/server/db.h"

namespace devcloud {

// Queues the order's tracking number for its marketplace (again, when it was sent or refused
// before), if the order came from a live collection; nothing for other orders.
void queueInvoiceUpload(Db& db, const std::string& orderId, const std::string& courier, const std::string& tracking,
                        const std::string& now);
// A cancelled invoice that has not gone out yet no longer goes.
void dropPendingInvoiceUpload(Db& db, const std::string& orderId);

}  // namespace devcloud
