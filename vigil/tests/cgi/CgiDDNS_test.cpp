// "ddnssetting" through lighttpd: the settings query and update of
// "ddns.ini", the real dynamic-DNS worker taking an update, and the address
// status against the dynamic-DNS tests' check service on 127.0.0.2.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../services/DDNSPeer.h"
#include "base/IniFile.h"
#include "cgi/CgiTestEnv.h"

using cgitest::HeaderLines;
using ddnstest::CDDNSPeer;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// Requests go through the web server to the command, and a test judges the outcome by the reply
// text and by what is left under the test's root folder. Two files there carry the state: the
// settings file, and a flag file that an accepted update creates and the running worker removes.
// Both outlive a single request, so the table-driven tests reset what they depend on before each
// case. A Python peer plays the outside services, which lets the worker test compare the update
// that really went out.
typedef std::map<std::string, std::string> DdnsKeys;

// Reads the file back as a map, so a comparison covers the full set of keys but not their order.
// Records without a key are skipped, and of a key written twice only the last value would show.
DdnsKeys SettingsOf(const std::string& path) {
  DdnsKeys keys;
  CIniFile ini(path.c_str(), INI_MODE_RO);
  for (const CIniFile::Record& r : ini.GetSection("DDNSSettings")) {
    if (!r.Key.empty()) keys[r.Key] = r.Value;
  }
  return keys;
}

// Ends just after the opening Root tag; each expected reply adds its elements and the closing tag
// itself.
const std::string kXml =
    HeaderLines("application/xml; charset=utf-8") + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";
const std::string kRequestError = HeaderLines("text/plain") + "request error: `ddns_act' was not set or mismatch.\n";
const std::string kNoIni = HeaderLines("text/plain") + "request error: ini file not found.\n";
const std::string kUpdated = HeaderLines("text/plain") + "ddns setting update ok.\n";

class CgiDDNSTest : public cgitest::CgiTest {
 protected:
  // The peer is a member, so it has been constructed before this runs. A failed assertion here
  // keeps the test body from running at all.
  void SetUp() override {
    StartServer();
    ASSERT_TRUE(peer.Ok()) << "the Python peer did not start";
  }
  std::string Ini() const { return root.Path("/etc/nvr/ddns.ini"); }
  std::string Flag() const { return root.Path("/tmp/ddns_ini_updated"); }
  // Rebuilds a reply from its content type and body alone. Other headers and the HTTP status are
  // not compared, so a test that cares about them must check them separately.
  std::string Reply(const HttpReply& r) { return HeaderLines(r.Header("Content-Type")) + r.body; }
  // Has xmllint parse the text and goes by its exit code. The tool must be installed: without it
  // the shell's own error code makes this return false.
  bool XmlClean(const std::string& xml) {
    const std::string file = root.Path("/tmp/reply.xml");
    WriteFile(file, xml);
    return vigiltest::RunCommand("xmllint --noout '" + file + "' 2>&1") == 0;
  }

  CDDNSPeer peer;
};

TEST_F(CgiDDNSTest, Query) {
  struct Case {
    const char* name;
    std::string settings;  // "-": no file
    std::string query;
    std::string reply;
  } cases[] = {
      {"stored values, the password never shown, texts escaped",
       "DDNSEnable=1\nDDNSServer=DtDNS\nDDNSUsername=<me>&co\nDDNSPassword=secret\nDDNSHostname=cam.example\n"
       "DDNSUpdateInterval=30\n",
       "ddns_act=query",
       kXml + "<DDNSEnable>1</DDNSEnable>\n<DDNSServer>DtDNS</DDNSServer>\n<DDNSUsername>&lt;me&gt;&amp;co"
              "</DDNSUsername>\n<DDNSPassword></DDNSPassword>\n<DDNSHostname>cam.example</DDNSHostname>\n"
              "<DDNSUpdateInterval>30</DDNSUpdateInterval>\n</Root>\n"},
      {"missing keys: off and 16 minutes", "", "ddns_act=query",
       kXml + "<DDNSEnable>0</DDNSEnable>\n<DDNSServer></DDNSServer>\n<DDNSUsername></DDNSUsername>\n"
              "<DDNSPassword></DDNSPassword>\n<DDNSHostname></DDNSHostname>\n"
              "<DDNSUpdateInterval>16</DDNSUpdateInterval>\n</Root>\n"},
      {"no ddns.ini", "-", "ddns_act=query", kNoIni},
      {"upper case", "", "ddns_act=Query", kRequestError},
      {"no action", "", "x=1", kRequestError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(Ini().c_str());
    // An empty string still writes a file, which is a different case from "-": with the file
    // there, missing keys get their defaults, and without it the query is an error.
    if (c.settings != "-") peer.WriteSettings(root, c.settings);
    HttpReply r = AsAdmin("cmd=ddnssetting&" + c.query);
    EXPECT_EQ(c.reply, Reply(r));
    // The error replies are plain text and would fail the XML parser.
    if (r.Header("Content-Type") != "text/plain") {
      EXPECT_TRUE(XmlClean(r.body));
    }
  }
}

TEST_F(CgiDDNSTest, Update) {
  const std::string before =
      "DDNSEnable=0\nDDNSServer=DynDns\nDDNSUsername=user\nDDNSPassword=pass\nDDNSHostname=old.example\n"
      "DDNSUpdateInterval=20\n";
  // The same values as in the text above, and the two must change together: a refused update is
  // expected to leave exactly this map.
  const DdnsKeys stored = {{"DDNSEnable", "0"},      {"DDNSServer", "DynDns"},        {"DDNSUsername", "user"},
                           {"DDNSPassword", "pass"}, {"DDNSHostname", "old.example"}, {"DDNSUpdateInterval", "20"}};
  // Lays the changes over a copy of the stored values, so a case names only the keys it alters and
  // still proves that the others were left alone.
  auto with = [&](const DdnsKeys& changes) {
    DdnsKeys k = stored;
    for (const auto& c : changes) k[c.first] = c.second;
    return k;
  };
  const std::string bad = HeaderLines("text/plain") + "request error: bad parameter.\n";
  struct Case {
    const char* name;
    // Sent as a form body, so values are URL-encoded: "n%26w+pw" is stored as "n&w pw". The length
    // cases count on the stored user "user" and server DynDns: 4 + 1 + 58 = 63 bytes is accepted,
    // while 59 password bytes make 64 and are refused. An interval outside 2 to 256 becomes 16,
    // not the nearer limit.
    std::string params;
    std::string reply;
    DdnsKeys keys;
  } cases[] = {
      {"interval 1 stores 16", "DDNSUpdateInterval=1", kUpdated, with({{"DDNSUpdateInterval", "16"}})},
      {"interval 300 stores 16", "DDNSUpdateInterval=300", kUpdated, with({{"DDNSUpdateInterval", "16"}})},
      {"interval 2", "DDNSUpdateInterval=2", kUpdated, with({{"DDNSUpdateInterval", "2"}})},
      {"interval 256", "DDNSUpdateInterval=256", kUpdated, with({{"DDNSUpdateInterval", "256"}})},
      {"interval no number", "DDNSUpdateInterval=abc", kUpdated, with({{"DDNSUpdateInterval", "16"}})},
      {"enable 5 stores 1", "DDNSEnable=5", kUpdated, with({{"DDNSEnable", "1"}})},
      {"host name alone", "DDNSHostname=new.example", kUpdated, with({{"DDNSHostname", "new.example"}})},
      {"an empty password keeps the stored one", "DDNSPassword=&DDNSUsername=u2&DDNSServer=DtDNS", kUpdated,
       with({{"DDNSUsername", "u2"}, {"DDNSServer", "DtDNS"}})},
      {"a new password", "DDNSPassword=n%26w+pw", kUpdated, with({{"DDNSPassword", "n&w pw"}})},
      {"a line feed would add a key", "DDNSHostname=a%0ADDNSEnable=1", bad, stored},
      {"a carriage return", "DDNSPassword=a%0D", bad, stored},
      {"a NUL", "DDNSUsername=a%00b", bad, stored},
      // What the worker could never send is not stored either.
      {"an account of 5000 bytes", "DDNSUsername=" + std::string(5000, 'u'), bad, stored},
      {"DynDns user, colon and password over 63", "DDNSPassword=" + std::string(59, 'p'), bad, stored},
      {"DynDns user, colon and password of 63", "DDNSPassword=" + std::string(58, 'p'), kUpdated,
       with({{"DDNSPassword", std::string(58, 'p')}})},
      {"a long host name", "DDNSHostname=" + std::string(300, 'h'), bad, stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.WriteSettings(root, before);
    // Without this, the flag of an earlier accepted case would still be there when a refused one
    // is checked.
    unlink(Flag().c_str());
    HttpReply r = server->Post("cmd=ddnssetting", "ddns_act=update&" + c.params, "admin", cgitest::kAdminPassword);
    EXPECT_EQ(c.reply, Reply(r));
    EXPECT_EQ(c.keys, SettingsOf(Ini()));
    // The flag has to be there after an accepted update and absent after a refused one.
    EXPECT_EQ(c.reply == kUpdated, vigiltest::FileExists(Flag()));
  }
  // The first update makes the file; no backup request, no flag left
  // standing when it cannot be written.
  unlink(Ini().c_str());
  // Here the action and its values travel in the query string instead of a posted body.
  EXPECT_EQ(kUpdated, Reply(AsAdmin("cmd=ddnssetting&ddns_act=update&DDNSHostname=h")));
  // Only the key that was sent is written; defaults such as the 16 minutes are supplied on
  // reading.
  EXPECT_EQ((DdnsKeys{{"DDNSHostname", "h"}}), SettingsOf(Ini()));
  EXPECT_FALSE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
  unlink(Ini().c_str());
  unlink(Flag().c_str());
  // A directory in the file's place cannot be opened for writing even by root, which a mere change
  // of permissions would not ensure.
  vigiltest::MakeDirs(Ini());
  EXPECT_EQ(kNoIni, Reply(AsAdmin("cmd=ddnssetting&ddns_act=update&DDNSHostname=h")));
  EXPECT_FALSE(vigiltest::FileExists(Flag()));
}

// A link planted at the flag file's name: its target stays as it was, and
// the flag is made in its place.
TEST_F(CgiDDNSTest, APlantedLinkAtTheFlagIsNotFollowed) {
  const std::string victim = root.Path("/etc/victim");
  WriteFile(victim, "keep me\n");
  // symlink() fails if the name already exists.
  unlink(Flag().c_str());
  ASSERT_EQ(0, symlink(victim.c_str(), Flag().c_str()));
  EXPECT_EQ(kUpdated, Reply(AsAdmin("cmd=ddnssetting&ddns_act=update&DDNSHostname=h")));
  EXPECT_EQ("keep me\n", ReadFile(victim));
  struct stat st;
  // lstat looks at the name itself. With stat, or FileExists alone, a link still in place could
  // pass for the regular file behind it.
  ASSERT_EQ(0, lstat(Flag().c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(vigiltest::FileExists(Flag()));
}

TEST_F(CgiDDNSTest, TheWorkerTakesAnUpdateAtOnce) {
  // Off, with a long interval: only the update can make the worker send.
  peer.WriteSettings(root, "DDNSEnable=0\nDDNSServer=DynDns\nDDNSUpdateInterval=256\n");
  ddnstest::CWorker worker(root, 0, 0);
  // Running: it has written its heartbeat.
  ASSERT_TRUE(CDDNSPeer::WaitUntil([&] { return vigiltest::FileExists(root.Path("/var/zylo/ddns.alive")) ? 1u : 0u; },
                                   1, 10000))
      << ReadFile(root.Path("/worker.out"));
  // Longer than one turn of the worker, so it has had the chance to send something while switched
  // off.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(0u, peer.Updates());

  // Taken before the request, so the measured time includes the web server and the command as well
  // as the worker.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kUpdated, Reply(AsAdmin(std::string("cmd=ddnssetting&ddns_act=update&DDNSEnable=1&DDNSServer=DynDns"
                                                "&DDNSUsername=user&DDNSPassword=pass&DDNSHostname=") +
                                    ddnstest::kHost)));
  // Waits far longer than the limit checked below, so a slow update fails on its time and a
  // missing one fails here, with the worker's output shown.
  ASSERT_TRUE(CDDNSPeer::WaitUntil([&] { return peer.Updates(); }, 1, 10000)) << ReadFile(root.Path("/worker.out"));
  const long ms = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  // A turn of a second, then the check and the update (sanitizers slow both).
  EXPECT_LT(ms, 3000);
  // No worker runs in the Update test and the flag stays; here the worker has taken it away.
  EXPECT_FALSE(vigiltest::FileExists(Flag()));
  ASSERT_TRUE(peer.Sync());
  const std::vector<ddnstest::Request> updates = peer.RequestsTo("/nic/update");
  // Exactly one: the changed settings must not be sent twice. It also guards the indexing below.
  ASSERT_EQ(1u, updates.size());
  EXPECT_EQ(ddnstest::ExpectedUpdates(peer.Port())[0].request.line, updates[0].line);
  EXPECT_EQ(ddnstest::ExpectedUpdates(peer.Port())[0].request.headers, updates[0].headers);
}

TEST_F(CgiDDNSTest, CurrentStatus) {
  // The stored settings are blank, so the host name in the reply can only come from the query.
  peer.WriteSettings(root, "");
  struct Case {
    const char* name;
    // The first case expects the host back as its own address, so kHost must be a text that
    // resolves to itself, as a numeric address does. A name that does not resolve is no error: it
    // gives an empty CurrentDDNSIP, and the public address is still reported.
    std::string query;
    std::string reply;
  } cases[] = {
      {"a host name that resolves", std::string("hostname=") + ddnstest::kHost,
       kXml + "<CurrentIP>" + ddnstest::kPublicIp + "</CurrentIP>\n<CurrentDDNS>" + ddnstest::kHost +
           "</CurrentDDNS>\n<CurrentDDNSIP>" + ddnstest::kHost + "</CurrentDDNSIP>\n</Root>\n"},
      {"one that does not", "hostname=no-such-host.invalid",
       kXml + "<CurrentIP>" + ddnstest::kPublicIp +
           "</CurrentIP>\n<CurrentDDNS>no-such-host.invalid</CurrentDDNS>\n<CurrentDDNSIP></CurrentDDNSIP>\n"
           "</Root>\n"},
      {"markup in the name is escaped", "hostname=%3Cb%3E%26x",
       kXml + "<CurrentIP>" + ddnstest::kPublicIp +
           "</CurrentIP>\n<CurrentDDNS>&lt;b&gt;&amp;x</CurrentDDNS>\n<CurrentDDNSIP></CurrentDDNSIP>\n</Root>\n"},
      {"no host name", "x=1", HeaderLines("text/plain") + "query current status but no hostname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply r = AsAdmin("cmd=ddnssetting&ddns_act=currstatus&" + c.query);
    EXPECT_EQ(c.reply, Reply(r));
    if (r.Header("Content-Type") != "text/plain") {
      EXPECT_TRUE(XmlClean(r.body));
    }
  }
}

}  // namespace
