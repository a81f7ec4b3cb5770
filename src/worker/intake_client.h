// The worker's calls to the cloud server: the active mall accounts at the start of a cycle, the order
// hand-over at its end, and in live mode the stock figures and tracking numbers to send to the
// marketplaces and their results. None carries a token or any other credential.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mall/mall.h"
#include "mall/mall_adapter.h"
#include "net/client/http_client.h"
#include "util/context.h"
#include "worker/cloud_order.h"
#include "worker/worker_timings.h"

namespace worker {

// Every call gets a client of its own; nothing is shared between calls.
using HttpClientFactory = std::function<std::shared_ptr<net::HttpClient>()>;
using WorkerLogFn = std::function<void(std::string_view)>;

// Reads {"malls":[...]}: a missing or null "malls" is an empty list; text after the first JSON
// value is ignored (it is never read).
[[nodiscard]] mall::Outcome<std::vector<mall::Mall>> decodeMallList(std::string_view body);

// The cloud's answer to one hand-over.
struct HandOverAnswer {
  std::optional<std::string> error;      // nullopt: the cloud took the orders (200)
  std::optional<std::int64_t> inserted;  // how many were new to it, when its answer says so
};

// One tracking number the cloud wants sent to a marketplace.
struct PendingUpload {
  std::string orderId;       // "order_id": the cloud's order number
  std::string mallName;      // "mall_name": the account
  std::string mallOrderId;   // "mall_order_id"
  std::string mallDispatch;  // "mall_dispatch": what the dispatch call needs, as collected
  std::string courierCode;   // "courier_code": the product's courier code
  std::string trackingNumber;
};

// What became of one: "SENT", "FAILED" (the marketplace's refusal or why it was not sent) or
// "PENDING" (not reached: sent again next cycle).
struct UploadResult {
  std::string orderId;
  std::string trackingNumber;
  std::string state;
  std::string message;
};

// One stock figure the cloud wants published at a marketplace listing.
struct StockPush {
  std::int64_t pushId = 0;  // "push_id": names this figure; a newer one of the listing gets another
  std::string mallName;     // "m_name": the account
  std::string gid;
  std::string goid;
  std::string mallGid;      // "mall_gid": the marketplace's product id
  std::string mallOptId;    // "mall_opt_id": the marketplace's option id
  std::int64_t quantity = 0;
  bool soldOut = false;     // "sold_out": stop the sale
};

// What became of one: "SENT", "FAILED" (refused: offered again after a wait) or "PENDING" (not
// answered: offered again next cycle), with why.
struct StockPushResult {
  std::int64_t pushId = 0;
  std::string state;
  std::string message;
};

// Reads {"uploads":[...]}; an unreadable answer is an error.
[[nodiscard]] mall::Outcome<std::vector<PendingUpload>> decodeUploads(std::string_view body);
// Reads {"pushes":[...]}; an unreadable answer is an error.
[[nodiscard]] mall::Outcome<std::vector<StockPush>> decodeStockPushes(std::string_view body);

class IntakeClient {
 public:
  // `log` writes a line to the worker log (the retry line of the hand-over).
  IntakeClient(std::string cloudBaseURL, WorkerTimings timings, HttpClientFactory clients, WorkerLogFn log);

  // GET /api/v1/malls. Only a 2xx answer gives a list; any other status is the error
  // "server error (<status>)".
  [[nodiscard]] mall::Outcome<std::vector<mall::Mall>> fetchActiveMallsWithContext(const util::Context& ctx) const;

  // POST /api/v1/orders with "X-Orbex-Mode" equal to the body's "mode": up to two attempts, each
  // followed by a pause when it fails. nullopt on a 200 answer, else the last error.
  [[nodiscard]] std::optional<std::string> postOrdersToCentralWithContext(const util::Context& ctx,
                                                                        const std::vector<CloudOrder>& orders,
                                                                        const std::string& mode) const;
  // The same call for orders already written as JSON text, with what the cloud said of them.
  [[nodiscard]] HandOverAnswer postOrderTexts(const util::Context& ctx, const std::vector<std::string>& orderTexts,
                                              const std::string& mode) const;

  // GET /api/v1/collector/invoice-uploads. A cloud without the route (404) has nothing to send:
  // an empty list, not an error.
  [[nodiscard]] mall::Outcome<std::vector<PendingUpload>> fetchInvoiceUploads(const util::Context& ctx) const;
  // POST /api/v1/collector/invoice-results; the error text when the cloud did not take them.
  [[nodiscard]] std::optional<std::string> postUploadResults(const util::Context& ctx,
                                                             const std::vector<UploadResult>& results) const;
  // GET /api/v1/collector/stock-pushes: the figures due now. A cloud without the route (404) has
  // none.
  [[nodiscard]] mall::Outcome<std::vector<StockPush>> fetchStockPushes(const util::Context& ctx) const;
  // POST /api/v1/collector/stock-results; the error text when the cloud did not take them.
  [[nodiscard]] std::optional<std::string> postStockResults(const util::Context& ctx,
                                                            const std::vector<StockPushResult>& results) const;

 private:
  // A GET of the collector's queues: the body of a 200 answer, nullopt when the cloud lacks the route (404).
  [[nodiscard]] mall::Outcome<std::optional<std::string>> collectorRead(const util::Context& ctx,
                                                                        const std::string& path) const;
  // A POST of results: nullopt on 200, else why not.
  [[nodiscard]] std::optional<std::string> collectorPost(const util::Context& ctx, const std::string& path,
                                                         std::string body) const;

  std::string cloudBaseURL_;
  WorkerTimings timings_;
  HttpClientFactory clients_;
  WorkerLogFn log_;
};

}  // namespace worker
