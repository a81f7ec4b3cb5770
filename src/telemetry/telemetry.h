// Error and crash reports to the cloud server. The sender waits for the exchange (3 s at most)
// and never looks at the answer; every failure is silent.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "json/encode.h"
#include "net/client/http_client.h"

namespace telemetry {

struct TelemetryTarget {
  std::shared_ptr<net::HttpClient> http;
  std::string cloudBaseUrl;
  std::chrono::milliseconds timeout{3000};  // the whole exchange
  std::function<std::string()> hostName;    // "" when unreadable
  std::function<long()> processId;
  std::function<std::tm()> localNow;

  // The real host name, process id and clock.
  static TelemetryTarget system(std::shared_ptr<net::HttpClient> http, std::string cloudBaseUrl);
};

// The report's ten members; "pid", "source" and "time" are written into `ctxData` itself (a fresh
// map when none is given), replacing caller members of those names.
[[nodiscard]] json::Sorted buildReport(const std::string& level, const std::string& category,
                                       const std::string& message, const std::string& stack, json::Sorted& ctxData,
                                       const std::string& hostName, long pid, const std::tm& localNow);

// Builds and posts one report. A report holding a value JSON cannot carry (NaN, infinity) is not sent.
void reportTelemetry(const TelemetryTarget& target, const std::string& level, const std::string& category,
                     const std::string& message, const std::string& stack, json::Sorted* ctxData = nullptr);

}  // namespace telemetry
