// Tracking numbers the cloud wants sent, made ready for one account's adapter: couriers in the
// marketplace's codes, lines that cannot go answered at once, and each marketplace answer turned
// into the state the cloud keeps. No I/O here.
#pragma once

#include <string>
#include <vector>

#include "mall/mall_adapter.h"
#include "worker/intake_client.h"

namespace worker {

struct InvoiceBatch {
  std::vector<mall::InvoiceItem> items;       // to send, in the order of `sent`
  std::vector<const PendingUpload*> sent;      // the upload behind each item
  std::vector<UploadResult> settled;           // not sent: why (an unknown courier, no tracking number)
};

// `marketplace` is the live adapter's key, or "" for a simulated account (which takes the codes as
// they are).
[[nodiscard]] InvoiceBatch prepareInvoices(const std::string& marketplace, const std::vector<const PendingUpload*>& uploads);

// The cloud's state for one answered line: SENT, PENDING (worth another try) or FAILED.
[[nodiscard]] UploadResult uploadResultOf(const PendingUpload& upload, const mall::InvoiceResult& answer);
// Every line of an account whose call failed as a whole: PENDING, with why.
[[nodiscard]] UploadResult unsentUpload(const PendingUpload& upload, const std::string& why);

}  // namespace worker
