// The login keys: the two key texts are settings with the family's own
// values as defaults; the table has no default, so without it there is no
// login.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Samsung5/SVNPDevice.h"
#include "IPCamNAS/Samsung5/SVNPFake.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

namespace svnpkeystest {

using samsung5test::CFakeSvnpDevice;
using samsung5test::SvnpTestKeysIni;

const char kDefaultId[] = "QRT_KMW3.4";
const char kDefaultPw[] = "KMW7.1_QX_RTZ";

// The table line of the test keys' settings text.
std::string TableLine() {
  const std::string ini = SvnpTestKeysIni();
  const size_t at = ini.find("EncTable=");
  return ini.substr(at, ini.find('\n', at) + 1 - at);
}

TEST(SvnpLoginKeys, TheKeyTextsDefaultAndTheTableIsRequired) {
  struct Case {
    const char* what;
    std::string ini;  // "" for no settings file
    bool loads;
    const char* id;
    const char* pw;
  } cases[] = {
      {"only the table", "[SVNP]\n" + TableLine(), true, kDefaultId, kDefaultPw},
      {"empty key texts", "[SVNP]\nIdKey=\nPwKey=\n" + TableLine(), true, kDefaultId, kDefaultPw},
      {"an ID key set", "[SVNP]\nIdKey=TESTKEY-ID\n" + TableLine(), true, "TESTKEY-ID", kDefaultPw},
      {"both set", SvnpTestKeysIni(), true, "TESTKEY-ID", "TESTKEY-PW-13"},
      {"a key text of the wrong length", "[SVNP]\nPwKey=short\n" + TableLine(), false, "", ""},
      {"no table", "[SVNP]\nIdKey=TESTKEY-ID\nPwKey=TESTKEY-PW-13\n", false, "", ""},
      {"no settings file", "", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vigiltest::CTestRoot root;
    if (!c.ini.empty()) {
      ASSERT_TRUE(vigiltest::WriteFile(root.Path("/etc/nvr/Samsung5Settings.ini"), c.ini));
    }
    SvnpLoginKeys keys;
    ASSERT_EQ(c.loads, SvnpLoadLoginKeys(&keys));
    if (!c.loads) continue;
    EXPECT_EQ(c.id, std::string(keys.idKey, sizeof(keys.idKey)));
    EXPECT_EQ(c.pw, std::string(keys.pwKey, sizeof(keys.pwKey)));
    EXPECT_EQ(11, keys.table[0]);  // the test table's first byte
  }
}

// A device whose settings give only the table receives a login scrambled
// with the default key texts.
TEST(SvnpLoginKeys, ALoginWithOnlyATableUsesTheDefaultKeyTexts) {
  vigiltest::CTestRoot root;
  ASSERT_TRUE(vigiltest::WriteFile(root.Path("/etc/nvr/Samsung5Settings.ini"), "[SVNP]\n" + TableLine()));
  CCamTimingOverride timing{camkittest::ShortTimings()};
  CFakeSvnpDevice fake;
  CSVNPDevice device;
  ASSERT_EQ(0, device.Connect("127.0.0.1", fake.Port(), "admin", "secret", false));
  ASSERT_EQ(1u, fake.Logins().size());
  SvnpLoginKeys keys;
  ASSERT_TRUE(SvnpLoadLoginKeys(&keys));
  memcpy(keys.idKey, kDefaultId, sizeof(keys.idKey));
  memcpy(keys.pwKey, kDefaultPw, sizeof(keys.pwKey));
  SVNP_REQ_LOGIN login;
  memcpy(login.id, "admin", 5);
  memcpy(login.password, "secret", 6);
  CSVNPDevice::EncLoginData(login, keys);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.id), 21), fake.Logins()[0].id);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.password), 21), fake.Logins()[0].password);
  device.Disconnect();
}

}  // namespace svnpkeystest
