// Worker control routes: status, trigger, safe pull, interval and mode.
#include "worker/control_routes.h"

#include "json/decode.h"
#include "net/local_answers.h"

namespace worker {

namespace {

constexpr const char* kInvalidRequest = "{\"error\":\"invalid request\"}";

net::Response jsonAnswer(net::Response resp, const std::string& document) {
  net::setJsonBody(resp, document + "\n");
  return resp;
}

net::Response success(net::Response resp) {
  json::Sorted out;
  out["success"] = true;
  return jsonAnswer(std::move(resp), json::encode(out));
}

// Reads the body's first JSON value as an object holding the route's one member. Empty, not JSON,
// a value that is neither an object nor null, or a member of the wrong type: false.
template <typename Read>
bool readBody(const std::optional<std::string>& body, Read read) {
  if (!body) return false;
  json::Sorted doc;
  std::string error;
  if (!json::parseDocument(*body, json::Trailing::Allowed, &doc, &error)) return false;
  json::ObjectReader r(doc, "request");
  read(r);
  return r.ok();
}

}  // namespace

net::Response handleWorkerStatus(const net::Request& req, const MallCollectorWorker& worker) {
  net::Response resp;
  if (net::setLocalBridgeCORS(resp, req)) return resp;
  return jsonAnswer(std::move(resp), json::encode(toJson(worker.getStatus())));
}

net::Response handleWorkerTrigger(const net::Request& req, MallCollectorWorker& worker) {
  net::Response resp;
  if (net::setLocalBridgeCORS(resp, req)) return resp;
  worker.triggerSync();
  return success(std::move(resp));
}

net::Response handleWorkerSafePull(const net::Request& req, MallCollectorWorker& worker) {
  net::Response resp;
  if (net::setLocalBridgeCORS(resp, req)) return resp;
  worker.setMode(kModeTest);
  worker.triggerSync();
  json::Sorted out;
  out["message"] =
      "로컬 Brimvault.exe 브릿지가 [🟡 안전 가져오기(조회 전용) 모드]로 수집 테스트를 시작했습니다. (재고 차감 100% 차단)";
  out["mode"] = kModeTest;
  out["success"] = true;
  return jsonAnswer(std::move(resp), json::encode(out));
}

net::Response handleWorkerInterval(const net::Request& req, const std::optional<std::string>& body,
                                   MallCollectorWorker& worker) {
  net::Response resp;
  if (net::setLocalBridgeCORS(resp, req)) return resp;
  resp.headers.set("Content-Type", "application/json");
  std::int64_t minutes = 0;
  if (!readBody(body, [&](json::ObjectReader& r) { r.integer("interval_min", minutes); })) {
    net::writeError(resp, 400, kInvalidRequest);
    return resp;
  }
  worker.setInterval(minutes);
  return success(std::move(resp));
}

net::Response handleWorkerMode(const net::Request& req, const std::optional<std::string>& body,
                               MallCollectorWorker& worker) {
  net::Response resp;
  resp.headers.set("Content-Type", "application/json");
  std::string mode;
  if (!readBody(body, [&](json::ObjectReader& r) { r.text("mode", mode); })) {
    net::writeError(resp, 400, kInvalidRequest);
    return resp;
  }
  const std::string taken = worker.setMode(mode);
  json::Sorted out;
  // The mode the worker now runs in; a value other than "PROD" or "TEST" put it in TEST, which
  // is not what was asked for.
  out["mode"] = taken;
  out["success"] = mode == kModeProd || mode == kModeTest;
  return jsonAnswer(std::move(resp), json::encode(out));
}

WorkerRoutes makeWorkerRoutes(std::shared_ptr<MallCollectorWorker> worker) {
  WorkerRoutes r;
  r.status = [worker](net::Exchange& ex) { ex.respond(handleWorkerStatus(ex.request(), *worker)); };
  r.trigger = [worker](net::Exchange& ex) { ex.respond(handleWorkerTrigger(ex.request(), *worker)); };
  r.safePull = [worker](net::Exchange& ex) { ex.respond(handleWorkerSafePull(ex.request(), *worker)); };
  r.interval = [worker](net::Exchange& ex) {
    const net::Request& req = ex.request();
    // A preflight is answered without reading a body.
    std::optional<std::string> body = req.method == "OPTIONS" ? std::optional<std::string>() : ex.readBody();
    ex.respond(handleWorkerInterval(req, body, *worker));
  };
  r.mode = [worker](net::Exchange& ex) {
    auto body = ex.readBody();
    ex.respond(handleWorkerMode(ex.request(), body, *worker));
  };
  return r;
}

}  // namespace worker
