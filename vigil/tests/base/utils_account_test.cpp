#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <iostream>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"

namespace {

// A hash made at test time by a real tool; "" when the tool failed.
std::string HashOf(const std::string& command) {
  std::string out;
  if (vigiltest::RunCommand(command + " 2>/dev/null </dev/null", &out) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int AssertLines() {
  std::string text = vigiltest::ReadFile(QvAssertLogPath());
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

const std::string kLongName(31, 'u');
const std::string kLongPassword = "0123456789abcdefghijklmnopqrstu";  // 31 characters

struct Login {
  std::string user;
  std::string password;
  BOOL ok;
};

// A shadow file under the test's root with accounts of every hash method
// the appliance may meet, and the logins to try against it.
class CheckUserPWTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vigiltest::HaveTool("openssl") || !vigiltest::HaveTool("mkpasswd")) {
      GTEST_SKIP() << "openssl and mkpasswd (packages openssl, whois) are needed";
    }
    struct Account {
      std::string name, hash;
    } accounts[] = {
        {"md5", HashOf("openssl passwd -1 'pw-md5'")},
        {"sha256", HashOf("openssl passwd -5 'pw sha256'")},
        {"sha512", HashOf("openssl passwd -6 'pw:sha512'")},
        {"yes", HashOf("mkpasswd 'pw-yescrypt'")},
        {"sha512mk", HashOf("mkpasswd -m sha-512 'pw-mk'")},
        {"emptypw", HashOf("mkpasswd -m sha-512 ''")},  // openssl passwd cannot hash an empty one
        {kLongName, HashOf("openssl passwd -6 '" + kLongPassword + "'")},
        {"toolong", HashOf("openssl passwd -6 '" + kLongPassword + "X'")},
        {"lockedhash", "!" + HashOf("openssl passwd -6 'pw-locked'")},
        {"bang", "!"},
        {"star", "*"},
        {"nohash", ""},
    };
    // Each method really is the one named.
    const char* methods[] = {"$1$", "$5$", "$6$", "$y$", "$6$"};
    for (size_t i = 0; i < 5; ++i) ASSERT_EQ(accounts[i].hash.rfind(methods[i], 0), 0u) << accounts[i].hash;
    std::string shadow = "root:*:19000:0:99999:7:::\n";
    for (const Account& a : accounts) {
      ASSERT_FALSE(a.hash.empty() && a.name != "nohash") << "no hash made for " << a.name;
      shadow += a.name + ":" + a.hash + ":19000:0:99999:7:::\n";
    }
    // The first line that matches counts; a longer name sharing the prefix does not.
    shadow += "md5:" + HashOf("openssl passwd -1 'second-line'") + ":19000::::::\n";
    shadow += "md5x:" + HashOf("openssl passwd -1 'pw-md5x'") + ":19000::::::\n";
    shadow += "broken:" + HashOf("openssl passwd -1 'pw-broken'") + "\n";
    ASSERT_TRUE(vigiltest::WriteFile(m_root.Path(PATH_SHADOW_FILE), shadow));
  }

  static std::vector<Login> Logins() {
    return {
        {"md5", "pw-md5", TRUE},
        {"md5", "pw-md5 ", FALSE},
        {"md5", "second-line", FALSE},
        {"md5x", "pw-md5x", TRUE},
        {"md5x", "pw-md5", FALSE},
        {"sha256", "pw sha256", TRUE},
        {"sha256", "pw", FALSE},
        {"sha512", "pw:sha512", TRUE},
        {"sha512", "", FALSE},
        {"yes", "pw-yescrypt", TRUE},
        {"yes", "pw-yescryp", FALSE},
        {"sha512mk", "pw-mk", TRUE},
        {"emptypw", "", TRUE},
        {"emptypw", "x", FALSE},
        {kLongName, kLongPassword, TRUE},
        {"toolong", kLongPassword + "X", FALSE},  // 32 characters never pass
        {"lockedhash", "pw-locked", FALSE},
        {"bang", "", FALSE},
        {"bang", "!", FALSE},
        {"star", "*", FALSE},
        {"nohash", "", FALSE},
        {"nohash", "anything", FALSE},
        {"broken", "pw-broken", FALSE},  // no second ':'
        {"nobody", "pw-md5", FALSE},
        {"", "pw-md5", FALSE},
        {kLongName + "u", kLongPassword, FALSE},  // 32-character name
        {"md", "pw-md5", FALSE},
    };
  }

  vigiltest::CTestRoot m_root;
};

TEST_F(CheckUserPWTest, RightWrongEmptyAndLockedAccounts) {
  for (const Login& login : Logins()) {
    EXPECT_EQ(CheckUserPW(login.user.c_str(), login.password.c_str()), login.ok)
        << "user '" << login.user << "' password '" << login.password << "'";
  }
  EXPECT_FALSE(CheckUserPW(nullptr, "pw-md5"));
  EXPECT_FALSE(CheckUserPW("md5", nullptr));
}

TEST_F(CheckUserPWTest, ShortHashFieldsAreReported) {
  EXPECT_EQ(AssertLines(), 0);
  EXPECT_TRUE(CheckUserPW("md5", "pw-md5"));
  EXPECT_EQ(AssertLines(), 0);
  EXPECT_FALSE(CheckUserPW("bang", ""));
  EXPECT_FALSE(CheckUserPW("star", ""));
  EXPECT_FALSE(CheckUserPW("nohash", ""));
  EXPECT_EQ(AssertLines(), 3);
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  EXPECT_EQ(log.find("$"), std::string::npos) << "no hash in the log";
}

TEST_F(CheckUserPWTest, MissingShadowFileRefusesEveryone) {
  ASSERT_EQ(unlink(m_root.Path(PATH_SHADOW_FILE).c_str()), 0);
  EXPECT_FALSE(CheckUserPW("md5", "pw-md5"));
  EXPECT_FALSE(CheckUserPW("emptypw", ""));
}

TEST_F(CheckUserPWTest, EightThreadsAtOnceGetNoWrongAnswer) {
  std::vector<Login> logins = Logins();
  std::atomic<int> wrong{0};
  std::atomic<int> checked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts at a different login so different methods overlap.
      for (size_t i = 0; i < logins.size(); ++i) {
        const Login& login = logins[(i + static_cast<size_t>(t) * 3) % logins.size()];
        if (CheckUserPW(login.user.c_str(), login.password.c_str()) != login.ok) ++wrong;
        ++checked;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(checked, static_cast<int>(8 * logins.size()));
}

// Accounts whose password is "pw" on a day 20000 (from 1970-01-01).
class AccountExpiry : public ::testing::Test {
 protected:
  AccountExpiry() : clock(100000, (20000LL * 86400 + 43200) * 1000000000LL), use(&clock) {}
  void SetUp() override {
    if (!vigiltest::HaveTool("openssl")) GTEST_SKIP() << "openssl is needed";
    hash = HashOf("openssl passwd -6 'pw'");
    ASSERT_FALSE(hash.empty());
  }
  vigiltest::CTestRoot root;
  CQvManualClock clock;
  CQvClockOverride use;
  std::string hash;
};

// The eighth field, as "usermod -e" and "chage -E" write it: the day from
// 1970-01-01 on which the account is disabled.
TEST_F(AccountExpiry, AnExpiredAccountIsRefusedAsALockedOne) {
  const struct {
    const char* expiry;
    BOOL admitted;
  } cases[] = {{"", TRUE},       {"20001", TRUE}, {"99999", TRUE}, {"20000", FALSE},
               {"19999", FALSE}, {"1", FALSE},    {"0", FALSE}};
  std::string shadow;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    shadow += "u" + std::to_string(i) + ":" + hash + ":19000:0:99999:7::" + cases[i].expiry + ":\n";
  shadow += "last:" + hash + ":19000:0:99999:7::1\n";  // no reserved field after it
  ASSERT_TRUE(vigiltest::WriteFile(root.Path(PATH_SHADOW_FILE), shadow));
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const std::string user = "u" + std::to_string(i);
    EXPECT_EQ(CheckUserPW(user.c_str(), "pw"), cases[i].admitted) << "expiry '" << cases[i].expiry << "'";
    EXPECT_EQ(IsApplianceAccount(user.c_str()), cases[i].admitted) << "expiry '" << cases[i].expiry << "'";
  }
  EXPECT_EQ(CheckUserPassword("last", "pw"), kPasswordRefused);
  EXPECT_FALSE(IsApplianceAccount("last"));
  clock.SetWallSeconds(19990LL * 86400);  // before every expiry
  EXPECT_TRUE(CheckUserPW("u4", "pw"));
  EXPECT_TRUE(CheckUserPW("last", "pw") == FALSE);
}

// The third, fifth and seventh fields: the day of the last change, the days a
// password stays valid and the days an expired one is still taken. Past both
// periods the system's login refuses the account; an empty field sets no
// limit.
TEST_F(AccountExpiry, AnExpiredPasswordPastItsInactivePeriodIsRefused) {
  const struct {
    const char* aging;  // the fields after the hash
    BOOL admitted;
  } cases[] = {
      {"1:0:1:7:0::", FALSE},                                    // expired long ago, no grace
      {"19000:0:99999:7:::", TRUE}, {"19990:0:5:7:4::", FALSE},  // valid to 19995, taken to 19999
      {"19990:0:5:7:5::", TRUE},                                 // taken to 20000, today
      {"19990:0:10:7:0::", TRUE},                                // valid to 20000
      {"1:0:1:7:::", TRUE},                                      // no inactive limit
      {"1:0::7:0::", TRUE},                                      // no maximum age
      {":0:1:7:0::", FALSE},                                     // no last change: read as day -1
      {"0:0:1:7:0::", TRUE},                                     // a change asked for, left to the system
      {"1:0:1:7:0:99999:", FALSE},  {"1:0:1:7:0", FALSE},        // no fields after the seventh
  };
  std::string shadow;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    shadow += "u" + std::to_string(i) + ":" + hash + ":" + cases[i].aging + "\n";
  ASSERT_TRUE(vigiltest::WriteFile(root.Path(PATH_SHADOW_FILE), shadow));
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const std::string user = "u" + std::to_string(i);
    EXPECT_EQ(CheckUserPW(user.c_str(), "pw"), cases[i].admitted) << "aging '" << cases[i].aging << "'";
    EXPECT_EQ(IsApplianceAccount(user.c_str()), cases[i].admitted) << "aging '" << cases[i].aging << "'";
  }
}

// The fields as the C library reads them: leading blanks and a sign are
// part of a number, a field without a number sets no limit, and no sum of
// two limits is ever formed (the largest number written for "never" with an
// inactive period once overflowed it and aborted the check).
TEST_F(AccountExpiry, AgingFieldsAreReadAsTheCLibraryReadsThem) {
  const struct {
    const char* aging;  // the fields after the hash
    BOOL admitted;
  } cases[] = {
      {"19000:0:99999:7::+1:", FALSE},  // expired on 2 January 1970
      {"19000:0:99999:7:: 1:", FALSE},
      {"19000:0:99999:7::\t1:", FALSE},
      {"19000:0:99999:7::+20001:", TRUE},
      {"19000:0:99999:7:: 20001:", TRUE},
      {"19000:0:99999:7::-0:", FALSE},  // day 0
      {"19000:0:99999:7::never:", TRUE},
      {"19000:0:99999:7::-1:", TRUE},
      {" 1:0:1:7:0::", FALSE},
      {"+1:0:+1:7:+0::", FALSE},
      {"1:0: 1:7: 0::", FALSE},
      {"1:0:9223372036854775807:7:7::", TRUE},
      {"1:0:9223372036854775807:7:9223372036854775807::", TRUE},
      {"1:0:18446744073709551615:7:1::", TRUE},
      {"1:0:99999999999999999999999:7:1::", TRUE},
      {"1:0:2147483647:7:2147483647::", TRUE},
      {"1:0:4294967295:7:0::", TRUE},  // the library's -1
      {"1:0:1:7:9223372036854775807::", TRUE},
      {"-9223372036854775807:0:1:7:1::", FALSE},  // no last change: day -1
      {"1:0:x:7:0::", TRUE},
      {"1:0:1:7:x::", TRUE},
  };
  std::string shadow;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    shadow += "u" + std::to_string(i) + ":" + hash + ":" + cases[i].aging + "\n";
  ASSERT_TRUE(vigiltest::WriteFile(root.Path(PATH_SHADOW_FILE), shadow));
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const std::string user = "u" + std::to_string(i);
    EXPECT_EQ(CheckUserPW(user.c_str(), "pw"), cases[i].admitted) << "aging '" << cases[i].aging << "'";
    EXPECT_EQ(IsApplianceAccount(user.c_str()), cases[i].admitted) << "aging '" << cases[i].aging << "'";
  }
}

// The same lines asked of the system's own account check: its password
// helper run in a sandbox whose root is the test's, so it reads the very
// shadow file the recorder reads. 0 admits, 12 asks for a new password (left
// to the system), 13 and 27 refuse; any other answer is no answer.
class SystemAccountCheck {
 public:
  explicit SystemAccountCheck(const vigiltest::CTestRoot& root) : m_root(root.Dir()) {
    for (const char* helper : {"/usr/sbin/unix_chkpwd", "/sbin/unix_chkpwd"}) {
      if (access(helper, X_OK) == 0) {
        m_helper = helper;
        break;
      }
    }
    if (m_helper.empty() || geteuid() != 0 || !vigiltest::HaveTool("chroot") || !vigiltest::HaveTool("ldd")) return;
    const std::string script = "set -e; cd '" + m_root + "'; mkdir -p ./sbin; cp " + m_helper +
                               " ./sbin/; for l in $(ldd " + m_helper +
                               " | grep -o '/[^ ]*'); do mkdir -p .$(dirname $l); cp $l .$l; done;"
                               " printf 'passwd: files\\nshadow: files\\n' > etc/nsswitch.conf";
    if (vigiltest::RunCommand(script + " 2>&1") != 0) return;
    // chroot's own failures (no right to change the root, no program there).
    const int probe = Run("nobody");
    m_ready = probe != 125 && probe != 126 && probe != 127;
  }
  bool Ready() const { return m_ready; }
  // 1 admitted, 0 refused, -1 no answer.
  int Admits(const std::string& user) const {
    const int rc = Run(user);
    if (rc == 0 || rc == 12) return 1;
    if (rc == 13 || rc == 27) return 0;
    return -1;
  }

 private:
  int Run(const std::string& user) const {
    std::string out;
    return vigiltest::RunCommand(
        "chroot '" + m_root + "' /sbin/unix_chkpwd '" + user + "' chkexpiry </dev/null 2>/dev/null", &out);
  }
  std::string m_root;
  std::string m_helper;
  bool m_ready = false;
};

// "T" in a case stands for today's day, "T-10" for ten days before it.
std::string WithToday(const std::string& aging, long long today) {
  std::string out;
  for (size_t i = 0; i < aging.size(); ++i) {
    if (aging[i] != 'T') {
      out += aging[i];
      continue;
    }
    long long offset = 0;
    size_t used = 0;
    if (i + 1 < aging.size() && (aging[i + 1] == '-' || aging[i + 1] == '+'))
      offset = std::stoll(aging.substr(i + 1), &used);
    out += std::to_string(today + offset);
    i += used;
  }
  return out;
}

// Only -1 (4294967295 as written) sets no limit; -2 (4294967294), -5
// (4294967291) and INT_MIN (2147483648) are days like any other, and an
// empty last change is day -1. The refusals pass the old reading of every
// negative value as "no limit"; the admissions beside them hold the
// boundary on the other side.
TEST(AccountAging, NegativeLimitsCountAsTheSystemCountsThem) {
  const struct {
    const char* aging;  // the fields after the hash
    BOOL admitted;
  } cases[] = {
      {"T:0:99999:7::4294967294:", FALSE},  // expiry -2 has come
      {"T:0:99999:7::2147483648:", FALSE},  // expiry INT_MIN has come
      {"0:0:1:7:0:4294967294:", FALSE},     // expiry before a change asked for
      {":0:1:7:0::", FALSE},                // no last change, a maximum and no grace
      {":0:T:7:0::", FALSE},
      {":0:T:7:1::", TRUE},                // still within its grace
      {"T-10:0:4294967294:7:0::", FALSE},  // maximum -2
      {"T-10:0:4294967294:7:::", TRUE},    // no inactive limit
      {"T-10:0:2147483648:7:5::", FALSE},  // maximum INT_MIN
      {"T-10:0:5:7:4294967294::", FALSE},  // inactive -2
      {"T-10:0:11:7:4294967294::", TRUE},  // the password itself still valid
      {"T-4:0:3:7:4294967291::", FALSE},
      {"T-3:0:3:7:4294967291::", TRUE},
      {"T-4:0:4294967291:7:3::", FALSE},
      {"T-3:0:4294967291:7:3::", TRUE},  // past the sum, not the inactive period
      {"4294967294:0:1:7:0::", FALSE},   // last change on day -2
      {"2147483648:0:1:7:0::", FALSE},
      {"1:0:2147483648:7:2147483648::", FALSE},
  };
  constexpr size_t kCases = sizeof(cases) / sizeof(cases[0]);
  vigiltest::CTestRoot root;
  const std::string hash = HashOf("openssl passwd -6 'pw'");
  ASSERT_FALSE(hash.empty()) << "openssl is needed";
  SystemAccountCheck system(root);
  if (!system.Ready()) std::cout << "[ NOTE ] the system's account check is not at hand: asked of the recorder only\n";
  // The system reads today's day off the real clock; a run across midnight
  // is run again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const long long today = static_cast<long long>(time(nullptr)) / 86400;
    CQvManualClock clock(100000, (today * 86400 + 43200) * 1000000000LL);
    CQvClockOverride use(&clock);
    std::string shadow, passwd;
    for (size_t i = 0; i < kCases; ++i) {
      const std::string user = "u" + std::to_string(i);
      shadow += user + ":" + hash + ":" + WithToday(cases[i].aging, today) + "\n";
      passwd += user + ":x:1000:1000::/:/bin/sh\n";
    }
    ASSERT_TRUE(vigiltest::WriteFile(root.Path(PATH_SHADOW_FILE), shadow));
    ASSERT_TRUE(vigiltest::WriteFile(root.Dir() + "/etc/passwd", passwd));
    int systemAnswers[kCases];
    for (size_t i = 0; i < kCases; ++i) systemAnswers[i] = system.Ready() ? system.Admits("u" + std::to_string(i)) : -2;
    if (static_cast<long long>(time(nullptr)) / 86400 != today) continue;
    for (size_t i = 0; i < kCases; ++i) {
      const std::string user = "u" + std::to_string(i);
      const std::string aging = WithToday(cases[i].aging, today);
      EXPECT_EQ(CheckUserPW(user.c_str(), "pw"), cases[i].admitted) << "aging '" << aging << "'";
      EXPECT_EQ(IsApplianceAccount(user.c_str()), cases[i].admitted) << "aging '" << aging << "'";
      if (systemAnswers[i] != -2)
        EXPECT_EQ(systemAnswers[i], cases[i].admitted ? 1 : 0) << "the system on '" << aging << "'";
    }
    return;
  }
  FAIL() << "the day changed twice during the run";
}

}  // namespace
