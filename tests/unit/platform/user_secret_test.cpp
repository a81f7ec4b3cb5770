// Bytes sealed for the signed-in user: they open again, and on Windows the sealed form hides them
// and a damaged blob is refused rather than opened into something else.
#include "platform/user_secret.h"

#include <gtest/gtest.h>

TEST(UserSecret, sealedBytesOpenAgainAndAreHiddenWhereSealingEncrypts) {
  const std::string plain = std::string(R"({"keys":[{"secret_key":"SECRET-CANARY-7f3a"}]})") + std::string(1, '\0') + "\xff";
  std::string error;
  const auto sealed = platform::protectForUser(plain, &error);
  ASSERT_TRUE(sealed) << error;
  const auto opened = platform::unprotectForUser(*sealed, &error);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(*opened, plain);
  if (platform::userSecretEncrypts()) {
    EXPECT_EQ(sealed->find("CANARY"), std::string::npos);
    std::string damaged = *sealed;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    EXPECT_FALSE(platform::unprotectForUser(damaged, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("CANARY"), std::string::npos);
    EXPECT_FALSE(platform::unprotectForUser("not a blob", &error));
  } else {
    EXPECT_EQ(*sealed, plain) << "the development stand-in passes the bytes as they are";
  }
}
