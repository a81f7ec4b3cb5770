// The bulk edit of product pictures and prices: each row names a product code and what to change
// (representative thumbnail, detail image, selling price); blank members stay as they are.
#pragma once

#include "devcloud/server/api.h"
#include "devcloud/server/services.h"

namespace devcloud {

// POST /api/v1/erp/products/bulk-edit. Answers the changes made, field by field with the old and
// the new value, for the design team's change alerts; 422 with the row for an address that is
// not http(s) or a negative price, before anything changes.
[[nodiscard]] net::Response bulkEditProducts(Services& s, Call& call, Fields& f);

}  // namespace devcloud
