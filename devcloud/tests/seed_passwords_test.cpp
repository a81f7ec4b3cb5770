// A fresh database's accounts are served before their password hashes are made: their logins wait
// for the hash instead of being refused (and make it themselves when no one has begun it), and every
// other request goes ahead.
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
using namespace std::chrono_literals;

TEST(DevCloudSeedPasswords, seededAccountsOpenWithTheirGroupsPasswordOnly) {
  std::string error;
  auto db = devcloud::Db::open(":memory:", &error);
  ASSERT_TRUE(db) << error;
  devcloud::createSchema(*db);
  ASSERT_TRUE(devcloud::seedIfEmpty(*db, 1'760'000'000, {"adm-pw", "staff-pw"}, devcloud::kTestPasswordCost));

  for (const bool admins : {true, false}) {
    const std::string right = admins ? "adm-pw" : "staff-pw", wrong = admins ? "staff-pw" : "adm-pw";
    for (const auto& id : devcloud::seededAccountIds(admins)) {
      const auto row = db->queryOne("SELECT password_hash FROM users WHERE user_id = ?", {id});
      ASSERT_TRUE(row && !row->at("password_hash").isNull()) << id;
      EXPECT_TRUE(devcloud::verifyPassword(right, row->text("password_hash"))) << id;
      EXPECT_FALSE(devcloud::verifyPassword(wrong, row->text("password_hash"))) << id;
    }
  }
  EXPECT_FALSE(devcloud::seedIfEmpty(*db, 1'760'000'000, {"x", "y"}, devcloud::kTestPasswordCost))
      << "a seeded database is left alone";
}

// The cloud with cs_park's and cs_choi's hashes not stored yet; the background thread that makes
// them is held in storing cs_park's (the first) until letGo().
struct HeldHashes {
  explicit HeldHashes(devcloud_test::CloudFixture& c) : cloud(c) {
    cloud.db().run("UPDATE users SET password_hash = NULL WHERE user_id IN ('cs_park', 'cs_choi')");
    released = release.get_future().share();
    auto inStore = entered.get_future();
    cloud.services().config.pendingPasswords->start(
        {{"cs_park", devcloud_test::kStaffPassword}, {"cs_choi", devcloud_test::kStaffPassword}},
        // The thread may outlive this object when a check fails early: after the constructor it uses
        // only its own copy of the future and the database.
        devcloud::kTestPasswordCost,
        [&db = cloud.db(), entered = &entered, released = released](const std::string& id, const std::string& hash) {
          if (id == "cs_park") {
            entered->set_value();
            released.wait();
          }
          devcloud::storeSeededHash(db, id, hash);
        });
    inStore.wait();
  }
  ~HeldHashes() {
    if (!set) release.set_value();
  }
  void letGo() {
    release.set_value();
    set = true;
  }

  devcloud_test::CloudFixture& cloud;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released;
  bool set = false;
};

TEST(DevCloudSeedPasswords, loginWaitsForItsHashWhileAnotherAccountMakesItsOwnAndOtherLoginsAnswer) {
  devcloud_test::CloudFixture cloud;
  HeldHashes held(cloud);

  auto waiting = std::async(std::launch::async, [&] { return cloud.login("cs_park", devcloud_test::kStaffPassword); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "the login was answered before the account had a hash";
  // The background thread is held in cs_park's hash: cs_choi's login makes its own hash.
  EXPECT_NE(cloud.login("cs_choi", devcloud_test::kStaffPassword), "") << "a login whose hash no one has begun waits";
  EXPECT_NE(cloud.login("sales_kim", devcloud_test::kStaffPassword), "") << "an account with its hash is held up";
  EXPECT_EQ(cloud.login("cs_choi", "wrong"), "");

  held.letGo();
  EXPECT_NE(waiting.get(), "");
  EXPECT_EQ(cloud.login("cs_park", "wrong"), "");
  EXPECT_FALSE(cloud.services().config.pendingPasswords->pending("cs_park"));
}

TEST(DevCloudSeedPasswords, aFailedHashReleasesItsAccountAndTheOthersAreStillMade) {
  PendingPasswords pending;
  std::mutex mu;
  std::vector<std::string> stored;
  pending.start({{"a", "pw-a"}, {"b", "pw-b"}}, devcloud::kTestPasswordCost,
                [&](const std::string& id, const std::string& hash) {
                  if (id == "a") throw std::runtime_error("disk full");
                  std::lock_guard lock(mu);
                  stored.push_back(id);
                });
  EXPECT_THROW(pending.waitAll(), std::runtime_error);
  pending.waitFor("a");  // returns: nothing will store a's hash any more
  EXPECT_FALSE(pending.pending("a"));
  EXPECT_FALSE(pending.pending("b"));
  EXPECT_FALSE(pending.pending("never-pending"));
  EXPECT_EQ(stored, std::vector<std::string>{"b"});
}

}  // namespace
