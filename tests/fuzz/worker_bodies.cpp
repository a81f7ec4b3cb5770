// The worker's interval and mode bodies ({"interval_min":N}, {"mode":"PROD"|"TEST"}) through their
// route handlers, against a worker that is never started (no cycle, no cloud call).
// Input: the first byte picks the route, the rest is the body.
#include <memory>

#include "fuzz/fuzz_input.h"
#include "support/fake_exchange.h"
#include "worker/control_routes.h"
#include "worker/mall_collector_worker.h"

namespace {

worker::MallCollectorWorker& idleWorker() {
  static auto* w = [] {
    worker::WorkerOptions o;
    o.cloudBaseURL = "http://127.0.0.1:9";
    return new worker::MallCollectorWorker(std::move(o));
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool mode = (data[0] & 1) != 0;
  const std::string body(fuzzing::asView(data + 1, size - 1));
  auto& w = idleWorker();
  const net::Request req = testing_support::makeRequest("POST", mode ? "/api/worker/mode" : "/api/worker/interval");
  const net::Response resp = mode ? worker::handleWorkerMode(req, body, w) : worker::handleWorkerInterval(req, body, w);
  FUZZ_CHECK(resp.status == 200 || resp.status == 400);
  const auto status = w.getStatus();
  (void)status;
  return 0;
}
