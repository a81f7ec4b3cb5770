/*
 * Turns one account's pending tracking numbers into marketplace invoice items and turns each
 * answer back into the cloud's state. prepareInvoices keeps items and sent parallel, so answer i
 * belongs to sent[i]. Lines that cannot go are settled at once.
 */
#include "worker/invoice_uploads.h"

#include "mall/live/courier_codes.h"

namespace worker {

InvoiceBatch prepareInvoices(const std::string& marketplace, const std::vector<const PendingUpload*>& uploads) {
  InvoiceBatch batch;
  for (const auto* u : uploads) {
    // A line with no tracking number is FAILED, not PENDING.
    if (u->trackingNumber.empty()) {
      batch.settled.push_back({u->orderId, u->trackingNumber, "FAILED", "운송장 번호가 없어 보내지 않았습니다."});
      continue;
    }
    std::string courier = u->courierCode;
    // An empty marketplace sends the courier code unmapped.
    if (!marketplace.empty()) {
      auto code = mall::live::marketCourierCode(marketplace, u->courierCode);
      if (!code) {
        batch.settled.push_back(
            {u->orderId, u->trackingNumber, "FAILED", mall::live::unknownCourierText(marketplace, u->courierCode)});
        continue;
      }
      courier = std::move(*code);
    }
    batch.items.push_back({u->mallOrderId, std::move(courier), u->trackingNumber, u->mallDispatch});
    // Pushed together, so an item and its upload share an index.
    batch.sent.push_back(u);
  }
  return batch;
}

UploadResult uploadResultOf(const PendingUpload& upload, const mall::InvoiceResult& answer) {
  if (answer.success) return {upload.orderId, upload.trackingNumber, "SENT", ""};
  // The marketplace's retry flag chooses PENDING over FAILED.
  return {upload.orderId, upload.trackingNumber, answer.retry ? "PENDING" : "FAILED", answer.message};
}

UploadResult unsentUpload(const PendingUpload& upload, const std::string& why) {
  return {upload.orderId, upload.trackingNumber, "PENDING", why};
}

}  // namespace worker
