// "email_xml", "email_update" and "smtptest" through lighttpd and curl:
// what "email.ini" keeps, what the pages read back, the daemon's "EMAIL",
// and test mails through aiosmtpd.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "../events/MailPeers.h"
#include "events/smtp_utils.h"
#include "cgi/CgiRecordingEnv.h"
#include "core/DaemonProcess.h"
#include "support/FakeDaemon.h"
#include "support/FarCount.h"

using cgitest::FormEncode;
using vigiltest::CFakeDaemon;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// Compared as a whole list, so an extra or a different command fails a test just as a missing one
// does.
typedef std::vector<CFakeDaemon::Command> Commands;

// Cuts the last two parts off the data folder: ".../tests/cgi/data" becomes ".../tests", to which
// "/events/tools/" is added. The data path must not end in a slash, or the first cut would remove
// only that slash.
std::string EventsTool(const std::string& script) {
  std::string dir = VIGIL_TEST_DATA_DIR;  // .../tests/cgi/data
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/events/tools/" + script;
}

// The common start of every "email_update" page that is not an error page. A body tag follows when
// the section was known; otherwise the closing tags come at once.
const std::string kHead =
    "<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n";

class CgiMailTest : public cgitest::CgiTest {
 protected:
  void SetUp() override { StartServer(); }
  std::string EmailIni() const { return root.Path("/etc/nvr/email.ini"); }
  // The body must already be form encoded; values with "&", spaces or line breaks go through
  // FormEncode first.
  HttpReply Update(const std::string& body) {
    return server->Post("", "cmd=email_update&" + body, "admin", cgitest::kAdminPassword);
  }
  // A key of "email.ini", "-" when missing.
  std::string Key(const std::string& section, const std::string& key) {
    // The file is opened anew on each call, so the result is what the last request left on disk.
    // "-" keeps a missing key apart from one stored with an empty value, which returns "".
    CIniFile ini(EmailIni().c_str(), INI_MODE_RO);
    for (const CIniFile::Record& r : ini.GetSection(section))
      if (r.Key == key && r.Commented == ' ') return r.Value;
    return "-";
  }
};

// The state before each update. Its port, SSL and authentication values differ from what bad or
// missing input gives, so a value that was reset can be told from one that was left alone.
const std::string kStored =
    "[SMTP]\nAddress=old.test\nSender=old@test\nSubject=Old\nBody=old\nUserName=olduser\nPassword=secret\n"
    "Authentication=1\nPort=2525\nUseSSL=1\n"
    "[Contactors]\nCount=5\nName0=A\nEmail0=a@t\nName1=B\nEmail1=b@t\nName2=C\nEmail2=c@t\nName3=D\nEmail3=d@t\n"
    "Name4=E\nEmail4=e@t\n";

TEST_F(CgiMailTest, UpdateStoresWhatThePageSends) {
  typedef std::vector<std::pair<std::string, std::string>> Keys;  // "Section/Key", value
  // The port falls back to 25 when out of range (70000, -1), but 0 stays 0 and "x" is read as 0.
  // UseSSL=2 is stored as 1, whereas Authentication=2 is stored as 0. In the body the carriage
  // return is dropped, the newline becomes a backslash and "n", and a real backslash is doubled so
  // that the two stay distinct. A missing, negative or non-numeric CCount empties the contacts.
  // Updating one section leaves the other as it was.
  struct Case {
    std::string params;
    Keys keys;
    std::string bodyTag;  // "" for no tag
  } cases[] = {
      // An empty password keeps the stored one; missing texts clear theirs.
      {"UpdateSection=SMTP&Address=mail.test&Passwd=&Port=70000&UseSSL=2&Body=" + FormEncode("a\r\nb\\c"),
       {{"SMTP/Address", "mail.test"},
        {"SMTP/Password", "secret"},
        {"SMTP/UserName", ""},
        {"SMTP/Subject", ""},
        {"SMTP/Sender", ""},
        {"SMTP/Body", "a\\nb\\\\c"},
        {"SMTP/Port", "25"},
        {"SMTP/UseSSL", "1"},
        {"SMTP/Authentication", "0"},
        {"Contactors/Count", "5"},
        {"Contactors/Name4", "E"}},
       "<body onLoad=\"javescript:document.location.href='/smtp.html'\">"},
      {"UpdateSection=SMTP&Passwd=new&Port=-1&UseSSL=abc&Authentication=1",
       {{"SMTP/Password", "new"}, {"SMTP/Port", "25"}, {"SMTP/UseSSL", "0"}, {"SMTP/Authentication", "1"}},
       "<body onLoad=\"javescript:document.location.href='/smtp.html'\">"},
      {"UpdateSection=SMTP&Port=0&UseSSL=0&Authentication=2",
       {{"SMTP/Port", "0"}, {"SMTP/UseSSL", "0"}, {"SMTP/Authentication", "0"}},
       "<body onLoad=\"javescript:document.location.href='/smtp.html'\">"},
      {"UpdateSection=SMTP&Port=x",
       {{"SMTP/Port", "0"}},
       "<body onLoad=\"javescript:document.location.href='/smtp.html'\">"},
      // Five contacts to two: only the indexes 0 and 1 stay.
      {"UpdateSection=Contactors&CCount=2&CName_0=" + FormEncode("Ann O'Neil") + "&CEmail_0=ann@t&CName_1=Cy",
       {{"Contactors/Count", "2"},
        {"Contactors/Name0", "Ann O'Neil"},
        {"Contactors/Email0", "ann@t"},
        {"Contactors/Name1", "Cy"},
        {"Contactors/Email1", ""},
        {"Contactors/Name2", "-"},
        {"Contactors/Email4", "-"},
        {"SMTP/Address", "old.test"}},
       "<body onLoad=\"javescript:document.location.href='/contactors.html'\">"},
      {"UpdateSection=Contactors",
       {{"Contactors/Count", "0"}, {"Contactors/Name0", "-"}},
       "<body onLoad=\"javescript:document.location.href='/contactors.html'\">"},
      {"UpdateSection=Contactors&CCount=-1",
       {{"Contactors/Count", "0"}, {"Contactors/Name0", "-"}},
       "<body onLoad=\"javescript:document.location.href='/contactors.html'\">"},
      {"UpdateSection=Contactors&CCount=abc",
       {{"Contactors/Count", "0"}},
       "<body onLoad=\"javescript:document.location.href='/contactors.html'\">"},
      {"UpdateSection=All&Address=h&CCount=1&CName_0=Z",
       {{"SMTP/Address", "h"}, {"Contactors/Count", "1"}, {"Contactors/Name0", "Z"}, {"Contactors/Name1", "-"}},
       "<body onLoad=\"javescript:document.location.href='/web/nvr/smtp.html'\">"},
  };
  for (const Case& c : cases) {
    // A new daemon for each case, so its command list holds only what this request sent.
    CFakeDaemon daemon;
    WriteFile(EmailIni(), kStored);
    // The marker is removed first; finding it afterwards proves that this very request made it.
    unlink(root.Path("/tmp/nvr_backup_conf").c_str());
    HttpReply r = Update(c.params);
    EXPECT_EQ(kHead + c.bodyTag + "</body>\n</html>\n", r.body) << c.params;
    for (const auto& k : c.keys) {
      const size_t slash = k.first.find('/');
      EXPECT_EQ(k.second, Key(k.first.substr(0, slash), k.first.substr(slash + 1))) << c.params << " " << k.first;
    }
    // The command may arrive after the page has been answered, so wait up to two seconds before
    // comparing the list.
    EXPECT_TRUE(daemon.WaitCommands(1, 2000)) << c.params;
    EXPECT_EQ((Commands{{256, "EMAIL"}}), daemon.Commands()) << c.params;
    EXPECT_TRUE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf"))) << c.params;
  }
}

// Requests that store nothing: the file stays byte for byte, the daemon
// hears nothing.
TEST_F(CgiMailTest, RefusedOrUnknownUpdatesWriteNothing) {
  // Section names are case sensitive: "Smtp" is unknown and gets the page without a body tag, like
  // a missing section. Counts above 256 and line breaks in a sender or a contact name get the
  // error page. In the "All" case the bad name also keeps the SMTP half from being stored, so
  // nothing may be written before everything is checked.
  struct Case {
    std::string params;
    std::string reply;
  } cases[] = {
      {"Address=x", kHead + "</body>\n</html>\n"},
      {"UpdateSection=Smtp&Address=x", kHead + "</body>\n</html>\n"},
      {"UpdateSection=Contactors&CCount=100000", "<html><head><title>Error</title></head><body><H1>"},
      {"UpdateSection=Contactors&CCount=257", "<html><head><title>Error</title></head><body><H1>"},
      {"UpdateSection=SMTP&Sender=" + FormEncode("a@t\r\nRCPT TO:<x@y>"),
       "<html><head><title>Error</title></head><body><H1>"},
      {"UpdateSection=All&CCount=1&CName_0=" + FormEncode("a\nb"), "<html><head><title>Error</title></head><body><H1>"},
  };
  for (const Case& c : cases) {
    CFakeDaemon daemon;
    WriteFile(EmailIni(), kStored);
    HttpReply r = Update(c.params);
    // Only the beginning is compared, because the error page goes on with its own text after the
    // heading tag.
    EXPECT_EQ(c.reply, r.body.substr(0, c.reply.size())) << c.params;
    EXPECT_EQ(kStored, ReadFile(EmailIni())) << c.params;
    // A command that must not come cannot be waited for; the pause gives a late one time to show
    // up before the list is checked.
    usleep(300 * 1000);
    EXPECT_TRUE(daemon.Commands().empty()) << c.params;
  }
  // 256 contacts are still taken.
  CFakeDaemon daemon;
  // Indexes start at 0, so with a count of 256 the last contact is CName_255. This is the largest
  // count taken, next to the refused 257 above.
  Update("UpdateSection=Contactors&CCount=256&CName_255=Last");
  EXPECT_EQ("256", Key("Contactors", "Count"));
  EXPECT_EQ("Last", Key("Contactors", "Name255"));
}

TEST_F(CgiMailTest, XmlShowsTheSettingsWithoutThePassword) {
  // The values hold characters that XML must escape, and the second contact has no Email key. The
  // body is kept in its stored form, with a backslash and "n" for a line break.
  WriteFile(EmailIni(),
            "[SMTP]\nAddress=a&b<c>\nSender=s@t\nSubject=R&D <alarm>\nBody=one\\ntwo \\\\ x\nUserName=u\n"
            "Password=secret\nAuthentication=1\nPort=465\nUseSSL=1\n"
            "[Contactors]\nCount=2\nName0=Tom & Jerry\nEmail0=t@t\nName1=O'Brien\n");
  HttpReply r = AsAdmin("cmd=email_xml");
  EXPECT_EQ("application/xml; charset=utf-8", r.Header("Content-Type"));
  // The whole body is compared, spaces included. The Password element is present but empty, the
  // missing e-mail reads as an empty text, and the body shows its stored escapes without turning
  // them back into line breaks.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n"
      "  <SMTP>    <Address>a&amp;b&lt;c&gt;</Address>    <Port>465</Port>    <UseSSL>1</UseSSL>"
      "    <Sender>s@t</Sender>    <Subject>R&amp;D &lt;alarm&gt;</Subject>    <Body>one\\ntwo \\\\ x</Body>"
      "    <Authentication>1</Authentication>    <UserName>u</UserName>    <Password></Password>  </SMTP>"
      "  <Contactor>    <Index>0</Index>    <Name>Tom &amp; Jerry</Name>    <Email>t@t</Email>  </Contactor>"
      "  <Contactor>    <Index>1</Index>    <Name>O&apos;Brien</Name>    <Email></Email>  </Contactor>"
      "</Root>\n",
      r.body);
  const std::string xml = root.Path("/email.xml");
  WriteFile(xml, r.body);
  // A separate parser confirms that the answer is well formed, which comparing strings alone would
  // not show.
  EXPECT_EQ(0, vigiltest::RunCommand("xmllint --noout '" + xml + "' 2>&1"));

  // Without an SMTP section: empty texts, the default port, no contact.
  WriteFile(EmailIni(), "[Contactors]\nCount=-3\n");
  // A negative count lists no contact at all, instead of failing or being taken as a huge number.
  r = AsAdmin("cmd=email_xml");
  EXPECT_NE(std::string::npos, r.body.find("<Address></Address>    <Port>25</Port>    <UseSSL>0</UseSSL>"));
  EXPECT_EQ(std::string::npos, r.body.find("<Contactor>"));
  EXPECT_EQ(std::string::npos, r.body.find("secret"));

  // A count of two thousand million: the contacts the book holds, at once.
  WriteFile(EmailIni(), "[Contactors]\nCount=2000000000\nName0=Ann\nEmail99999999=z@z\n");
  // The time limit catches a loop that runs up to the stored count. Only indexes that have a key
  // are listed, each under its own number: 0 has a name and no e-mail, 99999999 an e-mail and no
  // name.
  const auto start = std::chrono::steady_clock::now();
  r = AsAdmin("cmd=email_xml");
  EXPECT_LT(std::chrono::steady_clock::now() - start, vigiltest::kFarCountBound);
  EXPECT_NE(std::string::npos,
            r.body.find("  <Contactor>    <Index>0</Index>    <Name>Ann</Name>    <Email></Email>  </Contactor>"
                        "  <Contactor>    <Index>99999999</Index>    <Name></Name>    <Email>z@z</Email>  </Contactor>"
                        "</Root>\n"))
      << r.body;

  unlink(EmailIni().c_str());
  EXPECT_EQ(cgitest::ErrorPage("Can't open <em>email.ini</em>"), Direct("cmd=email_xml"));
}

// ---- smtptest ----

class CgiSmtpTestTest : public CgiMailTest {
 protected:
  // The inherited SetUp starts the web server; the mail folder is added here because Smtp passes
  // it to each test server.
  void SetUp() override {
    CgiMailTest::SetUp();
    mails = root.Dir() + "/mails";
    vigiltest::MakeDirs(mails);
  }
  // An aiosmtpd server of this mode; extra arguments appended.
  std::unique_ptr<mailtest::ScriptPeer> Smtp(const std::string& mode, std::vector<std::string> extra = {}) {
    // The chosen port is kept in the member, so Smtp has to be called before a test builds its
    // request from "port". A second call replaces the value.
    port = vigiltest::FreeTcpPort();
    std::vector<std::string> args = {"--port", std::to_string(port), "--mode", mode, "--maildir", mails};
    args.insert(args.end(), extra.begin(), extra.end());
    std::unique_ptr<mailtest::ScriptPeer> peer(new mailtest::ScriptPeer(EventsTool("smtp_test_server.py"), args));
    // This check does not stop the test: a server that was not ready is still returned, and its
    // output is in the message.
    EXPECT_TRUE(peer->WaitReady()) << peer->All();
    return peer;
  }
  // Like Update, this expects parameters that are already form encoded.
  HttpReply Test(const std::string& params) {
    return server->Post("", "cmd=smtptest&" + params, "admin", cgitest::kAdminPassword);
  }
  std::string mails;
  int port = 0;
};

const char kOk[] = "smtp test ok";

TEST_F(CgiSmtpTestTest, MailsTheSenderOverPlainLoginAndTls) {
  ASSERT_TRUE(mailtest::MakeCertificates(root.Dir()));
  // The recorder's client certificate and trusted CAs, as the appliance
  // keeps them.
  vigiltest::MakeDirs(root.Path("/var/www/web/zylo"));
  // The files go where the program looks for them under the test root, and must be in place before
  // the "tls" case runs.
  WriteFile(root.Path(smtpkit::KEYFILE), ReadFile(root.Dir() + "/client.pem"));
  WriteFile(root.Path(smtpkit::CA_LIST), ReadFile(root.Dir() + "/ca.pem"));
  // The pass phrase is stored as a line, with a newline after it.
  WriteFile(root.Path(smtpkit::KEYPASS_FILE), std::string(mailtest::KeyPass()) + "\n");
  chmod(root.Path(smtpkit::KEYPASS_FILE).c_str(), 0600);
  // "usessl=abc" counts as 0 and must reach the plain server, while 2 is used against the TLS
  // server. "needAuth=" switches the login on by being present, even with an empty value. The "&"
  // in the password "p&w" has to be encoded, or the value would end after "p".
  struct Case {
    std::string mode;
    std::vector<std::string> serverArgs;
    std::string params;
  } cases[] = {
      {"plain", {}, "usessl=0"},
      {"plain", {}, "usessl=abc"},
      {"plain", {"--user", "nvr", "--password", "p&w"}, "needAuth=&smtpuser=nvr&smtppassword=" + FormEncode("p&w")},
      {"tls", {"--cert", root.Dir() + "/server.pem", "--key", root.Dir() + "/server.key"}, "usessl=2"},
  };
  for (const Case& c : cases) {
    // Each case starts its own server, whose first mail is mail-1 again, so files of the case
    // before must go or they could be read in its place.
    vigiltest::RunCommand("rm -f '" + mails + "'/*");
    // The server has to be up before the request is put together, since this call sets the port
    // used in it.
    std::unique_ptr<mailtest::ScriptPeer> smtp = Smtp(c.mode, c.serverArgs);
    HttpReply r = Test("smtpserver=127.0.0.1&smtpport=" + std::to_string(port) + "&sender=nvr%40example.test&" +
                       "subject=Hello&body=" + FormEncode("line one\nline two") + "&" + c.params);
    EXPECT_EQ("text/plain", r.Header("Content-Type"));
    EXPECT_EQ(kOk, r.body) << c.params << smtp->All();
    ASSERT_TRUE(smtp->WaitFor("MAIL 1", 5000)) << smtp->All();
    // The request names no recipient: the test mail goes back to the sender, who therefore stands
    // in both envelope lines.
    EXPECT_EQ("FROM nvr@example.test\nRCPT nvr@example.test\n", ReadFile(mails + "/mail-1.env"));
    std::string parsed;
    EXPECT_EQ(0, vigiltest::RunCommand(
                     "/usr/bin/python3 '" + EventsTool("parse_mail.py") + "' '" + mails + "/mail-1.eml'", &parsed));
    // The line break of the posted body arrives as "<br>" in the HTML part. The parser script
    // prints texts in hex, so the expected ones are converted as well.
    EXPECT_NE(std::string::npos, parsed.find("HTML " + cgitest::Hex("line one<br>line two"))) << parsed;
    EXPECT_NE(std::string::npos, parsed.find("SUBJECT " + cgitest::Hex("Hello"))) << parsed;
    // One successful login where needAuth was sent, and none in the other cases.
    EXPECT_EQ(c.params.find("needAuth") != std::string::npos ? 1u : 0u, smtp->Count("AUTH ok LOGIN")) << c.params;
  }
}

TEST_F(CgiSmtpTestTest, FailuresAnswerTheirText) {
  std::unique_ptr<mailtest::ScriptPeer> smtp = Smtp("plain", {"--user", "nvr", "--password", "right"});
  const std::string at = "smtpserver=127.0.0.1&smtpport=" + std::to_string(port);
  // The first five cases fail on their parameters, checked in a fixed order: server, sender, user,
  // password. With "smtpserver=h&needAuth=1" both the sender and the user are missing, and the
  // sender is reported. The other three name the real test server: a wrong password gives the
  // server's own 535 reply, a skipped login some reply starting with 5, and a line break in the
  // sender an error whose text is left open.
  struct Case {
    std::string params;
    std::string reply;  // its beginning
  } cases[] = {
      {"sender=a%40t&needAuth=1", "Error: error smtp server\n"},
      {"smtpserver=&needAuth=1", "Error: error smtp server\n"},
      {"smtpserver=h&needAuth=1", "Error: error sender\n"},
      {"smtpserver=h&sender=a%40t&needAuth=&smtppassword=p", "Error: error smtp auth user\n"},
      {"smtpserver=h&sender=a%40t&needAuth=&smtpuser=u", "Error: error smtp auth password\n"},
      {at + "&sender=a%40t&needAuth=&smtpuser=nvr&smtppassword=wrong", "Error: 535 "},
      // Without needAuth the login is not tried, and the server wants one.
      {at + "&sender=a%40t&smtpuser=nvr&smtppassword=right", "Error: 5"},
      {at + "&sender=" + FormEncode("a@t\r\nRCPT TO:<x@y>"), "Error: "},
  };
  for (const Case& c : cases) {
    HttpReply r = Test(c.params);
    EXPECT_EQ(c.reply, r.body.substr(0, c.reply.size())) << c.params << "\n" << r.body;
  }
  // None of the cases may have delivered a mail.
  EXPECT_EQ(0u, smtp->Count("MAIL "));
  // Exactly one failed login, from the wrong password; a second would mean that some other case
  // had tried to log in too.
  EXPECT_EQ(1u, smtp->Count("AUTH fail")) << smtp->All();
  // The address after the line break must not have reached the server in any form, not even in a
  // command that it refused.
  EXPECT_EQ(std::string::npos, ReadFile(mails + "/wire.log").find("x@y"));
}

TEST_F(CgiSmtpTestTest, ASilentServerFailsInBoundedTime) {
  // The socket listens but is never accepted from. The system still completes the connection, so
  // the client gets through and then waits for a greeting that does not come.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  // The port stays 0, which lets the system choose a free one; getsockname below reads it back for
  // the request.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
  ASSERT_EQ(0, listen(fd, 4));
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const auto start = std::chrono::steady_clock::now();
  HttpReply r = Test("smtpserver=127.0.0.1&sender=a%40t&smtpport=" + std::to_string(ntohs(a.sin_port)));
  // The time is taken before the socket is closed, as the answer has to come from the client's own
  // time limit and not from a dropped connection.
  const auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  EXPECT_EQ("Error: ", r.body.substr(0, 7)) << r.body;
  EXPECT_LT(took, std::chrono::seconds(40));
}

}  // namespace

namespace {

// The pages' settings reach the daemon's event engine: contacts and SMTP
// through "email_update", an unfinished-backup rule mailing both through
// "event_update"; "ARCHIVE" status 3 then sends one mail to both.
TEST_F(CgiSmtpTestTest, PostedRulesAndContactsMailThroughTheDaemon) {
  // Started first, because the settings posted below carry its port.
  std::unique_ptr<mailtest::ScriptPeer> smtp = Smtp("plain");
  const std::string work = root.Dir() + "/work";
  vigiltest::MakeDirs(work);
  WriteFile(work + "/backup_unfinished.log", "1 file left\n");
  // The rule file starts out empty, so the rule that sends the mail can only come from the
  // "event_update" post.
  WriteFile(root.Path("/etc/nvr/eventaction.ini"), "");
  coretest::CDaemonProcess daemon(root);
  // Has to be set before StartServing; this is the folder that holds the backup log written above.
  daemon.workDir = work;
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();

  HttpReply r =
      Update("UpdateSection=All&Address=127.0.0.1&Port=" + std::to_string(port) +
             "&Sender=nvr%40example.test&Subject=" + FormEncode("Backup 'left'") +
             "&Body=Look&CCount=2&CName_0=Ann&CEmail_0=ann%40example.test&CName_1=Cy&CEmail_1=cy%40example.test");
  // The rest of the test needs these settings, so it stops here if the page did not take them.
  ASSERT_NE(std::string::npos, r.body.find("/web/nvr/smtp.html")) << r.body;
  // The rule names its receivers by contact name, separated by a semicolon. "Ann;Cy" must match
  // CName_0 and CName_1 posted above, from which the two addresses come.
  r = server->Post("",
                   "cmd=event_update&submitData0=" +
                       FormEncode("[System]\nEventCount=1\n[SystemEvent00]\nType=4\nEnable=1\nAlwaysActivate=1\n"
                                  "ActionCount=1\nActionType00=2\nActionOption00=Ann;Cy\n"),
                   "admin", cgitest::kAdminPassword);
  ASSERT_NE(std::string::npos, r.body.find("ipcam_event.html")) << r.body;
  // Nothing here reports when a reload is done, hence a fixed pause; a status sent too early could
  // meet the old settings, without contacts or rule.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // both reloads heard

  std::string out;
  ASSERT_EQ(0, vigiltest::RunCommand("'" + std::string(VIGILCTL_BINARY) + "' -t 3 ARCHIVE 2>&1", &out)) << out;
  ASSERT_TRUE(smtp->WaitFor("MAIL 1", 15000)) << smtp->All() << daemon.Output();
  // The first mail is in, but a wrong second one, such as one for each contact, would come a
  // little later. Only after this pause does a count of 1 mean a single mail.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(1u, smtp->Count("MAIL ")) << smtp->All();
  // One envelope with both recipients, in the order of the contacts.
  EXPECT_EQ("FROM nvr@example.test\nRCPT ann@example.test\nRCPT cy@example.test\n", ReadFile(mails + "/mail-1.env"));
  std::string parsed;
  EXPECT_EQ(0, vigiltest::RunCommand(
                   "/usr/bin/python3 '" + EventsTool("parse_mail.py") + "' '" + mails + "/mail-1.eml'", &parsed));
  // The newline after the hex text makes sure that the subject ends there, with both apostrophes
  // kept and nothing added.
  EXPECT_NE(std::string::npos, parsed.find("SUBJECT " + cgitest::Hex("Backup 'left'") + "\n")) << parsed;
}

}  // namespace
