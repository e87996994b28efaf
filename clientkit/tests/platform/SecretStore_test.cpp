#include "clientkit/platform/SecretStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using namespace clientkit;

TEST(SecretStore, ProtectedValuesOpenAgainAndPlainOnesReadAsThemselves) {
  const std::string plains[] = {"", "secret", std::string("pa\0ss\xff", 6), std::string(1000, 'x')};
  for (const std::string& plain : plains) {
    std::string stored;
    ASSERT_TRUE(ProtectSecret(plain, stored));
    EXPECT_TRUE(IsProtectedSecret(stored));
    if (!plain.empty()) {
      EXPECT_EQ(stored.find(plain), std::string::npos);
    }
    std::string again;
    ASSERT_TRUE(ProtectSecret(plain, again));
    EXPECT_NE(stored, again);  // a fresh nonce every time
    std::string back = "untouched";
    ASSERT_TRUE(UnprotectSecret(stored, back));
    EXPECT_EQ(back, plain);
  }
  std::string back;
  ASSERT_TRUE(UnprotectSecret("admin123", back));
  EXPECT_EQ(back, "admin123");
}

TEST(SecretStore, TheKeyFileIsTheUsersOnly) {
  std::string stored;
  ASSERT_TRUE(ProtectSecret("x", stored));
  struct stat st;
  ASSERT_EQ(stat(SecretKeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  // Widened by someone: tightened again on the next use.
  ASSERT_EQ(chmod(SecretKeyPath().c_str(), 0644), 0);
  std::string back;
  ASSERT_TRUE(UnprotectSecret(stored, back));
  ASSERT_EQ(stat(SecretKeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SecretStore, AlteredValuesOrAnotherKeyDoNotOpen) {
  std::string stored;
  ASSERT_TRUE(ProtectSecret("password", stored));
  std::string altered = stored;
  altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
  std::string back = "kept";
  EXPECT_FALSE(UnprotectSecret(altered, back));
  EXPECT_FALSE(UnprotectSecret(stored.substr(0, stored.size() - 4), back));
  EXPECT_FALSE(UnprotectSecret("{vsec1}", back));
  EXPECT_EQ(back, "kept");
  // Another user's key (a new key file) cannot open it.
  ASSERT_EQ(unlink(SecretKeyPath().c_str()), 0);
  EXPECT_FALSE(UnprotectSecret(stored, back));
  EXPECT_EQ(back, "kept");
}
