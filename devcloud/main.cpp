// brimvault-devcloud: opens the database, serves the cloud routes and seeds it (on first start,
// and with --seed-orders/--seed-hostile) while it already answers.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "devcloud/server/cloud_app.h"
#include "devcloud/server/options.h"
#include "devcloud/auth/passwords.h"
#include "devcloud/server/schema.h"
#include "devcloud/seed/background_seed.h"
#include "devcloud/seed/seed.h"
#include "net/http_server.h"
#include "platform/files.h"
#include "platform/socket.h"
#include "util/time_format.h"

namespace {

// Lines of the request log and of the seed's report, each written whole.
std::mutex outMu;

// Prints one line per role: every seeded account id of that role, then the password. A role whose
// password is empty prints nothing, so when only one password is given, only that role is shown.
void printPasswords(const devcloud::SeedPasswords& pw, const char* how) {
  auto line = [&](bool admins, const std::string& password) {
    if (password.empty()) return;
    std::string ids;
    for (const auto& id : devcloud::seededAccountIds(admins)) ids += (ids.empty() ? "" : ", ") + id;
    std::printf("  %-52s password: %s\n", ids.c_str(), password.c_str());
  };
  std::printf("Staff passwords (%s; shown only now, stored as salted hashes):\n", how);
  line(true, pw.admin);
  line(false, pw.staff);
}

// Runs from the background seed's callback while request-log lines may be printing, hence outMu.
// Each section appears only when the report holds that part of the seed.
void reportSeed(const std::string& dbPath, const devcloud::SeedReport& r) {
  std::lock_guard lock(outMu);
  if (const auto& s = r.fresh) {
    std::printf("Seeded %s: %d staff accounts, %d mall accounts, %d warehouses, %d products with %d options "
                "(%d sold out), %d orders, %d claims.\n",
                dbPath.c_str(), s->users, s->malls, s->warehouses, s->products, s->options, s->soldOutOptions, s->orders,
                s->claims);
  }
  if (const auto& b = r.bulk) std::printf("Added %d extra orders and %d claims (--seed-orders).\n", b->orders, b->claims);
  if (const auto& h = r.hostile) {
    std::printf("Added hostile records (--seed-hostile): %d malls, %d warehouse, %d products, %d orders, %d claims, "
                "%d job.\n",
                h->malls, h->warehouses, h->products, h->orders, h->claims, h->jobs);
  }
  // Flushes so a redirected or piped stdout shows the report at once rather than when the buffer
  // fills.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = devcloud::parseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "brimvault-devcloud: %s\n\n%s", error.c_str(), devcloud::usageText().c_str());
    // A bad command line exits with 2; every other failure below exits with 1.
    return 2;
  }
  if (options->help) {
    std::fputs(devcloud::usageText().c_str(), stdout);
    return 0;
  }
  std::string dbPath = options->dbPath.empty() ? devcloud::defaultDbPath() : options->dbPath;
  // ":memory:" names no file. For other paths, the parent directory is created with owner-only
  // permissions; a path with no slash or only a leading one creates nothing, and a failure here is
  // left for Db::open to report.
  if (dbPath != ":memory:") {
    const auto slash = dbPath.rfind('/');
    if (slash != std::string::npos && slash > 0) (void)platform::makeDirs(dbPath.substr(0, slash), 0700);
  }
  auto db = devcloud::Db::open(dbPath, &error);
  if (!db) {
    std::fprintf(stderr, "brimvault-devcloud: cannot open %s: %s\n", dbPath.c_str(), error.c_str());
    return 1;
  }

  std::string listenError;
  // The server listens on loopback only. The base URL is built from the port the listener reports
  // rather than the one requested.
  auto listener = platform::listenTcp("127.0.0.1", options->port, true, &listenError);
  if (!listener) {
    std::fprintf(stderr, "brimvault-devcloud: %s\n", listenError.c_str());
    return 1;
  }
  devcloud::CloudConfig config;
  config.publicBaseUrl = "http://127.0.0.1:" + std::to_string(listener->port());
  config.testControl = options->testControl;
  if (!options->quiet) {
    config.requestLog = [](std::string_view line) {
      std::lock_guard lock(outMu);
      // Drops the first eleven characters of the formatted wire time before writing the line; the
      // lock keeps it from interleaving with the seed report.
      std::cout << util::formatWireTime(util::localTimeNow()).substr(11) << "  " << line << std::endl;
    };
  }

  devcloud::SeedPlan plan;
  plan.bulkOrders = options->seedOrders;
  plan.hostile = options->seedHostile;
  try {
    // With --reset the schema is dropped first; createSchema runs on every start either way.
    if (options->reset) devcloud::dropSchema(*db);
    devcloud::createSchema(*db);
    devcloud::SeedPasswords given{options->adminPassword, options->staffPassword};
    // `first` fills in random passwords for a fresh database only. `given` keeps the empties, so
    // an existing database changes only the roles that were named.
    devcloud::SeedPasswords first = given;
    if (first.admin.empty()) first.admin = devcloud::randomPassword();
    if (first.staff.empty()) first.staff = devcloud::randomPassword();
    // A fresh database's accounts are written now and everything else while the server already
    // answers: logins do not wait for the seed, only for their own account's hash.
    plan.fresh = devcloud::beginSeed(*db, config.now());
    if (plan.fresh) {
      devcloud::Db* database = db.get();
      // The seeded accounts' hashes are computed by pendingPasswords, which calls back with each
      // hash to store it. The callback holds a raw pointer to the Db owned by main, so the Db must
      // outlive that work.
      config.pendingPasswords->start(devcloud::seededAccounts(first), config.passwordCost,
                                     [database](const std::string& id, const std::string& hash) {
                                       devcloud::storeSeededHash(*database, id, hash);
                                     });
      printPasswords(first, "new database");
    } else if (!given.admin.empty() || !given.staff.empty()) {
      // On an existing database, only the passwords actually given are hashed and stored.
      devcloud::setSeededPasswords(*db, given, config.passwordCost);
      printPasswords(given, "set from the command line or environment");
    } else {
      std::printf("Using %s; staff passwords unchanged since its first start (--admin-password/--staff-password "
                  "set new ones).\n",
                  dbPath.c_str());
    }
  } catch (const std::exception& e) {
    // Any exception from the schema or seed setup ends the process before the server opens.
    std::fprintf(stderr, "brimvault-devcloud: database %s: %s\n", dbPath.c_str(), e.what());
    return 1;
  }
  devcloud::CloudApp app(*db, config);
  if (!options->updateVersion.empty()) {
    // The digest is computed from the bytes read, so the announced sha256 matches the served file.
    // The offer is not mandatory.
    auto file = platform::readFile(options->updateFile);
    if (!file) {
      std::fprintf(stderr, "brimvault-devcloud: cannot read %s\n", options->updateFile.c_str());
      return 1;
    }
    const std::string digest = devcloud::sha256Hex(*file);
    app.services().updates.announce({options->updateVersion, *file, digest, false, "개발용 클라우드에서 제공하는 업데이트"});
    std::printf("Offering update %s (%zu bytes, sha256 %s)\n", options->updateVersion.c_str(), file->size(), digest.c_str());
  }
  devcloud::BackgroundSeed seeding(
      *db, config.now(), plan, *config.pendingPasswords, *config.seedGate,
      [dbPath](const devcloud::SeedReport& r) { reportSeed(dbPath, r); },
      [dbPath](const std::string& reason) {
        // As when the seed failed before the server started: the cloud is of no use without it.
        std::fprintf(stderr, "brimvault-devcloud: database %s: %s\n", dbPath.c_str(), reason.c_str());
        // std::_Exit skips destructors and atexit handlers and need not flush streams, so
        // everything is flushed first.
        std::fflush(nullptr);
        std::_Exit(1);
      });
  net::Router router;
  app.registerRoutes(router);
  net::HttpServer server(router, devcloud::CloudApp::gateConfig());
  std::printf("brimvault-devcloud listening on %s%s\n", config.publicBaseUrl.c_str(),
              options->testControl ? " (test-control routes on)" : "");
  std::fflush(stdout);
  // serve blocks while the server runs; any return is treated as a failure.
  error = server.serve(*listener);
  std::fprintf(stderr, "brimvault-devcloud: %s\n", error.c_str());
  return 1;
}
