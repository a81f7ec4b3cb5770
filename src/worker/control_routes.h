// The five local routes that watch and steer the collector worker.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/exchange.h"
#include "net/http_message.h"
#include "worker/mall_collector_worker.h"

namespace worker {

// Each handler answers one request; `body` is the request body as read (nullopt: unreadable).
[[nodiscard]] net::Response handleWorkerStatus(const net::Request& req, const MallCollectorWorker& worker);
[[nodiscard]] net::Response handleWorkerTrigger(const net::Request& req, MallCollectorWorker& worker);
[[nodiscard]] net::Response handleWorkerSafePull(const net::Request& req, MallCollectorWorker& worker);
[[nodiscard]] net::Response handleWorkerInterval(const net::Request& req, const std::optional<std::string>& body,
                                                 MallCollectorWorker& worker);
// No CORS step: a page of another origin can neither pass a preflight here nor read the answer.
[[nodiscard]] net::Response handleWorkerMode(const net::Request& req, const std::optional<std::string>& body,
                                             MallCollectorWorker& worker);

struct WorkerRoutes {
  net::Handler status, trigger, safePull, interval, mode;
};

// The handlers as the route table takes them, bound to the process's one worker.
[[nodiscard]] WorkerRoutes makeWorkerRoutes(std::shared_ptr<MallCollectorWorker> worker);

}  // namespace worker
