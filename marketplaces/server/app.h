// The stand-in as one handler: calls under /v2/ go to Coupang, /external/ to Naver, /rest/ to
// 11st, /__marketplaces/ to the test-control routes; each call is logged (without its headers).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "marketplaces/server/services.h"
#include "net/request_gates.h"
#include "net/router.h"

namespace marketplaces {

struct AppConfig {
  int latencyMs = 0;  // added to every marketplace call
  std::function<void(std::string_view)> requestLog;
};

class MarketplacesApp {
 public:
  MarketplacesApp(Services& s, AppConfig config) : s_(s), config_(std::move(config)) {}

  void registerRoutes(net::Router& router);
  // The product server's gates without the Host check: callers reach the stand-in by any name.
  [[nodiscard]] static net::GateConfig gateConfig();

 private:
  void serve(net::Exchange& ex);
  net::Response control(const net::Request& req, const std::string& body);
  Services& s_;
  AppConfig config_;
};

// The accounts as --print-accounts prints them: the objects the workstation's key route takes,
// {"marketplace", "m_name", <that marketplace's key fields>}, one object a line so a shell script
// can hand each to the route as it is.
[[nodiscard]] std::string accountsJson(const std::vector<Account>& accounts);

// The marketplace a path belongs to; "" for none.
[[nodiscard]] std::string_view marketplaceOfPath(std::string_view path);

}  // namespace marketplaces
