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

// A fresh database is seeded in steps, so that the server can answer logins almost at once:
//  1. beginSeed() writes the staff accounts, without their password hashes, in one short transaction;
//  2. the hashes are made and stored (PendingPasswords with seededAccounts() and storeSeededHash())
//     while writeSeedData() writes the catalogue, orders, claims and jobs;
//  3. finishSeed() marks the seed whole once both are done.
// A database whose seed was cut off before step 3 (the process killed) is seeded afresh at the next
// start: requests that read seeded data wait for the whole seed (SeedGate), so nothing else can have
// been written to it meanwhile.

// Step 1; false when the database is already seeded (it is then left alone).
bool beginSeed(Db& db, std::time_t now);
// Step 2's data, from a fixed random seed. With `letOthersIn` in transactions of a few
// milliseconds, between which other threads get the connection; else in one.
SeedSummary writeSeedData(Db& db, std::time_t now, bool letOthersIn);
// Step 3.
void finishSeed(Db& db, std::time_t now);
// The seeded accounts with their group's password; a group without one is left out.
[[nodiscard]] std::vector<PendingPasswords::Account> seededAccounts(const SeedPasswords& passwords);
// Stores a fresh account's hash; a password set in the meantime stays.
void storeSeededHash(Db& db, const std::string& userId, const std::string& hash);

// All three steps at once, the hashes included; nullopt when the database is already seeded.
std::optional<SeedSummary> seedIfEmpty(Db& db, std::time_t now, const SeedPasswords& passwords,
                                       const PasswordCost& cost = kStaffPasswordCost);

// Gives the seeded accounts new passwords (an empty one leaves that group as it is).
void setSeededPasswords(Db& db, const SeedPasswords& passwords, const PasswordCost& cost = kStaffPasswordCost);

// The ids of the seeded administrator accounts, or of the seeded department accounts.
[[nodiscard]] std::vector<std::string> seededAccountIds(bool administrators);

}  // namespace devcloud
