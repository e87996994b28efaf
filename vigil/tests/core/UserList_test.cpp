#include "core/UserList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "CoreTestUtil.h"
#include "support/TestRoot.h"

namespace {

constexpr DWORD64 kAll = ~0ull;

class UserListTest : public ::testing::Test {
 protected:
  void Load(const std::string& content) {
    coretest::WriteSetting(root_, "access", content);
    ASSERT_TRUE(list_.LoadSetting("access"));
  }
  CUserAccount Get(const char* name) {
    CUserAccount a;
    EXPECT_TRUE(list_.GetUserAccount(name, &a)) << name;
    return a;
  }
  vigiltest::CTestRoot root_;
  CUserList list_;
};

TEST_F(UserListTest, LinesAsTheWebCommandsWriteThem) {
  Load(
      "viewer;1,2;1;0;0;1;0\n"
      "guest;1,3,12;;0;0\r\n"
      "full;1,2,3,4,5,6,7,8,9;9;1;1;1;1;1\n");
  CUserAccount v = Get("viewer");
  EXPECT_EQ(v.m_llCameraPriv, 3u);
  EXPECT_EQ(v.m_llPlaybackPriv, 1u);
  EXPECT_EQ(v.m_dwPrivilege, (1u << 0) | (1u << 3) | (1u << 11) | (1u << 15));
  EXPECT_EQ(v.m_eGroup, CUserAccount::ACCOUNT_USER);

  // 12 is beyond the nine channels; backup is granted when its field is absent.
  CUserAccount g = Get("guest");
  EXPECT_EQ(g.m_llCameraPriv, 5u);
  EXPECT_EQ(g.m_llPlaybackPriv, 0u);
  EXPECT_EQ(g.m_dwPrivilege, 34817u);

  CUserAccount f = Get("full");
  EXPECT_EQ(f.m_llCameraPriv, 0x1FFu);
  EXPECT_EQ(f.m_llPlaybackPriv, 1u << 8);
  EXPECT_EQ(f.m_dwPrivilege,
            (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 11) | (1u << 15) | (1u << 16) | (1u << 22));
  EXPECT_TRUE(f.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_CAMERA_9));
  EXPECT_FALSE(f.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_CAMERA_10));
}

TEST_F(UserListTest, AdminAlwaysHasEveryRight) {
  Load("admin;;;0;0;0;0\nbob;1;1;0;0\n");
  CUserAccount a = Get("admin");
  EXPECT_EQ(a.m_dwPrivilege, kAll);
  EXPECT_EQ(a.m_llCameraPriv, kAll);
  EXPECT_EQ(a.m_llPlaybackPriv, kAll);
  EXPECT_EQ(list_.GetCount(), 2);
}

TEST_F(UserListTest, MissingAdminIsAppendedLast) {
  Load("Admin;1;1;0;0\n");
  EXPECT_EQ(list_.GetCount(), 2);
  CUserAccount cap = Get("Admin");  // an ordinary account
  EXPECT_EQ(cap.m_llCameraPriv, 1u);
  EXPECT_FALSE(cap.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_PTZCONTROL));
  CUserAccount a = Get("admin");
  EXPECT_EQ(a.m_dwPrivilege, kAll);
  EXPECT_EQ(a.m_llPlaybackPriv, kAll);
}

TEST_F(UserListTest, FieldCountsAndFlagValues) {
  Load(
      "three;1;1\n"                // too few fields: ignored
      "nine;1;1;1;1;0;1;1;junk\n"  // first eight taken
      "twos;1;;2;01;2;1x;1\n");    // only the value 1 grants
  CUserAccount a;
  EXPECT_FALSE(list_.GetUserAccount("three", &a));
  CUserAccount n = Get("nine");
  EXPECT_EQ(n.m_dwPrivilege, (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 11) | (1u << 16) | (1u << 22));
  CUserAccount t = Get("twos");
  // "01" and "1x" read as 1 the way decimal reading does; "2" grants nothing.
  EXPECT_EQ(t.m_dwPrivilege, (1u << 0) | (1u << 2) | (1u << 11) | (1u << 16) | (1u << 22));
}

TEST_F(UserListTest, BadLinesAreSkippedAndTheRestLoads) {
  std::string longName(256, 'n');
  std::string okName(255, 'm');
  std::string longList;
  while (longList.size() <= 255) longList += "1,";
  std::string longLine = "x;" + std::string(600, '1') + ";1;0;0";
  Load(longName + ";1;1;0;0\n" + okName + ";1;1;0;0\n" + "lst;" + longList + ";1;0;0\n" + longLine + "\n" +
       ";1;1;0;0\n" + "   \t\n" + "after;2;2;0;0\n");
  CUserAccount a;
  EXPECT_FALSE(list_.GetUserAccount(longName.c_str(), &a));
  EXPECT_FALSE(list_.GetUserAccount(longName.substr(0, 255).c_str(), &a));  // refused, not cut
  EXPECT_TRUE(list_.GetUserAccount(okName.c_str(), &a));
  EXPECT_FALSE(list_.GetUserAccount("lst", &a));
  EXPECT_FALSE(list_.GetUserAccount("x", &a));
  EXPECT_FALSE(list_.GetUserAccount("", &a));
  EXPECT_EQ(Get("after").m_llCameraPriv, 2u);
  EXPECT_EQ(list_.GetCount(), 3);  // okName, after, admin
}

TEST_F(UserListTest, UnknownUsersAndNullArguments) {
  Load("bob;1;1;0;0\n");
  CUserAccount a;
  a.m_szName = "untouched";
  EXPECT_FALSE(list_.GetUserAccount("Bob", &a));
  EXPECT_FALSE(list_.GetUserAccount("bob ", &a));
  EXPECT_FALSE(list_.GetUserAccount("nobody", &a));
  EXPECT_EQ(a.m_szName, "untouched");
  EXPECT_FALSE(list_.GetUserAccount(nullptr, &a));
  EXPECT_FALSE(list_.GetUserAccount("bob", nullptr));
  EXPECT_FALSE(list_.LoadSetting(nullptr));
}

TEST_F(UserListTest, MissingFileKeepsTheListAndCreatesNothing) {
  CUserList fresh;
  EXPECT_FALSE(fresh.LoadSetting("access"));
  EXPECT_EQ(fresh.GetCount(), 0);
  EXPECT_FALSE(vigiltest::FileExists(root_.Path("/etc/nvr/access")));
  Load("bob;1;1;0;0\n");
  EXPECT_EQ(list_.GetCount(), 2);
  ASSERT_EQ(remove(root_.Path("/etc/nvr/access").c_str()), 0);
  EXPECT_FALSE(list_.LoadSetting("access"));
  EXPECT_EQ(list_.GetCount(), 2);
  Get("bob");
}

// A lookup sees the old or the new list, never a half-loaded one.
TEST_F(UserListTest, LookupsDuringReloadSeeWholeLists) {
  std::string a, b;
  for (int i = 0; i < 50; ++i) a += "u" + std::to_string(i) + ";1;1;0;0\n";
  for (int i = 0; i < 50; ++i) b += "u" + std::to_string(i) + ";2;2;1;0\n";
  Load(a);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop) {
      CUserAccount first, last;
      if (!list_.GetUserAccount("u0", &first) || !list_.GetUserAccount("u49", &last)) ++bad;
    }
  });
  for (int i = 0; i < 40; ++i) {
    coretest::WriteSetting(root_, "access", i % 2 ? a : b);
    EXPECT_TRUE(list_.LoadSetting("access"));
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
