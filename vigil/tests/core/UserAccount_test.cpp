#include "core/UserAccount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/LoginScrambleKey.h"
#include "CoreTestUtil.h"
#include "support/TestRoot.h"

namespace {

std::vector<unsigned char> Keystream(std::vector<unsigned char> key, size_t len) {
  std::vector<unsigned char> data(len, 0);
  CUserAccount::Crypt(reinterpret_cast<char*>(data.data()), static_cast<DWORD>(len),
                      reinterpret_cast<char*>(key.data()), static_cast<DWORD>(key.size()));
  return data;
}

std::string Hex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// RFC 6229 keystreams (key bytes 01 02 03 ...) at the given offsets.
TEST(Crypt, Rfc6229KnownAnswers) {
  struct Case {
    size_t keyLen;
    size_t offset;
    const char* hex;
  };
  const Case cases[] = {
      {5, 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {5, 16, "6982944f18fc82d589c403a47a0d0919"},
      {5, 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {5, 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {7, 0, "293f02d47f37c9b6"},
      {8, 0, "97ab8a1bf0afb961"},
      {16, 0, "9ac7cc9a609d1ef7"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> key;
    for (size_t i = 1; i <= c.keyLen; ++i) key.push_back(static_cast<unsigned char>(i));
    size_t n = strlen(c.hex) / 2;
    std::vector<unsigned char> ks = Keystream(key, c.offset + n);
    EXPECT_EQ(Hex(ks.data() + c.offset, n), c.hex) << c.keyLen << "@" << c.offset;
  }
}

// The same bytes as openssl's RC4 (legacy provider) for 5- and 16-byte keys.
TEST(Crypt, MatchesOpenssl) {
  if (!vigiltest::HaveTool("openssl")) GTEST_SKIP() << "openssl missing (scripts/deps/test-records.txt)";
  vigiltest::CTestRoot root;
  std::string plain = "The password on the wire: s3cr3t!\n with bytes \x01\x7f\xff beyond ASCII";
  std::string in = root.Path("/tmp/plain");
  ASSERT_TRUE(vigiltest::WriteFile(in, plain));
  struct Case {
    const char* cipher;
    const char* keyHex;
    std::vector<unsigned char> key;
  };
  const Case cases[] = {
      {"rc4-40", "a1b2c3d4e5", {0xa1, 0xb2, 0xc3, 0xd4, 0xe5}},
      {"rc4", "000102030405060708090a0b0c0d0e0f", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    std::string expected;
    std::string cmd = std::string("openssl enc -") + c.cipher + " -provider legacy -provider default -nosalt -K " +
                      c.keyHex + " -in " + in;
    ASSERT_EQ(vigiltest::RunCommand(cmd, &expected), 0) << cmd;
    std::string mine = plain;
    std::vector<unsigned char> key = c.key;
    CUserAccount::Crypt(&mine[0], static_cast<DWORD>(mine.size()), reinterpret_cast<char*>(key.data()),
                        static_cast<DWORD>(key.size()));
    EXPECT_EQ(Hex(reinterpret_cast<const unsigned char*>(mine.data()), mine.size()),
              Hex(reinterpret_cast<const unsigned char*>(expected.data()), expected.size()))
        << c.cipher;
  }
}

TEST(Crypt, DefaultKeyIsTheWireKeyAndTwiceRestores) {
  vigiltest::CTestRoot root;  // no login.ini: the built-in default
  EXPECT_EQ(LoadLoginScrambleKey(), "kq7-Rv2.Mz4p");
  EXPECT_EQ(GetLoginScrambleKey(), "kq7-Rv2.Mz4p");
  char pw[] = "hello";
  CUserAccount::Crypt(pw, 5, nullptr, 0);
  char key[] = "kq7-Rv2.Mz4p";
  char same[] = "hello";
  CUserAccount::Crypt(same, 5, key, 12);
  EXPECT_EQ(memcmp(pw, same, 5), 0);
  EXPECT_NE(memcmp(pw, "hello", 5), 0);
  EXPECT_EQ(pw[5], '\0');  // only inplen bytes change: no terminator travels
  CUserAccount::Crypt(pw, 5, nullptr, 0);
  EXPECT_STREQ(pw, "hello");
  // An empty password scrambles to nothing.
  char empty[1] = {'x'};
  CUserAccount::Crypt(empty, 0, nullptr, 0);
  EXPECT_EQ(empty[0], 'x');
}

TEST(Crypt, KeyIsASettingTakenOnce) {
  vigiltest::CTestRoot root;
  coretest::WriteSetting(root, "login.ini", "[Login]\nScrambleKey=Another-Key\n");
  EXPECT_EQ(LoadLoginScrambleKey(), "Another-Key");
  const std::string inForce = GetLoginScrambleKey();
  char a[] = "pw";
  char b[] = "pw";
  std::string key = inForce;
  CUserAccount::Crypt(a, 2, nullptr, 0);
  CUserAccount::Crypt(b, 2, &key[0], static_cast<DWORD>(key.size()));
  EXPECT_EQ(memcmp(a, b, 2), 0);
  // A later change of the file does not move the key under running sessions.
  coretest::WriteSetting(root, "login.ini", "[Login]\nScrambleKey=Third\n");
  EXPECT_EQ(LoadLoginScrambleKey(), "Third");
  EXPECT_EQ(GetLoginScrambleKey(), inForce);
}

TEST(Crypt, UnusableSettingFallsBackWithoutLoggingTheKey) {
  vigiltest::CTestRoot root;
  coretest::WriteSetting(root, "login.ini", "[Login]\nScrambleKey=" + std::string(300, 'Z') + "\n");
  EXPECT_EQ(LoadLoginScrambleKey(), kDefaultLoginScrambleKey);
  EXPECT_EQ(coretest::AssertLines(), 1);
  EXPECT_EQ(vigiltest::ReadFile(QvAssertLogPath()).find("ZZZZ"), std::string::npos);
  coretest::WriteSetting(root, "login.ini", "[Login]\nScrambleKey=\n");
  EXPECT_EQ(LoadLoginScrambleKey(), kDefaultLoginScrambleKey);
  coretest::WriteSetting(root, "login.ini", "[Login]\nScrambleKey=" + std::string(256, 'k') + "\n");
  EXPECT_EQ(LoadLoginScrambleKey(), std::string(256, 'k'));
}

TEST(UserAccount, NewAccountDefaults) {
  CUserAccount a;
  EXPECT_TRUE(a.m_szName.empty() && a.m_szDescription.empty() && a.m_szPassword.empty());
  EXPECT_EQ(a.m_eGroup, CUserAccount::ACCOUNT_USER);
  EXPECT_FALSE(a.m_bDisable);
  EXPECT_EQ(a.m_dwPrivilege, 0u);
  EXPECT_EQ(a.m_llCameraPriv, ~0ull);
  EXPECT_EQ(a.m_llPlaybackPriv, ~0ull);
  CUserAccount copy = a;
  copy.m_szName = "x";
  EXPECT_TRUE(a.m_szName.empty());
}

TEST(UserAccount, PrivilegeBitsByRange) {
  CUserAccount a;
  a.m_szName = "viewer";
  a.m_dwPrivilege = (1ull << 1) | (1ull << 22);
  a.m_llCameraPriv = 1ull << 2;     // camera 3
  a.m_llPlaybackPriv = 1ull << 63;  // camera 64
  EXPECT_TRUE(a.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_PTZCONTROL));
  EXPECT_FALSE(a.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_IOCONTROL));
  EXPECT_TRUE(a.HasPrivilege(CUserAccount::PRIVILEGEOLD_EDIT_EMAP));
  EXPECT_TRUE(a.HasPrivilege(static_cast<CUserAccount::UserPrivilege>(CUserAccount::PRIVILEGE_REMOTE_CAMERA_1 + 2)));
  EXPECT_FALSE(a.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_CAMERA_1));
  EXPECT_TRUE(a.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_PLAYBACK_64));
  EXPECT_FALSE(a.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_PLAYBACK_1));
  EXPECT_FALSE(a.HasPrivilege(static_cast<CUserAccount::UserPrivilege>(70)));
  a.m_dwPrivilege = ~0ull;
  EXPECT_FALSE(a.HasPrivilege(static_cast<CUserAccount::UserPrivilege>(70)));  // bit 70 does not exist
  EXPECT_EQ(CUserAccount::PRIVILEGE_REMOTE_CAMERA_64, 163);
  EXPECT_EQ(CUserAccount::PRIVILEGE_REMOTE_PLAYBACK_64, 263);
}

TEST(UserAccount, OnlyExactAdminHasEverything) {
  CUserAccount admin;
  admin.m_szName = "admin";
  admin.m_dwPrivilege = admin.m_llCameraPriv = admin.m_llPlaybackPriv = 0;
  CUserAccount capital;
  capital.m_szName = "Admin";
  capital.m_dwPrivilege = capital.m_llCameraPriv = capital.m_llPlaybackPriv = 0;
  for (int p : {0, 1, 15, 70, 100, 163, 200, 263}) {
    EXPECT_TRUE(admin.HasPrivilege(static_cast<CUserAccount::UserPrivilege>(p))) << p;
    EXPECT_FALSE(capital.HasPrivilege(static_cast<CUserAccount::UserPrivilege>(p))) << p;
  }
}

TEST(UserAccount, DefaultPrivileges) {
  EXPECT_EQ(CUserAccount::DefaultPrivilege(CUserAccount::ACCOUNT_ADMIN), ~0ull);
  EXPECT_EQ(CUserAccount::DefaultPrivilege(CUserAccount::ACCOUNT_USER), 1ull);
  EXPECT_EQ(CUserAccount::DefaultPrivilege(static_cast<CUserAccount::GroupType>(7)), 0ull);
  CUserAccount a;
  a.m_eGroup = CUserAccount::ACCOUNT_ADMIN;
  a.m_llCameraPriv = 0;
  a.DefaultPrivilege();
  EXPECT_EQ(a.m_dwPrivilege, ~0ull);
  EXPECT_EQ(a.m_llCameraPriv, ~0ull);
}

}  // namespace
