// brimvault-marketplaces: opens its database (seeding accounts and orders it does not hold yet),
// then serves the three marketplaces' seller APIs, checking every signature, token and key.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

#include "devcloud/server/db.h"
#include "marketplaces/server/app.h"
#include "marketplaces/server/fixtures.h"
#include "marketplaces/server/options.h"
#include "net/http_server.h"
#include "platform/socket.h"
#include "util/time_format.h"

namespace {

// Serializes log lines from request handling and from the order thread, so one line is never
// interleaved with another.
std::mutex outMu;

// One new paid order on every account each `seconds`, as shoppers keep buying while it runs.
void arriveOrders(marketplaces::Services& s, int seconds, const std::function<void(std::string_view)>& log) {
  // Runs until the process ends: the thread is detached and the loop has no exit.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Takes ordersMu, the same lock main holds around seeding, so these writes never overlap
    // another holder's.
    std::lock_guard lock(s.ordersMu);
    int n = 0;
    try {
      for (const auto& a : s.store.accounts()) {
        (void)marketplaces::addNewOrders(s.store, a, 1, s.nowSeconds(), s.rng);
        ++n;
      }
    } catch (const std::exception& e) {
      // A failure skips this round's summary line; the loop carries on and tries every account
      // again on the next round.
      if (log) log(std::string("new orders failed: ") + e.what());
      continue;
    }
    if (log) log("new paid orders on " + std::to_string(n) + " accounts");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = marketplaces::parseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "brimvault-marketplaces: %s\n\n%s", error.c_str(), marketplaces::usageText().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(marketplaces::usageText().c_str(), stdout);
    return 0;
  }
  const std::string dbPath = options->dbPath.empty() ? marketplaces::defaultDbPath() : options->dbPath;
  auto db = devcloud::Db::open(dbPath, &error);
  if (!db) {
    std::fprintf(stderr, "brimvault-marketplaces: cannot open %s: %s\n", dbPath.c_str(), error.c_str());
    return 1;
  }
  marketplaces::Store store(*db);
  // A given seed makes what ensureAccounts and addNewOrders draw from rng repeat from run to run;
  // otherwise random_device picks the seed.
  marketplaces::Services services(store, options->seed ? *options->seed : std::random_device{}());
  try {
    // createSchema runs on every start, on an existing database as well as after a reset has
    // dropped everything.
    if (options->reset) store.dropSchema();
    store.createSchema();
    std::lock_guard lock(services.ordersMu);
    const int made = marketplaces::ensureAccounts(store, options->accounts, options->ordersPerAccount,
                                                  services.nowSeconds(), services.rng);
    // With --print-accounts the notice is left out, so stdout holds only the accounts JSON.
    if (made > 0 && !options->printAccounts) {
      std::printf("Seeded %s: %d marketplace accounts with %d orders each (new keys; --print-accounts shows them).\n",
                  dbPath.c_str(), made, options->ordersPerAccount);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brimvault-marketplaces: database %s: %s\n", dbPath.c_str(), e.what());
    return 1;
  }
  if (options->printAccounts) {
    std::fputs(marketplaces::accountsJson(store.accounts()).c_str(), stdout);
    return 0;
  }

  std::string listenError;
  // Binds to loopback only; the port printed below is read back from the listener rather than
  // taken from the option.
  auto listener = platform::listenTcp("127.0.0.1", options->port, true, &listenError);
  if (!listener) {
    std::fprintf(stderr, "brimvault-marketplaces: %s\n", listenError.c_str());
    return 1;
  }
  marketplaces::AppConfig config;
  config.latencyMs = options->latencyMs;
  if (!options->quiet) {
    config.requestLog = [](std::string_view line) {
      std::lock_guard lock(outMu);
      // Each line is prefixed with the formatted local time from its twelfth character on.
      std::cout << util::formatWireTime(util::localTimeNow()).substr(11) << "  " << line << std::endl;
    };
  }
  if (options->newOrderEvery > 0) {
    // services goes by reference through std::ref; the log callback is copied and is empty under
    // --quiet, which arriveOrders checks before each call.
    std::thread(arriveOrders, std::ref(services), options->newOrderEvery, config.requestLog).detach();
  }
  marketplaces::MarketplacesApp app(services, config);
  net::Router router;
  app.registerRoutes(router);
  net::HttpServer server(router, marketplaces::MarketplacesApp::gateConfig());
  std::printf("brimvault-marketplaces listening on http://127.0.0.1:%u (Coupang /v2/, Naver /external/, 11st /rest/)\n",
              static_cast<unsigned>(listener->port()));
  std::fflush(stdout);
  // Whatever serve returns is reported as an error, and the process exits with 1.
  error = server.serve(*listener);
  std::fprintf(stderr, "brimvault-marketplaces: %s\n", error.c_str());
  return 1;
}
