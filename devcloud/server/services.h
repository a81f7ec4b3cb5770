// What the route modules of the development cloud work with: the database, the settings and the
// in-memory state that tests and developers steer.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devcloud/auth/passwords.h"
#include "devcloud/auth/pending_passwords.h"
#include "devcloud/server/db.h"
#include "devcloud/server/faults.h"
#include "devcloud/packing/packing_previews.h"
#include "devcloud/seed/seed_gate.h"
#include "devcloud/host/update_offer.h"

namespace devcloud {

struct CloudConfig {
  // The address the cloud is reached at; product pictures in answers point here.
  std::string publicBaseUrl = "http://127.0.0.1:18600";
  bool testControl = false;  // the /__devcloud/ routes
  PasswordCost passwordCost = kStaffPasswordCost;
  // Accounts whose seeded password hash is still being made; their logins wait for it.
  std::shared_ptr<PendingPasswords> pendingPasswords = std::make_shared<PendingPasswords>();
  // Closed while seed data is still being written; every route but the login waits for it.
  std::shared_ptr<SeedGate> seedGate = std::make_shared<SeedGate>();
  std::function<std::time_t()> now = [] { return std::time(nullptr); };
  // One line per answered request; empty for silence (tests).
  std::function<void(std::string_view)> requestLog;
};

struct Services {
  Services(Db& database, CloudConfig cfg) : db(database), config(std::move(cfg)) {}

  Db& db;
  CloudConfig config;
  UpdateOffer updates;
  FaultTable faults;
  PackingPreviews previews;

  [[nodiscard]] std::time_t now() const { return config.now(); }
  // Stored product pictures and detail pages write "{{IMG}}" where the image host's address goes;
  // the cloud is its own image host.
  [[nodiscard]] std::string withImageHost(std::string_view stored) const;
};

}  // namespace devcloud
