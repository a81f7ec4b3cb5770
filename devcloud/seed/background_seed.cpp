#include "devcloud/seed/background_seed.h"

#include <exception>

namespace devcloud {

namespace {

SeedReport runPlan(Db& db, std::time_t now, const SeedPlan& plan, PendingPasswords& hashes) {
  SeedReport report;
  if (plan.fresh) report.fresh = writeSeedData(db, now, true);
  if (plan.bulkOrders > 0) report.bulk = seedBulkOrders(db, now, plan.bulkOrders, true);
  if (plan.hostile) report.hostile = seedHostile(db, now);
  if (plan.fresh) {
    // Only now is the seed marked whole: cut off before this, the next start seeds afresh, and an
    // account is never left without its hash.
    hashes.waitAll();
    finishSeed(db, now);
  }
  return report;
}

}  // namespace

BackgroundSeed::BackgroundSeed(Db& db, std::time_t now, SeedPlan plan, PendingPasswords& hashes, SeedGate& gate,
                               Done done, Failed failed) {
  if (plan.empty()) return;
  gate.close();
  thread_ = std::thread([&db, now, plan, &hashes, &gate, done = std::move(done), failed = std::move(failed)] {
    SeedReport report;
    try {
      report = runPlan(db, now, plan, hashes);
    } catch (const std::exception& e) {
      gate.fail(e.what());
      failed(e.what());
      return;
    } catch (...) {
      gate.fail("unknown error");
      failed("unknown error");
      return;
    }
    gate.open();
    done(report);
  });
}

BackgroundSeed::~BackgroundSeed() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace devcloud
