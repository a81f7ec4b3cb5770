// Cloud calls of the collector worker: account list and order hand-over with one retry.
#include "worker/intake_client.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "json/decode.h"
#include "json/encode.h"
#include "util/strings.h"

namespace worker {

namespace {

// Two attempts in all: the first send and one retry. The "/2" in the retry log line assumes this
// count.
constexpr int kHandOverAttempts = 2;

// "inserted" of the cloud's answer: how many orders were new to it. nullopt when the answer does
// not say (then every order sent counts as new).
std::optional<std::int64_t> insertedOf(std::string_view body) {
  // Parsing without exceptions turns malformed text into a discarded value, so is_object() fails
  // and the answer counts as silent about "inserted" rather than throwing.
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find("inserted");
  // Only a non-negative JSON integer counts: 3.0, "3" or -1 all give nullopt.
  if (it == doc.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

mall::Outcome<std::vector<mall::Mall>> decodeMallList(std::string_view body) {
  using Result = mall::Outcome<std::vector<mall::Mall>>;
  json::Sorted doc;
  std::string error;
  // The body may carry text after the first JSON value; a parse failure returns the parser's own
  // error text.
  if (!json::parseDocument(body, json::Trailing::Allowed, &doc, &error)) return Result::failure(error);
  std::vector<mall::Mall> malls;
  json::ObjectReader r(doc, "MallListResponse");
  r.list("malls", "Mall", malls, [](const json::Sorted& item, mall::Mall& out, std::string* err) {
    return mall::decodeMall(item, out, err);
  });
  // An error the reader recorded, while reading the list or any item in it, fails the whole
  // answer; the malls read so far are dropped.
  if (!r.ok()) return Result::failure(r.error());
  return {std::move(malls), std::nullopt};
}

mall::Outcome<std::vector<PendingUpload>> decodeUploads(std::string_view body) {
  using Result = mall::Outcome<std::vector<PendingUpload>>;
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  // Unlike the mall list, a missing or non-array "uploads" is an error, not an empty queue.
  if (!doc.is_object() || !doc.contains("uploads") || !doc["uploads"].is_array()) {
    return Result::failure("invalid invoice upload list");
  }
  std::vector<PendingUpload> out;
  for (const auto& u : doc["uploads"]) {
    // A non-object entry or a non-string field reads as "", so a non-object entry fails the check
    // below because its order_id is empty.
    auto text = [&](const char* key) {
      const auto it = u.is_object() ? u.find(key) : u.end();
      return it != u.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    PendingUpload p{text("order_id"), text("mall_name"), text("mall_order_id"), text("mall_dispatch"),
                    text("courier_code"), text("tracking_number")};
    // Only order_id and mall_name are required, and one bad entry fails the whole list:
    // [{"order_id":"7","mall_name":"A"},{"order_id":""}] returns an error and no uploads. An empty
    // tracking number passes here and is settled later as FAILED.
    if (p.orderId.empty() || p.mallName.empty()) return Result::failure("invalid invoice upload list");
    out.push_back(std::move(p));
  }
  return {std::move(out), std::nullopt};
}

mall::Outcome<std::vector<StockPush>> decodeStockPushes(std::string_view body) {
  using Result = mall::Outcome<std::vector<StockPush>>;
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object() || !doc.contains("pushes") || !doc["pushes"].is_array()) return Result::failure("invalid stock push list");
  std::vector<StockPush> out;
  for (const auto& p : doc["pushes"]) {
    // This is stricter than the uploads: a non-object entry fails at once.
    if (!p.is_object()) return Result::failure("invalid stock push list");
    auto text = [&](const char* key) {
      const auto it = p.find(key);
      return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto id = p.find("push_id");
    const auto quantity = p.find("quantity");
    const auto soldOut = p.find("sold_out");
    // push_id and quantity must be JSON integers, so 5.0 or "5" fails the whole list.
    if (id == p.end() || !id->is_number_integer() || quantity == p.end() || !quantity->is_number_integer()) {
      return Result::failure("invalid stock push list");
    }
    StockPush push{id->get<std::int64_t>(), text("m_name"), text("gid"), text("goid"), text("mall_gid"), text("mall_opt_id"),
                   quantity->get<std::int64_t>(), soldOut != p.end() && soldOut->is_boolean() && soldOut->get<bool>()};
    // push_id must be positive and m_name non-empty. quantity is only required to be an integer;
    // its range is not checked here.
    if (push.pushId <= 0 || push.mallName.empty()) return Result::failure("invalid stock push list");
    out.push_back(std::move(push));
  }
  return {std::move(out), std::nullopt};
}

IntakeClient::IntakeClient(std::string cloudBaseURL, WorkerTimings timings, HttpClientFactory clients,
                           WorkerLogFn log)
    : cloudBaseURL_(std::move(cloudBaseURL)), timings_(timings), clients_(std::move(clients)), log_(std::move(log)) {}

mall::Outcome<std::vector<mall::Mall>> IntakeClient::fetchActiveMallsWithContext(const util::Context& ctx) const {
  net::HttpRequest req;
  req.method = "GET";
  req.url = cloudBaseURL_ + "/api/v1/malls";
  req.timeout = timings_.mallListTimeout;
  // The factory gives this call a fresh client, which is not reused.
  const net::HttpResult answer = clients_()->send(req, ctx);
  // No answer at all (timeout, refused connection) returns the client's error text unchanged.
  if (!answer.ok) return mall::Outcome<std::vector<mall::Mall>>::failure(answer.error);
  // A refusal (401) or a broken cloud (500) is no account list, whatever its body holds: taken
  // as an empty list it would read as a quiet day with no orders.
  if (answer.status < 200 || answer.status > 299) {
    return mall::Outcome<std::vector<mall::Mall>>::failure(util::format("server error (%d)", answer.status));
  }
  return decodeMallList(answer.body);
}

std::optional<std::string> IntakeClient::postOrdersToCentralWithContext(const util::Context& ctx,
                                                                       const std::vector<CloudOrder>& orders,
                                                                       const std::string& mode) const {
  std::vector<std::string> texts;
  texts.reserve(orders.size());
  // Every order is encoded before anything is sent. One order the encoder rejects stops the
  // hand-over with no network call, so no order goes out.
  try {
    for (const auto& o : orders) texts.push_back(json::encode(toJson(o)));
  } catch (const std::exception&) {
    return std::string("json: unsupported value in an order (NaN or infinity)");
  }
  // Only the error is kept; the cloud's "inserted" count is dropped here.
  return postOrderTexts(ctx, texts, mode).error;
}

HandOverAnswer IntakeClient::postOrderTexts(const util::Context& ctx, const std::vector<std::string>& orderTexts,
                                            const std::string& mode) const {
  net::HttpRequest req;
  req.method = "POST";
  req.url = cloudBaseURL_ + "/api/v1/orders";
  req.headers.set("Content-Type", "application/json");
  req.headers.set("X-Orbex-Mode", mode);
  req.body = handOverBodyOfTexts(mode, orderTexts);  // built once: every attempt sends the same bytes
  req.timeout = timings_.orderPostTimeout;

  std::string lastError;
  for (int attempt = 1; attempt <= kHandOverAttempts; ++attempt) {
    // A cancelled context returns its error without sending. Because the pause below is not
    // interrupted, a cancellation during the first pause takes effect here, before the second
    // attempt.
    if (ctx.done()) return {ctx.err(), std::nullopt};
    const net::HttpResult answer = clients_()->send(req, ctx);
    if (!answer.ok) {
      // Only transport failures are logged; a non-200 status is kept as lastError without a log
      // line.
      log_(util::format("  ↳ [재시도 %d/2] 중앙 서버 통신 일시 지연: ", attempt) + answer.error);
      lastError = answer.error;
    } else if (answer.status == 200) {
      return {std::nullopt, insertedOf(answer.body)};
    } else {
      // The body as it came, NUL bytes and all.
      lastError = util::format("server error (%d): ", answer.status) + answer.body;
    }
    // Not cut short by the cancellation: the next attempt's check ends the call instead.
    std::this_thread::sleep_for(timings_.orderRetryPause);
  }
  // This is the second attempt's error: a timeout followed by a 503 returns "server error (503):
  // <body>".
  return {lastError, std::nullopt};
}

namespace {

// A queue of the collector as `decode` reads it; a cloud without the route has an empty one.
template <typename Lines>
mall::Outcome<Lines> queueOf(const mall::Outcome<std::optional<std::string>>& body,
                             mall::Outcome<Lines> (*decode)(std::string_view)) {
  // A failed read passes its error on unchanged.
  if (!body.ok()) return mall::Outcome<Lines>::failure(*body.error);
  // A 404 from collectorRead leaves the value empty; the default Outcome is an empty list with no
  // error.
  if (!body.value) return {};
  return decode(*body.value);
}

}  // namespace

mall::Outcome<std::optional<std::string>> IntakeClient::collectorRead(const util::Context& ctx,
                                                                     const std::string& path) const {
  using Result = mall::Outcome<std::optional<std::string>>;
  net::HttpRequest req;
  req.method = "GET";
  req.url = cloudBaseURL_ + path;
  // Both queue reads use the mall list's timeout, not the hand-over's.
  req.timeout = timings_.mallListTimeout;
  const net::HttpResult answer = clients_()->send(req, ctx);
  if (!answer.ok) return Result::failure(answer.error);
  // A 404 is a success carrying no body, which queueOf reads as an empty queue.
  if (answer.status == 404) return Result{};
  // Any other status but 200, including other 2xx codes, is an error.
  if (answer.status != 200) return Result::failure(util::format("server error (%d)", answer.status));
  return Result{std::optional<std::string>(answer.body), std::nullopt};
}

std::optional<std::string> IntakeClient::collectorPost(const util::Context& ctx, const std::string& path,
                                                       std::string body) const {
  net::HttpRequest req;
  req.method = "POST";
  req.url = cloudBaseURL_ + path;
  req.headers.set("Content-Type", "application/json");
  req.body = std::move(body);
  // One attempt only: unlike the order hand-over, a failed result post is not retried here.
  req.timeout = timings_.orderPostTimeout;
  const net::HttpResult answer = clients_()->send(req, ctx);
  if (!answer.ok) return answer.error;
  if (answer.status != 200) return util::format("server error (%d)", answer.status);
  return std::nullopt;
}

mall::Outcome<std::vector<PendingUpload>> IntakeClient::fetchInvoiceUploads(const util::Context& ctx) const {
  return queueOf(collectorRead(ctx, "/api/v1/collector/invoice-uploads"), decodeUploads);
}

std::optional<std::string> IntakeClient::postUploadResults(const util::Context& ctx,
                                                           const std::vector<UploadResult>& results) const {
  // The list starts as an array, so an empty results vector still sends {"results":[]}, not null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : results) {
    list.push_back({{"order_id", r.orderId}, {"tracking_number", r.trackingNumber}, {"state", r.state}, {"message", r.message}});
  }
  return collectorPost(ctx, "/api/v1/collector/invoice-results", nlohmann::json{{"results", list}}.dump());
}

mall::Outcome<std::vector<StockPush>> IntakeClient::fetchStockPushes(const util::Context& ctx) const {
  return queueOf(collectorRead(ctx, "/api/v1/collector/stock-pushes"), decodeStockPushes);
}

std::optional<std::string> IntakeClient::postStockResults(const util::Context& ctx,
                                                          const std::vector<StockPushResult>& results) const {
  nlohmann::json list = nlohmann::json::array();
  // push_id goes back as a number, matching the integer the queue gave.
  for (const auto& r : results) list.push_back({{"push_id", r.pushId}, {"state", r.state}, {"message", r.message}});
  return collectorPost(ctx, "/api/v1/collector/stock-results", nlohmann::json{{"results", list}}.dump());
}

}  // namespace worker
