// The product's collector as the process tests drive it over HTTP: the status route, and a cycle
// triggered and waited for to its closing line.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/raw_http.h"

namespace testing_support {

inline constexpr unsigned short kProductPort = 18583;

// The answer's JSON, or null when there was none or it was not a 200.
inline nlohmann::json getJson(unsigned short port, const std::string& target) {
  auto a = request(port, "GET", target);
  return a && a->status == 200 ? nlohmann::json::parse(a->body, nullptr, false) : nlohmann::json();
}

inline nlohmann::json workerStatus() { return getJson(kProductPort, "/api/local/worker/status"); }

// Cycles whose closing line is still in the worker log.
inline int cyclesEnded(const nlohmann::json& status) {
  int n = 0;
  if (!status.is_object()) return 0;
  for (const auto& line : status["logs"]) {
    n += line.get<std::string>().find("■ 수집 사이클 완료") != std::string::npos ? 1 : 0;
  }
  return n;
}

// Triggers a cycle and waits for its closing line; the status afterwards, or null on time-out.
inline nlohmann::json runCycle(std::chrono::milliseconds limit) {
  const int before = cyclesEnded(workerStatus());
  if (!request(kProductPort, "POST", "/api/local/worker/trigger")) return {};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto status = workerStatus();
    if (cyclesEnded(status) > before && status["state"] == "IDLE") return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

}  // namespace testing_support
