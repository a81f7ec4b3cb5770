// First-start data of the development cloud: staff accounts, mall accounts, warehouses, the
// product catalogue, two weeks of orders, claims and transfer jobs.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "devcloud/auth/passwords.h"
#include "devcloud/auth/pending_passwords.h"
#include "devcloud/server/db.h"

namespace devcloud {

struct SeedPasswords {
  std::string admin;  // superadmin, orbexcompany
  std::string staff;  // the six department accounts
};

struct SeedSummary {
  int users = 0, malls = 0, warehouses = 0, products = 0, options = 0, soldOutOptions = 0, orders = 0, claims = 0;
};

// Fills an empty database; nullopt when it already holds data (it is then left alone).
// The accounts' password hashes take longer than all the rest. With `hashLater` the call returns
// once the rest is committed and the hashes are stored as they are made, on `hashLater`'s thread,
// while logins of those accounts wait for them; `db` must outlive `hashLater`.
std::optional<SeedSummary> seedIfEmpty(Db& db, std::time_t now, const SeedPasswords& passwords,
                                       const PasswordCost& cost = kStaffPasswordCost,
                                       PendingPasswords* hashLater = nullptr);

// Gives the seeded accounts new passwords (an empty one leaves that group as it is).
void setSeededPasswords(Db& db, const SeedPasswords& passwords, const PasswordCost& cost = kStaffPasswordCost);

// The ids of the seeded administrator accounts, or of the seeded department accounts.
[[nodiscard]] std::vector<std::string> seededAccountIds(bool administrators);

}  // namespace devcloud
