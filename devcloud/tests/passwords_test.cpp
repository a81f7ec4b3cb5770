// Staff password hashes: the Argon2id form written now, the PBKDF2 form of older databases still
// read, and the login replacing an older hash once the password proved right.
#include <gtest/gtest.h>

#include "cloud_fixture.h"
#include "devcloud/auth/passwords.h"

namespace {

using devcloud::checkPassword;
using devcloud::hashPassword;
using devcloud::kTestPasswordCost;

// "old-pw" under PBKDF2-SHA-256, 1,000 rounds, salt 00112233445566778899aabbccddeeff.
constexpr const char* kOldHash =
    "pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$151bb76b3caf2d18b17f653490cee1eecb8294a97f254098e4001cba0d6287e1";

// Tests staff password hashes through hashPassword and checkPassword, which reports whether a
// password matches and whether the stored form is outdated; the last test drives the login route
// against the database. New hashes use Argon2id at the staff cost. PBKDF2-SHA-256 hashes and
// Argon2id hashes at other costs still match but are flagged outdated, and a successful login
// stores a fresh Argon2id hash in their place. Texts of no recognised form never match.
TEST(DevCloudPasswords, argon2idHashAtTheStaffCostChecksTheRightPasswordOnly) {
  const std::string stored = hashPassword("s3cret");
  EXPECT_EQ(stored.rfind("$argon2id$v=19$m=7168,t=5,p=1$", 0), 0u) << stored;
  EXPECT_NE(stored, hashPassword("s3cret")) << "every hash has its own salt";
  const auto right = checkPassword("s3cret", stored);
  EXPECT_TRUE(right.matches);
  EXPECT_FALSE(right.outdated);
  // A trailing space or an empty password counts as a different password.
  EXPECT_FALSE(checkPassword("s3cret ", stored).matches);
  EXPECT_FALSE(checkPassword("", stored).matches);
}

TEST(DevCloudPasswords, olderFormsMatchButAreOutdated) {
  struct Case {
    const char* name;
    std::string stored;
  } cases[] = {
      {"PBKDF2 of older databases", kOldHash},
      {"Argon2id below the current cost", hashPassword("old-pw", kTestPasswordCost)},
      // Databases written before the staff cost moved to 7 MiB and 5 passes.
      {"Argon2id at 19 MiB and 2 passes", hashPassword("old-pw", {2, 19 * 1024 * 1024})},
  };
  // Each older form must match the right password, be flagged outdated and still refuse a wrong
  // one.
  for (const auto& c : cases) {
    const auto right = checkPassword("old-pw", c.stored);
    EXPECT_TRUE(right.matches) << c.name;
    EXPECT_TRUE(right.outdated) << c.name;
    EXPECT_FALSE(checkPassword("old-pw2", c.stored).matches) << c.name;
  }
}

TEST(DevCloudPasswords, textsOfNoKnownFormNeverMatch) {
  const std::string good = hashPassword("pw", kTestPasswordCost);
  // In turn: an empty text, the bare password, the argon2i variant, an argon2id text with no hash
  // part, a good hash cut short, zero PBKDF2 rounds, a salt that is not hex, a short digest and an
  // unknown scheme.
  const std::string cases[] = {
      "",
      "pw",
      "$argon2i$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaA",
      "$argon2id$v=19$m=8,t=1,p=1$broken",
      good.substr(0, good.size() - 2),
      "pbkdf2-sha256$0$00112233445566778899aabbccddeeff$151bb76b3caf2d18b17f653490cee1eecb8294a97f254098e4001cba0d6287e1",
      "pbkdf2-sha256$1000$0011zz$151bb76b3caf2d18b17f653490cee1eecb8294a97f254098e4001cba0d6287e1",
      "pbkdf2-sha256$1000$00112233445566778899aabbccddeeff$151bb76b",
      "md5$1000$00$00",
  };
  for (const auto& stored : cases) EXPECT_FALSE(checkPassword("pw", stored).matches) << stored;
}

TEST(DevCloudPasswords, loginReplacesAnOlderHashAndTheNewOneStillOpensTheAccount) {
  devcloud_test::CloudFixture cloud;
  // Plants the PBKDF2 hash of old-pw for the staff account before any login.
  cloud.db().run("UPDATE users SET password_hash = ? WHERE user_id = 'cs_park'", {std::string(kOldHash)});
  EXPECT_EQ(cloud.login("cs_park", "wrong"), "");
  EXPECT_EQ(cloud.db().queryOne("SELECT password_hash FROM users WHERE user_id = 'cs_park'")->text("password_hash"),
            kOldHash)
      << "a failed login changes nothing";

  // The right password logs in and the stored hash is rewritten as Argon2id.
  EXPECT_NE(cloud.login("cs_park", "old-pw"), "");
  const std::string now =
      cloud.db().queryOne("SELECT password_hash FROM users WHERE user_id = 'cs_park'")->text("password_hash");
  EXPECT_EQ(now.rfind("$argon2id$", 0), 0u) << now;
  // The new hash still accepts old-pw and still refuses a wrong one.
  EXPECT_NE(cloud.login("cs_park", "old-pw"), "");
  EXPECT_EQ(cloud.login("cs_park", "wrong"), "");
}

}  // namespace
