// "privi_update", "queryaccess", the rights listing and "logme": the rights
// lines of "access", the checks before a line is written, and the login
// note handed to the daemon.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cgi/CgiTestEnv.h"
#include "cgi/CgiViewer.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/FakeDaemon.h"

using vigiltest::CFakeDaemon;
using vigiltest::FileExists;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// "bob" and "ann" are appliance accounts besides those of every test.
vigiltest::Accounts Accounts() {
  vigiltest::Accounts a = cgitest::ApplianceAccounts();
  a.push_back({"bob", "bob pw"});
  a.push_back({"ann", "ann pw"});
  return a;
}

// Header lines as the CGI itself prints them, for replies taken directly from RunCgi rather than
// through the web server. A negative length leaves Content-Length out; the closing blank line is
// part of the string.
std::string LowerHeader(const std::string& type, long length = -1) {
  return "Content-type: " + type +
         "\r\nExpires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
         "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\nPragma: no-cache\r\n" +
         (length >= 0 ? "Content-Length: " + std::to_string(length) + "\r\n" : std::string()) + "\r\n";
}

// The login notes left in the root's "/tmp".
std::vector<std::string> Notes(const vigiltest::CTestRoot& root) {
  std::vector<std::string> notes;
  for (const auto& e : std::filesystem::directory_iterator(root.Path("/tmp"))) {
    // 10 is the length of "userlogin."; a shorter file name compares unequal rather than failing.
    if (e.path().filename().string().compare(0, 10, "userlogin.") == 0) notes.push_back(e.path().string());
  }
  return notes;
}

class CgiAccessRightsTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    // Takes the place of the base set-up so that the server knows bob and ann too.
    server.reset(new vigiltest::CCgiServer(root, VIGIL_BINARY, Accounts()));
    ASSERT_TRUE(server->Ok()) << server->Log();
  }
  std::string AccessFile() const { return root.Path("/etc/nvr/access"); }
  std::string Flag() const { return root.Path("/tmp/access.flag"); }
};

// Fields are name, live cameras, playback cameras, ptz, io, pbbackup, pbdelete. Bob's line has an
// eighth field, which an update of his rights drops.
const char* const kRights = "ann;3;3;0;0;0;0\nbob;1,2;1;0;0;1;0;1\nviewer;;;0;0;0;0\n";
// Asks for every flag, yet io and pbdelete are stored as 0: the line written is "1,2;2;1;0;1;0"
// after the name.
const char* const kAll = "&liveview=1,2&playback=2&ptz=1&io=1&pbbackup=1&pbdelete=1";

// Each case posts one update against the same three lines and compares the whole file afterwards.
// Refused requests have to leave it byte for byte as it was, so the checks have to come before the
// write.
TEST_F(CgiAccessRightsTest, Update) {
  struct Case {
    const char* name;
    std::string query;
    std::string status;
    std::string file;  // after
  } cases[] = {
      {"Bob replaces bob's line as the request writes the name, io and delete stored 0",
       "username=Bob" + std::string(kAll), "0 OK", "ann;3;3;0;0;0;0\nBob;1,2;2;1;0;1;0\nviewer;;;0;0;0;0\n"},
      {"a user without a line goes first", "username=admin&liveview=&playback=9&ptz=0&io=0&pbbackup=0&pbdelete=0",
       "0 OK", "admin;;9;0;0;0;0\n" + std::string(kRights)},
      {"no pbbackup", "username=bob&liveview=1&playback=1&ptz=1&io=0&pbdelete=0", "4 bad arguments", kRights},
      {"';' in a camera list", "username=bob&liveview=1;1;1;1;1;1&playback=1&ptz=1&io=0&pbbackup=0&pbdelete=0",
       "4 bad arguments", kRights},
      {"a line break in a flag", "username=bob&liveview=1&playback=1&ptz=1%0Aeve;1&io=0&pbbackup=0&pbdelete=0",
       "4 bad arguments", kRights},
      {"a blank in a camera list", "username=bob&liveview=1,+2&playback=1&ptz=1&io=0&pbbackup=0&pbdelete=0",
       "4 bad arguments", kRights},
      {"letters in a camera list", "username=bob&liveview=1,a&playback=1&ptz=1&io=0&pbbackup=0&pbdelete=0",
       "4 bad arguments", kRights},
      {"a flag of 2", "username=bob&liveview=1&playback=1&ptz=2&io=0&pbbackup=0&pbdelete=0", "4 bad arguments",
       kRights},
      {"a user the shadow file lacks", "username=eve" + std::string(kAll), "4 bad arguments", kRights},
      {"a name that forges a line", "username=bob%3B1%3B1%3B1%3B1%3B1%3B1%0Aeve" + std::string(kAll), "4 bad arguments",
       kRights},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(AccessFile(), kRights);
    // A flag or backup mark left by an earlier case would pass for one made by this request.
    unlink(Flag().c_str());
    unlink(root.Path("/tmp/nvr_backup_conf").c_str());
    // Posted, as the page does: the web server refuses a line break in a query string.
    HttpReply r = server->Post("cmd=privi_update", c.query, "admin", cgitest::kAdminPassword);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(c.status + "\n", r.body);
    EXPECT_EQ(c.file, ReadFile(AccessFile()));
    const bool ok = c.status == "0 OK";
    EXPECT_EQ(ok, FileExists(Flag()));
    EXPECT_EQ(ok, FileExists(root.Path("/tmp/nvr_backup_conf")));
  }

  // A missing file is made; the reply's header lines as they stand.
  unlink(AccessFile().c_str());
  // The name is looked up in the shadow file, so ann has to be there when the binary runs without
  // the web server.
  vigiltest::WriteShadow(root, Accounts());
  EXPECT_EQ(LowerHeader("text/plain") + "0 OK\n",
            vigiltest::RunCgi(VIGIL_BINARY,
                              {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1",
                               "QUERY_STRING=cmd=privi_update&username=ann" + std::string(kAll), "REMOTE_USER=admin"}));
  EXPECT_EQ("ann;1,2;2;1;0;1;0\n", ReadFile(AccessFile()));
  // A link planted at the flag is not followed.
  unlink(Flag().c_str());
  // The link's target does not exist, so opening the flag through the link would create it. The
  // update itself still answers 0 OK.
  ASSERT_EQ(0, symlink(root.Path("/etc/nvr/planted").c_str(), Flag().c_str()));
  EXPECT_EQ("0 OK\n", AsAdmin("cmd=privi_update&username=ann" + std::string(kAll)).body);
  EXPECT_FALSE(FileExists(root.Path("/etc/nvr/planted")));
}

TEST_F(CgiAccessRightsTest, QueryAndListing) {
  // The lines cover surplus fields with a carriage return, a plain line, a name alone, characters
  // special in XML, and an empty name. Neither the extra fields nor the carriage return may reach
  // the listing.
  WriteFile(AccessFile(), "ann;;3;0;0;0;0;1;extra\r\nbob;1,2;1;0;0;1;0\nrex\n<x>;&;1\n;;;\n");
  struct Case {
    const char* query;
    std::string body;
  } cases[] = {
      {"username=BOB", "200 1,2;1;0;0;1;0"},  // 17 bytes
      {"username=rex", "200 "},
      {"username=viewer", "200 ;;0;0;0;0"},  // an account without a line: 13 bytes
      {"username=nobody", ""},
      {"user=bob", "400 Bad Request"},
  };
  for (const Case& c : cases) {
    HttpReply r = AsAdmin(std::string("cmd=queryaccess&") + c.query);
    // The user name matches whatever its case, as BOB finds bob. The body is "200 " plus the
    // stored fields: 4 + 13 bytes for bob, and just 4 for rex.
    EXPECT_EQ(c.body, r.body) << c.query;
    EXPECT_EQ(std::to_string(c.body.size()), r.Header("Content-Length")) << c.query;
  }
  vigiltest::WriteShadow(root, Accounts());
  auto direct = [&](const std::string& query) {
    return vigiltest::RunCgi(VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1",
                                            "QUERY_STRING=cmd=queryaccess&" + query, "REMOTE_USER=admin"});
  };
  EXPECT_EQ(LowerHeader("text/plain", 17) + "200 1,2;1;0;0;1;0", direct("username=bob"));

  // The listing: seven fields by position, empty ones as empty elements,
  // stored text escaped, a line of only ';' left out.
  HttpReply list = AsAdmin("cmd=users_access");
  EXPECT_EQ("application/xml", list.Header("Content-type"));
  EXPECT_EQ(
      "<AccountInfo>"
      "<userinfo><username>ann</username><live></live><playback>3</playback><ptz>0</ptz><io>0</io>"
      "<pbbackup>0</pbbackup><pbdelete>0</pbdelete></userinfo>\n"
      "<userinfo><username>bob</username><live>1,2</live><playback>1</playback><ptz>0</ptz><io>0</io>"
      "<pbbackup>1</pbbackup><pbdelete>0</pbdelete></userinfo>\n"
      "<userinfo><username>rex</username><live></live><playback></playback><ptz></ptz><io></io>"
      "<pbbackup></pbbackup><pbdelete></pbdelete></userinfo>\n"
      "<userinfo><username>&lt;x&gt;</username><live>&amp;</live><playback>1</playback><ptz></ptz><io></io>"
      "<pbbackup></pbbackup><pbdelete></pbdelete></userinfo>\n"
      "</AccountInfo>\n",
      list.body);
  // The body is cut to 1023 bytes.
  WriteFile(AccessFile(), "bob;" + std::string(2000, '1') + "\n");
  // 4 bytes of "200 " and 1019 of the 2000 digits make 1023, and Content-Length states the cut
  // size.
  EXPECT_EQ(LowerHeader("text/plain", 1023) + "200 " + std::string(1019, '1'), direct("username=bob"));
  WriteFile(AccessFile(), "");
  // An empty file and a missing one differ for queryaccess, 400 against 403, but give the same
  // empty listing.
  EXPECT_EQ(LowerHeader("text/plain", 15) + "400 Bad Request", direct("username=bob"));
  EXPECT_EQ("<AccountInfo></AccountInfo>\n", AsAdmin("cmd=users_access").body);
  unlink(AccessFile().c_str());
  EXPECT_EQ(LowerHeader("text/plain", 13) + "403 Forbidden", direct("username=bob"));
  EXPECT_EQ("<AccountInfo></AccountInfo>\n", AsAdmin("cmd=users_access").body);
}

TEST_F(CgiAccessRightsTest, LoginNote) {
  struct Case {
    const char* name;
    std::string query;
    std::string body;
  } cases[] = {
      {"no hostip", "username=admin", "no username or hostip\n"},
      {"no username", "hostip=1.2.3.4", "no username or hostip\n"},
      {"both", "username=someone&hostip=9.9.9.9", "ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new daemon per case, so Commands()[0] below is the first one this request sent.
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    HttpReply r = AsAdmin("cmd=logme&" + c.query);
    EXPECT_EQ(c.body, r.body);
    EXPECT_EQ("text/plain", r.Header("Content-Type"));
    if (c.body != "ok\n") {
      EXPECT_FALSE(daemon.WaitCommands(1, 200));
      continue;
    }
    ASSERT_TRUE(daemon.WaitCommands(1, 3000));
    const CFakeDaemon::Command sent = daemon.Commands()[0];
    EXPECT_EQ(1, sent.type);
    ASSERT_EQ(0u, sent.word.find("USERLOGIN"));
    // The command carries the note's suffix after the 9 letters of USERLOGIN: "USERLOGINab12"
    // points to /tmp/userlogin.ab12.
    const std::string note = root.Path("/tmp/userlogin." + sent.word.substr(9));
    // Whom the web server admitted and from where, not what the page says.
    EXPECT_EQ("username=admin\nhost=127.0.0.1\n", ReadFile(note));
    struct stat st;
    // lstat looks at the entry itself, so a link would not pass with its target's mode. The note
    // has to be private to its owner.
    ASSERT_EQ(0, lstat(note.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
  }
  // Without a queue the note stays behind and the answer is the same.
  const size_t before = Notes(root).size();
  EXPECT_EQ("ok\n", AsAdmin("cmd=logme&username=a&hostip=b").body);
  EXPECT_EQ(before + 1, Notes(root).size());
}

// The camera list of a login reply.
std::string Channels(const std::string& reply) {
  // 17 is the length of "Channel-Numbers: "; the list runs from there to the line end.
  const size_t at = reply.find("Channel-Numbers: ");
  return at == std::string::npos ? "(no reply)" : reply.substr(at + 17, reply.find("\r\n", at) - at - 17);
}

TEST_F(CgiAccessRightsTest, TheRealDaemonFollows) {
  WriteFile(AccessFile(), "bob;3;3;0;0;0;0\n");
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  // The file counts cameras from 1 and the reply from 0: "3" comes back as "2", and later "1,2" as
  // "0,1".
  EXPECT_EQ("2", Channels(cgitest::ViewerLogin(daemon.livePort, "bob", "bob pw")));

  ASSERT_EQ("0 OK\n",
            AsAdmin("cmd=privi_update&username=bob&liveview=1,2&playback=1&ptz=0&io=0&pbbackup=0&pbdelete=0").body);
  // The monitor looks for the flag every 2 s; the sanitizers get the rest.
  std::string channels;
  // Logs in afresh on each try, as the list is part of the login reply. channels lives outside the
  // lambda so that a failure prints the last one seen.
  EXPECT_TRUE(cgitest::Within(6000, [&] {
    channels = Channels(cgitest::ViewerLogin(daemon.livePort, "bob", "bob pw"));
    return channels == "0,1";
  })) << channels;
  // The daemon removes the flag once it has taken the new rights.
  EXPECT_FALSE(FileExists(Flag()));

  // The login note becomes a record of the day's system log.
  ASSERT_EQ("ok\n", AsAdmin("cmd=logme&username=bob&hostip=10.1.1.1").body);
  const std::string volume = root.Path("/mnt/HD/HD_a2/VIDEODATA/");
  EXPECT_TRUE(cgitest::Within(10000, [&] {
    // grep ends with 0 on a match; -s keeps it quiet while the folder does not exist yet.
    return vigiltest::RunCommand("grep -rqs 'admin (127.0.0.1) is logging in to Settings' '" + volume + "'") == 0;
  })) << daemon.Output();
  // The daemon deletes a note it has recorded.
  EXPECT_TRUE(Notes(root).empty());
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit());
}

}  // namespace
