// A fresh database's accounts are served before their password hashes are made: their logins wait
// for the hash instead of being refused, and every other request goes ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "cloud_fixture.h"
#include "devcloud/auth/passwords.h"
#include "devcloud/auth/pending_passwords.h"
#include "devcloud/server/schema.h"
#include "devcloud/seed/seed.h"

namespace {

using devcloud::PendingPasswords;

TEST(DevCloudSeedPasswords, hashesStoredAfterTheSeedOpenEachAccountWithItsGroupsPasswordOnly) {
  std::string error;
  auto db = devcloud::Db::open(":memory:", &error);
  ASSERT_TRUE(db) << error;
  devcloud::createSchema(*db);
  PendingPasswords pending;  // after the database: its thread ends before the database closes
  ASSERT_TRUE(devcloud::seedIfEmpty(*db, 1'760'000'000, {"adm-pw", "staff-pw"}, devcloud::kTestPasswordCost, &pending));

  for (const bool admins : {true, false}) {
    const std::string right = admins ? "adm-pw" : "staff-pw", wrong = admins ? "staff-pw" : "adm-pw";
    for (const auto& id : devcloud::seededAccountIds(admins)) {
      pending.waitFor(id);
      const auto row = db->queryOne("SELECT password_hash FROM users WHERE user_id = ?", {id});
      ASSERT_TRUE(row && !row->at("password_hash").isNull()) << id;
      EXPECT_TRUE(devcloud::verifyPassword(right, row->text("password_hash"))) << id;
      EXPECT_FALSE(devcloud::verifyPassword(wrong, row->text("password_hash"))) << id;
    }
  }
  EXPECT_FALSE(devcloud::seedIfEmpty(*db, 1'760'000'000, {"x", "y"}, devcloud::kTestPasswordCost, &pending))
      << "a seeded database is left alone";
}

TEST(DevCloudSeedPasswords, loginWaitsForTheAccountsHashWhileOtherLoginsAnswer) {
  devcloud_test::CloudFixture cloud;
  cloud.db().run("UPDATE users SET password_hash = NULL WHERE user_id = 'cs_park'");
  std::promise<void> hashMade;
  std::shared_future<void> made = hashMade.get_future();
  cloud.services().config.pendingPasswords->start({"cs_park"}, [&cloud, made](PendingPasswords& p) {
    made.wait();
    cloud.db().run("UPDATE users SET password_hash = ? WHERE user_id = 'cs_park'",
                   {devcloud::hashPassword(devcloud_test::kStaffPassword, devcloud::kTestPasswordCost)});
    p.done("cs_park");
  });

  auto waiting = std::async(std::launch::async, [&] { return cloud.login("cs_park", devcloud_test::kStaffPassword); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the login was answered before the account had a hash";
  EXPECT_NE(cloud.login("cs_choi", devcloud_test::kStaffPassword), "") << "another account is not held up";

  hashMade.set_value();
  EXPECT_NE(waiting.get(), "");
  EXPECT_EQ(cloud.login("cs_park", "wrong"), "");
}

TEST(DevCloudSeedPasswords, failedHashingReleasesEveryWaitingLogin) {
  PendingPasswords pending;
  pending.start({"a", "b"}, [](PendingPasswords& p) {
    p.done("a");
    throw std::runtime_error("out of memory");
  });
  pending.waitFor("b");  // returns: nothing will store b's hash any more
  EXPECT_FALSE(pending.pending("a"));
  EXPECT_FALSE(pending.pending("b"));
  EXPECT_FALSE(pending.pending("never-pending"));
}

}  // namespace
