#include "telemetry/telemetry.h"

#include <cmath>

#include "app/build_config.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "util/time_format.h"

namespace telemetry {

namespace {

bool hasNonFiniteNumber(const json::Sorted& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (hasNonFiniteNumber(item)) return true;
    }
  }
  return false;
}

}  // namespace

TelemetryTarget TelemetryTarget::system(std::shared_ptr<net::HttpClient> http, std::string cloudBaseUrl) {
  TelemetryTarget t;
  t.http = std::move(http);
  t.cloudBaseUrl = std::move(cloudBaseUrl);
  t.hostName = [] { return platform::hostName(); };
  t.processId = [] { return platform::processId(); };
  t.localNow = [] { return util::localTimeNow(); };
  return t;
}

json::Sorted buildReport(const std::string& level, const std::string& category, const std::string& message,
                         const std::string& stack, json::Sorted& ctxData, const std::string& hostName, long pid,
                         const std::tm& localNow) {
  if (!ctxData.is_object()) ctxData = json::Sorted::object();
  ctxData["pid"] = pid;
  ctxData["source"] = "windows_desktop_go_core";
  ctxData["time"] = util::formatWireTime(localNow);
  return json::Sorted{
      {"client_version", std::string(app::kProgramVersion)},
      {"company_name", "(주)오르벡스"},
      {"context_data", ctxData},
      {"error_category", category},
      {"error_level", level},
      {"error_message", message},
      {"hostname", hostName},
      {"os_info", std::string(app::kPlatformText)},
      {"stack_trace", stack},
      {"user_id", "desktop_system"},
  };
}

void reportTelemetry(const TelemetryTarget& target, const std::string& level, const std::string& category,
                     const std::string& message, const std::string& stack, json::Sorted* ctxData) {
  json::Sorted fresh = json::Sorted::object();
  json::Sorted& context = ctxData ? *ctxData : fresh;
  const json::Sorted report =
      buildReport(level, category, message, stack, context, target.hostName(), target.processId(), target.localNow());
  if (hasNonFiniteNumber(report)) return;

  net::HttpRequest req;
  req.method = "POST";
  req.url = target.cloudBaseUrl + "/api/v1/telemetry/report";
  req.headers.set("Content-Type", "application/json");
  req.body = json::encode(report);
  req.timeout = target.timeout;
  (void)target.http->send(req, util::Context::background().withTimeout(target.timeout));
}

}  // namespace telemetry
