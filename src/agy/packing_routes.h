// "/api/local/packing/agy-status" and "/api/local/packing/agy-analyze": whether the Antigravity CLI
// is installed, and column mappings for packing-list sheets the cloud server did not recognise.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "agy/agy_cli.h"
#include "net/exchange.h"
#include "net/router.h"

namespace agy {

using CorsFn = bool (*)(net::Response&, const net::Request&);

// The tool operations the routes use; the real ones by default, stand-ins in tests.
struct AgyTools {
  std::function<std::string()> find;
  std::function<std::string(const std::string& bin)> version;
  std::function<std::variant<LocalPackingColumnMapping, std::string>(const std::string& bin, const SampleRows&)>
      analyze;
  static AgyTools system(AgyTimings timings = {});
};

[[nodiscard]] net::Response handleAgyStatus(const net::Request& req, CorsFn setCORS, const AgyTools& tools);

// The body is read through `readBody` only after the tool has been found.
[[nodiscard]] net::Response handleAgyAnalyze(const net::Request& req,
                                             const std::function<std::optional<std::string>()>& readBody,
                                             CorsFn setCORS, const AgyTools& tools);

// Registers the status route, then the analysis route.
void registerLocalAgyPackingRoutes(net::Router& mux, CorsFn setCORS, AgyTools tools = AgyTools::system());

}  // namespace agy
