// "liveserver_xml", "cmsserver_xml", "liveserver_update" and
// "cmsserver_update" through lighttpd: the XML of stored settings, the keys
// an update leaves and the daemon commands it sends.
#include <map>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "cgi/CgiTestEnv.h"
#include "cgi/CgiViewer.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/FakeDaemon.h"

using cgitest::ErrorPage;
using cgitest::HeaderLines;
using vigiltest::CFakeDaemon;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// These tests drive the server-settings commands and then compare the reply, the keys left in the
// two settings files and the commands that reached a daemon. Most go through the running web
// server with AsAdmin, which gives a parsed reply, while Direct gives header lines and body as one
// text. The settings files under the test root are the shared state, so each case rewrites or
// removes them before its request. A fake daemon has to exist before the request whose commands it
// is to record. The last test puts the real daemon in its place and watches ports and logins
// instead of files.
typedef std::vector<CFakeDaemon::Command> Sent;

class CgiServerSettingsTest : public cgitest::CgiTest {
 protected:
  void SetUp() override { StartServer(); }
  std::string LiveIni() const { return root.Path("/etc/nvr/liveserver.ini"); }
  std::string CmsIni() const { return root.Path("/etc/nvr/cmsserver.ini"); }
  bool XmlClean(const std::string& xml) {
    // Only the exit status of xmllint is used. --noout makes it a check of well-formedness, since
    // no schema is given, and the byte comparison in the caller is what judges the content.
    const std::string file = root.Path("/tmp/reply.xml");
    WriteFile(file, xml);
    return vigiltest::RunCommand("xmllint --noout '" + file + "' 2>&1") == 0;
  }
  // "Section/Key" -> value of every live key of the file.
  std::map<std::string, std::string> Keys(const std::string& path) {
    std::map<std::string, std::string> keys;
    CIniFile ini(path.c_str(), INI_MODE_RO);
    for (const std::string& section : ini.GetSectionNames()) {
      for (const CIniFile::Record& r : ini.GetSection(section)) {
        // Records with an empty key are dropped, so blank or comment lines cannot upset a
        // comparison. A key that occurs twice in a section keeps its last value, and the order of
        // the file is lost in the map.
        if (!r.Key.empty()) keys[section + "/" + r.Key] = r.Value;
      }
    }
    return keys;
  }
};

// The two line feeds here and the one after the closing Root tag are the only ones expected.
// Everything between stands on one line, parted by blanks, which is why the expected bodies carry
// such odd runs of spaces.
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";

TEST_F(CgiServerSettingsTest, QueriesByteForByte) {
  // Shared because liveserver_xml embeds exactly the block that cmsserver_xml sends as its only
  // content. A change of format in one command alone makes one of the two comparisons fail.
  const std::string cmsBlock =
      "  <CMSServer>    <Enable>1</Enable>    <Port>5170</Port>    <MaxConn>8</MaxConn>  </CMSServer>";
  struct Case {
    const char* name;
    // "-" and an empty string differ: "-" leaves the file absent, while an empty string would
    // create an empty file.
    std::string live;  // "-": no file
    std::string cms;   // "-": no file
    // Empty means that the error page for liveserver.ini is expected instead of XML. Otherwise
    // this is the whole document, with a low limit already raised: MaxConn=2 in the file has to
    // appear as 4, while 8 and 10 appear unchanged.
    std::string body;
  } cases[] = {
      {"limit of 2 shown as 4, no LogAccess shown as 1, text escaped",
       "[LiveServer]\nPort=5150\nMaxConn=2\n[PlaybackServer]\nPort=5160\nMaxUser=6\n"
       "[BlackWhite]\nWhiteEnable=1\nBlackEnable=0\nCount=2\nIPBegin0=10.0.0.1\nIPEnd0=10.0.0.9\nAccess0=1\n"
       "IPBegin1=<x>&\nIPEnd1=\nAccess1=0\n",
       "[CMSServer]\nEnable=1\nPort=5170\nMaxConn=8\n",
       std::string(kXmlHead) +
           "  <LiveServer>    <Port>5150</Port>    <MaxConn>4</MaxConn>  </LiveServer>  <PlaybackServer>"
           "    <Port>5160</Port>    <MaxUser>6</MaxUser>    <LogAccess>1</LogAccess>  </PlaybackServer>" +
           cmsBlock +
           "  <WhiteEnable>1</WhiteEnable>  <BlackEnable>0</BlackEnable>"
           "  <BlackWhite>    <Index>0</Index>    <IPBegin>10.0.0.1</IPBegin>    <IPEnd>10.0.0.9</IPEnd>"
           "    <Access>1</Access>  </BlackWhite>"
           "  <BlackWhite>    <Index>1</Index>    <IPBegin>&lt;x&gt;&amp;</IPBegin>    <IPEnd></IPEnd>"
           "    <Access>0</Access>  </BlackWhite></Root>\n"},
      {"no limit shown as 4, no cmsserver.ini: no block", "[LiveServer]\nPort=7000\n[PlaybackServer]\nLogAccess=0\n",
       "-",
       std::string(kXmlHead) +
           "  <LiveServer>    <Port>7000</Port>    <MaxConn>4</MaxConn>  </LiveServer>  <PlaybackServer>"
           "    <Port></Port>    <MaxUser></MaxUser>    <LogAccess>0</LogAccess>  </PlaybackServer>"
           "  <WhiteEnable></WhiteEnable>  <BlackEnable></BlackEnable></Root>\n"},
      {"a limit of 10 as it is", "[LiveServer]\nMaxConn=10\n[PlaybackServer]\nLogAccess=\n", "-",
       std::string(kXmlHead) +
           "  <LiveServer>    <Port></Port>    <MaxConn>10</MaxConn>  </LiveServer>  <PlaybackServer>"
           "    <Port></Port>    <MaxUser></MaxUser>    <LogAccess>1</LogAccess>  </PlaybackServer>"
           "  <WhiteEnable></WhiteEnable>  <BlackEnable></BlackEnable></Root>\n"},
      {"a count of two thousand million: the ranges the file holds",
       "[LiveServer]\nMaxConn=8\n[BlackWhite]\n"
       "Count=2000000000\nIPBegin99999999=10.0.0.1\nIPEnd99999999=10.0.0.2\nAccess99999999=1\n",
       "-",
       std::string(kXmlHead) +
           "  <LiveServer>    <Port></Port>    <MaxConn>8</MaxConn>  </LiveServer>  <PlaybackServer>"
           "    <Port></Port>    <MaxUser></MaxUser>    <LogAccess>1</LogAccess>  </PlaybackServer>"
           "  <WhiteEnable></WhiteEnable>  <BlackEnable></BlackEnable>"
           "  <BlackWhite>    <Index>99999999</Index>    <IPBegin>10.0.0.1</IPBegin>    <IPEnd>10.0.0.2</IPEnd>"
           "    <Access>1</Access>  </BlackWhite></Root>\n"},
      {"no liveserver.ini", "-", "-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one root. Without the removal, the cmsserver.ini of the first case would
    // still be there in the second and add a CMSServer block that its body does not have.
    unlink(LiveIni().c_str());
    unlink(CmsIni().c_str());
    if (c.live != "-") WriteFile(LiveIni(), c.live);
    if (c.cms != "-") WriteFile(CmsIni(), c.cms);
    HttpReply r = AsAdmin("cmd=liveserver_xml");
    EXPECT_EQ(200, r.status);
    if (c.body.empty()) {
      // ErrorPage yields the header lines together with the page, but the body of an HttpReply
      // comes without them, so they are put back in front before comparing.
      EXPECT_EQ(ErrorPage("Can't open <em>liveserver.ini</em>"), HeaderLines("text/html") + r.body);
      continue;
    }
    EXPECT_EQ("application/xml; charset=utf-8", r.Header("Content-Type"));
    EXPECT_EQ(c.body, r.body);
    // Checked apart from the bytes, so that an expected text that was itself written with a
    // missing escape cannot pass. The range "<x>&" of the first case is the one that would break
    // the parser.
    EXPECT_TRUE(XmlClean(r.body)) << r.body;
  }

  WriteFile(CmsIni(), "[CMSServer]\nEnable=1\nPort=5170\nMaxConn=8\n");
  EXPECT_EQ(HeaderLines("application/xml; charset=utf-8") + kXmlHead + cmsBlock + "</Root>\n",
            Direct("cmd=cmsserver_xml"));
  // Here the missing file is an error of its own. In liveserver_xml the same missing file merely
  // leaves the block out.
  unlink(CmsIni().c_str());
  EXPECT_EQ(ErrorPage("Can't open <em>cmsserver.ini</em>"), Direct("cmd=cmsserver_xml"));
}

// Compared whole with the reply, so tabs, line ends and spelling all count. The liveserver_update
// tests here expect this page whenever the update is accepted, even if cmsserver.ini could not be
// written.
const char* const kSettingsRedirect =
    "<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n"
    "<body onLoad=\"javescript:document.location.href='/web/nvr/liveserver.html'\">\n</body>\n</html>\n";

TEST_F(CgiServerSettingsTest, LiveUpdate) {
  // Three ranges are stored so that a shorter list has something to remove. If an update with
  // BWCount=1 wrote only range 0, IPBegin1 and IPBegin2 would stay in the file and the comparison
  // of all keys would show them.
  const std::string threeRanges =
      "[LiveServer]\nPort=6000\nMaxConn=9\n[PlaybackServer]\nPort=6001\nMaxUser=7\nLogAccess=1\n"
      "[BlackWhite]\nWhiteEnable=1\nBlackEnable=1\nCount=3\n"
      "IPBegin0=10.0.0.1\nIPEnd0=10.0.0.2\nAccess0=1\nIPBegin1=10.0.1.1\nIPEnd1=10.0.1.2\nAccess1=0\n"
      "IPBegin2=10.0.2.1\nIPEnd2=10.0.2.2\nAccess2=1\n";
  // Each value differs from the default an update fills in (port 5170, limit 8), so a file left
  // alone can be told from one rewritten with defaults.
  const std::string cmsBefore = "[CMSServer]\nEnable=0\nPort=6100\nMaxConn=3\n";
  // Sent is an ordered list, so a case fails on a missing command, an extra one or two in the
  // wrong order. SERVER is expected before CMSSERV.
  const Sent server = {{256, "SERVER"}};
  const Sent both = {{256, "SERVER"}, {256, "CMSSERV"}};
  struct Case {
    const char* name;
    std::string query;
    // The complete set of keys, so leftovers fail as well as wrong values. In the second case
    // LiveMaxConn=2 is stored as 4, but PlaybackMaxUser=1 stays 1, as only the live limit has that
    // floor. BlackEnable=2 becomes 0, whereas pblog=5 becomes 1, so the two switches do not read
    // numbers alike.
    std::map<std::string, std::string> want;  // keys of "liveserver.ini" after
    // Unchanged from cmsBefore unless the query has UpdateCMS=1. With it, fields the query omits
    // get defaults and not their old values: the case that sends only cmsenable and _cmsport ends
    // with MaxConn 8, not 3.
    std::map<std::string, std::string> cms;   // keys of "cmsserver.ini" after
    Sent sent;
  } cases[] = {
      {"one range without last address, defaults elsewhere",
       "BWCount=1&IPBegin_0=192.168.1.10",
       {{"LiveServer/Port", "5150"},
        {"LiveServer/MaxConn", "16"},
        {"PlaybackServer/Port", "5160"},
        {"PlaybackServer/MaxUser", "4"},
        {"PlaybackServer/LogAccess", "0"},
        {"BlackWhite/WhiteEnable", "0"},
        {"BlackWhite/BlackEnable", "0"},
        {"BlackWhite/Count", "1"},
        {"BlackWhite/IPBegin0", "192.168.1.10"},
        {"BlackWhite/IPEnd0", "192.168.1.10"},
        {"BlackWhite/Access0", "1"}},
       {{"CMSServer/Enable", "0"}, {"CMSServer/Port", "6100"}, {"CMSServer/MaxConn", "3"}},
       server},
      {"three ranges cut to one, a limit of 2 stored as 4",
       "LivePort=7000&LiveMaxConn=2&PlaybackPort=7001&PlaybackMaxUser=1&WhiteEnable=1&BlackEnable=2&pblog=5"
       "&BWCount=1&IPBegin_0=10.9.9.1&IPEnd_0=10.9.9.5&Access_0=0",
       {{"LiveServer/Port", "7000"},
        {"LiveServer/MaxConn", "4"},
        {"PlaybackServer/Port", "7001"},
        {"PlaybackServer/MaxUser", "1"},
        {"PlaybackServer/LogAccess", "1"},
        {"BlackWhite/WhiteEnable", "1"},
        {"BlackWhite/BlackEnable", "0"},
        {"BlackWhite/Count", "1"},
        {"BlackWhite/IPBegin0", "10.9.9.1"},
        {"BlackWhite/IPEnd0", "10.9.9.5"},
        {"BlackWhite/Access0", "0"}},
       {{"CMSServer/Enable", "0"}, {"CMSServer/Port", "6100"}, {"CMSServer/MaxConn", "3"}},
       server},
      {"the list only: ports and limits kept, LogAccess from pblog",
       "UpdateListOnly=1&LivePort=1&BWCount=0",
       {{"LiveServer/Port", "6000"},
        {"LiveServer/MaxConn", "9"},
        {"PlaybackServer/Port", "6001"},
        {"PlaybackServer/MaxUser", "7"},
        {"PlaybackServer/LogAccess", "0"},
        {"BlackWhite/WhiteEnable", "0"},
        {"BlackWhite/BlackEnable", "0"},
        {"BlackWhite/Count", "0"}},
       {{"CMSServer/Enable", "0"}, {"CMSServer/Port", "6100"}, {"CMSServer/MaxConn", "3"}},
       server},
      {"the second names of the central server",
       "UpdateListOnly=1&UpdateCMS=1&cmsenable=1&_cmsport=6200",
       {{"LiveServer/Port", "6000"},
        {"LiveServer/MaxConn", "9"},
        {"PlaybackServer/Port", "6001"},
        {"PlaybackServer/MaxUser", "7"},
        {"PlaybackServer/LogAccess", "0"},
        {"BlackWhite/WhiteEnable", "0"},
        {"BlackWhite/BlackEnable", "0"},
        {"BlackWhite/Count", "0"}},
       {{"CMSServer/Enable", "1"}, {"CMSServer/Port", "6200"}, {"CMSServer/MaxConn", "8"}},
       both},
      {"the first name wins",
       "UpdateListOnly=1&UpdateCMS=1&CMSEnable=0&cmsenable=1&CMSMaxConn=2&_cmsmaxconn=9",
       {{"LiveServer/Port", "6000"},
        {"LiveServer/MaxConn", "9"},
        {"PlaybackServer/Port", "6001"},
        {"PlaybackServer/MaxUser", "7"},
        {"PlaybackServer/LogAccess", "0"},
        {"BlackWhite/WhiteEnable", "0"},
        {"BlackWhite/BlackEnable", "0"},
        {"BlackWhite/Count", "0"}},
       {{"CMSServer/Enable", "0"}, {"CMSServer/Port", "5170"}, {"CMSServer/MaxConn", "2"}},
       both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are put back for each case, because the one before has already cut the list and
    // may have changed the central server's settings.
    WriteFile(LiveIni(), threeRanges);
    WriteFile(CmsIni(), cmsBefore);
    // A new one for each case, so the commands of an earlier request cannot be counted again.
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    HttpReply r = AsAdmin("cmd=liveserver_update&" + c.query);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(kSettingsRedirect, r.body);
    EXPECT_EQ(c.want, Keys(LiveIni()));
    EXPECT_EQ(c.cms, Keys(CmsIni()));
    // The commands may arrive after the reply, hence the wait of up to 3 s. Its result is not
    // checked, since the comparison below fails with the actual list, which says more.
    daemon.WaitCommands(c.sent.size(), 3000);
    EXPECT_EQ(c.sent, daemon.Commands());
  }

  // Without a queue the same is written and answered.
  WriteFile(LiveIni(), threeRanges);
  // The last case left Enable at 0 in cmsserver.ini and liveserver.ini has just been reset to a
  // count of 3, so the 1 and the 0 read below can come only from this request.
  HttpReply r = AsAdmin("cmd=liveserver_update&UpdateListOnly=1&UpdateCMS=1&CMSEnable=1");
  EXPECT_EQ(kSettingsRedirect, r.body);
  EXPECT_EQ("1", Keys(CmsIni())["CMSServer/Enable"]);
  EXPECT_EQ("0", Keys(LiveIni())["BlackWhite/Count"]);
}

TEST_F(CgiServerSettingsTest, LiveUpdateRefusesWhatTheServersCannotTake) {
  // Compared later as raw text rather than as keys, so even a rewrite with the same values in
  // another layout would count as a change.
  const std::string before = "[LiveServer]\nPort=6000\n[BlackWhite]\nCount=1\nIPBegin0=10.0.0.1\nIPEnd0=\nAccess0=1\n";
  const std::string longAddress(100, '1');
  struct Case {
    const char* name;
    std::string query;
  } cases[] = {
      {"negative count", "BWCount=-1"},
      {"count beyond the list", "BWCount=100000"},
      {"first address of 100 characters", "BWCount=1&IPBegin_0=" + longAddress},
      {"last address of 64 characters", "BWCount=1&IPBegin_0=1.2.3.4&IPEnd_0=" + std::string(64, '2')},
      {"a line break would add a key", "BWCount=1&IPBegin_0=1.2.3.4%0AIPBegin1=6.6.6.6"},
      {"carriage return", "BWCount=1&IPBegin_0=1.2.3.4&IPEnd_0=1.2.3.5%0D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(LiveIni(), before);
    CFakeDaemon daemon;
    // Posted: the web server refuses a line break in a query string.
    HttpReply r =
        server->Post("cmd=liveserver_update", "UpdateCMS=1&CMSEnable=1&" + c.query, "admin", cgitest::kAdminPassword);
    EXPECT_EQ(200, r.status);
    // A refusal also comes with status 200, so only the title tells it from an accepted update.
    EXPECT_NE(std::string::npos, r.body.find("<title>Error</title>")) << r.body;
    EXPECT_EQ(before, ReadFile(LiveIni()));
    // This test never creates cmsserver.ini, so its mere presence would prove that the refused
    // request had stored something.
    EXPECT_FALSE(vigiltest::FileExists(CmsIni()));
    // Here the wait is meant to run out: each case spends the full 200 ms to show that no command
    // follows.
    EXPECT_FALSE(daemon.WaitCommands(1, 200));
  }
  // 63 bytes is the longest address kept.
  WriteFile(LiveIni(), before);
  // No IPEnd_0 is sent, so the last address is taken from the first. Reading IPEnd0 thus shows
  // that the full 63 bytes survive both the check and the copy, one less than the 64 refused
  // above.
  AsAdmin("cmd=liveserver_update&BWCount=1&IPBegin_0=" + std::string(63, '3'));
  EXPECT_EQ(std::string(63, '3'), Keys(LiveIni())["BlackWhite/IPEnd0"]);
}

TEST_F(CgiServerSettingsTest, FilesThatCannotBeWritten) {
  // A folder where a settings file belongs cannot be opened for writing.
  struct Case {
    const char* name;
    // Chooses which of the two paths becomes a folder. The other one does not exist and can be
    // created by the update.
    bool liveBlocked;
    std::string body;
    Sent sent;
  } cases[] = {
      {"no cmsserver.ini: skipped without a word",
       false,
       HeaderLines("text/html") + kSettingsRedirect,
       {{256, "SERVER"}}},
      {"no liveserver.ini: nothing written, nothing sent", true, ErrorPage("Can't open <em>liveserver.ini</em>"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A recursive removal, because the case before leaves a folder under one of the names and
    // unlink does not remove folders.
    vigiltest::RunCommand("rm -rf '" + LiveIni() + "' '" + CmsIni() + "'");
    vigiltest::MakeDirs(c.liveBlocked ? LiveIni() : CmsIni());
    CFakeDaemon daemon;
    // Both cases ask for the central server as well. That makes the first one telling: with
    // cmsserver.ini blocked the reply is the normal redirect, but CMSSERV must not be sent for
    // settings that were not stored.
    const std::string reply = Direct("cmd=liveserver_update&UpdateCMS=1&CMSEnable=1&BWCount=0");
    EXPECT_EQ(c.body, reply);
    if (c.liveBlocked) {
      // liveserver.ini has to be opened before anything is stored, so its failure must leave the
      // other file uncreated although that path is free.
      EXPECT_FALSE(vigiltest::FileExists(CmsIni()));
    } else {
      EXPECT_EQ("0", Keys(LiveIni())["BlackWhite/Count"]);
    }
    if (c.sent.empty()) {
      EXPECT_FALSE(daemon.WaitCommands(1, 200));
    } else {
      daemon.WaitCommands(c.sent.size(), 3000);
      // Waiting for one command more than expected gives a wrong CMSSERV another 200 ms to turn up
      // before the list is compared.
      EXPECT_FALSE(daemon.WaitCommands(c.sent.size() + 1, 200));
    }
    EXPECT_EQ(c.sent, daemon.Commands());
  }
}

TEST_F(CgiServerSettingsTest, CmsUpdate) {
  // Enable starts at 1 so that the 0 expected below is a real change: the query has no CMSEnable,
  // and a missing switch is stored as off. MaxConn likewise goes from 3 to the default 8 instead
  // of being kept.
  WriteFile(CmsIni(), "[CMSServer]\nEnable=1\nPort=6100\nMaxConn=3\n");
  CFakeDaemon daemon;
  const std::string reply = Direct("cmd=cmsserver_update&cmsenable=1&CMSPort=6300");
  EXPECT_EQ(
      "Content-type: text/plain\r\nExpires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
      "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\nPragma: no-cache\r\n\r\n"
      "CMS UPDATE OK",
      reply);
  // This command knows no second names: "cmsenable" turns nothing on.
  EXPECT_EQ((std::map<std::string, std::string>{
                {"CMSServer/Enable", "0"}, {"CMSServer/Port", "6300"}, {"CMSServer/MaxConn", "8"}}),
            Keys(CmsIni()));
  daemon.WaitCommands(1, 3000);
  // Only the central server is told. A SERVER command here would mean that this update also
  // announced live settings it never touched.
  EXPECT_EQ((Sent{{256, "CMSSERV"}}), daemon.Commands());
  EXPECT_TRUE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
}

// The monitor's housekeeping turn is 2 s; the sanitizers get the rest.
constexpr int kTurnMs = 6000;

// The steps build on one another: the daemon moves to a new live port, then refuses an address on
// that port, then opens the central-management port, and finally ends on command. A failure early
// on usually makes the later checks fail too.
TEST_F(CgiServerSettingsTest, TheRealDaemonFollows) {
  // Accounts and rights are written before the daemon starts, so that the first login already
  // finds them.
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  WriteFile(root.Path("/etc/nvr/access"), "viewer;1;1;0;0;0;0\n");  // the administrator's rights come with it
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  const int oldPort = daemon.livePort;
  // A login on the old port first shows that account and daemon work, so a later failure points to
  // the change of settings.
  const std::string first = cgitest::ViewerLogin(oldPort, "admin", cgitest::kAdminPassword);
  EXPECT_NE(std::string::npos, first.find(" 200 OK\r\n")) << first;

  int newPort = vigiltest::FreeTcpPort();
  while (newPort == daemon.playbackPort || newPort == daemon.qvenPort) newPort = vigiltest::FreeTcpPort();
  // The playback port is sent although it does not change: an update that omits it stores the
  // default 5160, and the daemon would be told to move that port as well.
  AsAdmin("cmd=liveserver_update&LivePort=" + std::to_string(newPort) +
          "&PlaybackPort=" + std::to_string(daemon.playbackPort) + "&BWCount=0");
  // Each try waits the login's whole answer: until the server moves, the new port refuses at once, and
  // after it a login on a loaded machine can take longer than a short try would allow.
  EXPECT_TRUE(cgitest::Within(kTurnMs, [&] {
    return cgitest::ViewerLogin(newPort, "admin", cgitest::kAdminPassword).find(" 200 OK\r\n") != std::string::npos;
  })) << daemon.Output();
  // Checked only after the new port has answered, as the old one may rightly stay open until the
  // move.
  EXPECT_FALSE(cgitest::Listening(oldPort));

  // A denied range keeps 127.0.0.2 out; 127.0.0.1 still logs in.
  AsAdmin("cmd=liveserver_update&UpdateListOnly=1&BlackEnable=1&BWCount=1&IPBegin_0=127.0.0.2&Access_0=0");
  // An empty answer means refused. UpdateListOnly=1 matters here, because without it the missing
  // LivePort would be stored as 5150 and the server would leave newPort.
  EXPECT_TRUE(cgitest::Within(
      kTurnMs, [&] { return cgitest::ViewerLogin(newPort, "admin", cgitest::kAdminPassword, "127.0.0.2").empty(); }));
  // Shows that the empty answer above came from the range and not from a server that had stopped
  // answering everyone.
  EXPECT_NE(std::string::npos, cgitest::ViewerLogin(newPort, "admin", cgitest::kAdminPassword).find(" 200 OK\r\n"));

  // The central-management server starts once its settings turn it on.
  EXPECT_FALSE(cgitest::Listening(daemon.qvenPort));
  // The port must be closed before this request, as checked just above, or finding it open
  // afterwards would prove nothing.
  EXPECT_EQ("CMS UPDATE OK",
            AsAdmin("cmd=cmsserver_update&CMSEnable=1&CMSPort=" + std::to_string(daemon.qvenPort)).body);
  EXPECT_TRUE(cgitest::Within(kTurnMs, [&] { return cgitest::Listening(daemon.qvenPort); })) << daemon.Output();
  // Ends the daemon in the regular way, so that its exit status can be checked too.
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit());
}

}  // namespace
