// The front end through lighttpd and curl: the command, its error pages,
// the header lines, the command table, the access rules; and the CGI run
// directly for what a web server hides (the bytes, the body left unread,
// the command line).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cgi/CgiMain.h"
#include "cgi/CgiTestEnv.h"
#include "support/FakeDaemon.h"

using cgitest::Base64;
using cgitest::ErrorPage;
using cgitest::HeaderLines;
using cgitest::kAdminPassword;
using cgitest::kViewerPassword;
using vigiltest::HttpReply;
using vigiltest::RunCgi;

namespace {

const char* const kNoAction = "You should specify action!";
const char* const kWrongAction = "Your action is not correct!";
const char* const kTimeout = "Your session has been timeout!";
const char* const kTestCgi = "NUM_OF_IPCAM: 9\n";

class CgiFrontEndTest : public cgitest::CgiTest {};

TEST_F(CgiFrontEndTest, CommandAndErrorPagesThroughTheWebServer) {
  StartServer();
  struct Case {
    const char* query;
    const char* body;  // null: GET
    std::string page;  // what the body holds
  } cases[] = {
      {"", nullptr, kNoAction},
      {"x=1", nullptr, kNoAction},
      {"a=1&cmd=testcgi&", nullptr, kNoAction},  // a trailing '&' spoils every parameter
      {"cmd=nothing", nullptr, kWrongAction},
      {"cmd=TESTCGI", nullptr, kWrongAction},
      {"cmd=testCgi", nullptr, kWrongAction},
      {"cmd=testcgi&cmd=nothing", nullptr, kTestCgi},  // the first occurrence wins
      {"cmd=%74estcgi", nullptr, kTestCgi},
      {"cmd=testcgi", "cmd=nothing", kTestCgi},  // the query string wins over the body
      {"", "cmd=testcgi", kTestCgi},
      {"cmd=testcgi", "", kNoAction},  // a body of length 0: no parameters at all
  };
  for (const Case& c : cases) {
    HttpReply r = c.body ? server->Post(c.query, c.body, "admin", kAdminPassword) : AsAdmin(c.query);
    EXPECT_EQ(200, r.status) << c.query;
    EXPECT_NE(std::string::npos, r.body.find(c.page)) << c.query << "\n" << r.body;
  }
  HttpReply r = AsAdmin("cmd=nothing");
  EXPECT_EQ("text/html", r.Header("Content-Type"));
  EXPECT_EQ("Thu, 19 Nov 1981 08:52:00 GMT", r.Header("Expires"));
  EXPECT_EQ("no-store, no-cache, must-revalidate, post-check=0, pre-check=0", r.Header("Cache-Control"));
  EXPECT_EQ("no-cache", r.Header("Pragma"));
  EXPECT_EQ("<html><head><title>Error</title></head><body><H1>Your action is not correct!</H1></body></html>\n",
            r.body);
}

TEST_F(CgiFrontEndTest, RepliesByteForByte) {
  EXPECT_EQ(ErrorPage(kNoAction), Direct("x=1"));
  EXPECT_EQ(ErrorPage(kWrongAction), Direct("cmd=Testcgi"));
  EXPECT_EQ("Status: 401\r\n" + ErrorPage(kTimeout), Direct("cmd=testcgi", "nobody-here"));
  EXPECT_EQ(HeaderLines("text/plain") + kTestCgi, Direct("cmd=testcgi"));
}

// The handler names the table must reach; the stand-ins answer with theirs,
// the others with a reply only they give.
struct Route {
  const char* command;
  const char* answer;
};
const Route kRoutes[] = {
    {"modify", "Invalid Parameter. Should be xml=1"},
    {"update_new", "Invalid ChannelIndex"},
    {"autodetect", "ModelName=\r\nDefaultProtocol=0\r\nSupportedProtocols=-1\r\n"},
    {"status", "<td class=\"tab_active\">Camera Status</td>"},
    {"status_update", "<td class=\"tab_active\">Camera Status</td>"},  // and the command below
    {"search_camera", "Error"},
    {"email_update", "</head>\n</body>\n</html>\n"},
    {"email_xml", "<Password></Password>"},
    {"event", "Can't open <em>eventaction.ini</em>"},
    {"event_update", "Your submitData is NULL!!\n"},
    {"liveserver_update", "javescript:document.location.href='/web/nvr/liveserver.html'"},
    {"liveserver_xml", "<LiveServer>    <Port>5150</Port>"},
    {"cmsserver_update", "CMS UPDATE OK"},
    {"cmsserver_xml", "<CMSServer>    <Enable>0</Enable>"},
    {"rec_setting", "<CameraOriUrl></CameraOriUrl></IPCamera>\n</ROOT>\n"},
    {"schedule", "] /* end for camera info*/\n, 0/* schedule mode */\n, []\n];\n"},
    {"schedule_update", "There are no schedule_data!"},
    {"videoparam", "<ChannelIndex>-1</ChannelIndex>\n    <VideoParam>Empty</VideoParam>"},
    {"videoparam_update", "FAIL\n"},
    {"cpumem", "<CpuUsage>"},
    {"recordingmode_xml", "Can't open <em>recordingmode.ini</em>"},
    {"recordingmode_update", "location.href='/web/nvr/recordingmode_4ch.html'"},
    {"lens_setting_update", "<H1> Channel Index is not Valid!!</H1>"},
    {"lens_setting", "<h1>Get IPCam Lens Settings failed(1)</h1>"},
    {"port_check", "no#1"},
    {"logquery", "902 you do not specify the query mode"},
    {"ptzsetting", "400 Bad Request\n"},
    {"smtptest", "Error: error smtp server\n"},
    {"hardwarelogquery", "902 you do not specify the query count"},
    {"logme", "no username or hostip"},
    {"pos_query_setting", "Get POS Settings failed(1)"},
    {"pos_commit_setting", "Commit All Files In Pos Folder Fail!!"},
    {"pos_upload_setting", "Pos data Length Error<em>pos.ini</em>"},
    {"pos_download_setting", "Can't open <em>Pos_Files</em>"},
    {"autoarchive", "<MaxIPCam>9</MaxIPCam>"},
    {"archiveserver", "<ServerCount>0</ServerCount>"},
    {"autoarchive_update", "section count is not correct.\n"},
    {"archiveservertest", "999 bad parameters.\r\n"},
    {"ddnssetting", "request error: `ddns_act' was not set or mismatch.\n"},
    {"upnp_igd", "<Root>\n  <ErrorCode>0</ErrorCode></Root>\n"},  // and the action below
    {"substreaming_setting", "sub-streaming settings.\nno dualstreaming.ini\n"},
    {"substreaming_update", "sub-streaming settings.\nparameter is not enough.\n"},
    {"motion_restriction", "<RestrictionNumber>0</RestrictionNumber>"},
    {"recordingmode_schedule_update", "There are no schedule_data!"},
    {"privi_update", "4 bad arguments"},
    {"queryaccess", "400 Bad Request"},
    {"wizard_1", "url=/web/nvr/camera_wizard.asp"},
    {"wizard_2", "Error"},
    {"start_always", "ok\n"},
    {"manual_recording", "start manual recording\n"},
    {"manual_recording_update", "stop manual recording\n"},
    {"emap", "Could not processing you request:</em></H1>no act"},
    {"iobox_setting", "settings.\nno iobox.ini\n"},
    {"iobox_setting_update", "settings.\nparameter is not enough.\n"},
    {"iopin_setting", "settings.\nno iobox.ini\n"},
    {"iopin_setting_update", "settings.\nparameter DeviceCount not found.\n"},
    {"testcgi", kTestCgi},
};

TEST_F(CgiFrontEndTest, EveryCommandReachesItsHandler) {
  std::vector<std::string> table;
  for (int i = 0; i < DispatchMappingsCount; ++i) table.push_back(DispatchMappings[i].name);
  std::vector<std::string> routed;
  for (const Route& r : kRoutes) routed.push_back(r.command);
  ASSERT_EQ(57u, table.size());
  EXPECT_EQ(table, routed);  // the table's order too

  vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"), "");
  vigiltest::WriteFile(root.Path("/etc/nvr/autoarchive.ini"), "");
  vigiltest::CFakeDaemon daemon;
  daemon.Answer("STATUS", {vigiltest::StatusReply({})});
  daemon.Answer("CPUMEM", {std::string(16, '\0')});
  StartServer();
  const std::string auth = "Authorization=" + Base64(std::string("admin:") + kAdminPassword);
  for (const Route& r : kRoutes) {
    std::string query = std::string("cmd=") + r.command;
    if (query == "cmd=status_update") query += "&ChannelIndex=255&Command=STOPREC";
    if (query == "cmd=upnp_igd") query += "&upnpc_igd_act=list_redirect";
    // A poll of a search that never ran: a new search would probe this host's network.
    if (query == "cmd=search_camera" || query == "cmd=wizard_2") query += "&upnp_session=1";
    const bool pos = query.compare(0, 8, "cmd=pos_") == 0 && query != "cmd=pos_query_setting";
    HttpReply reply = pos ? server->Post(query, auth) : AsAdmin(query);
    EXPECT_EQ(200, reply.status) << r.command;
    EXPECT_NE(std::string::npos, reply.body.find(r.answer)) << r.command << "\n" << reply.body;
  }
  const std::vector<vigiltest::CFakeDaemon::Command> sent = daemon.Commands();
  EXPECT_EQ(1, std::count(sent.begin(), sent.end(), vigiltest::CFakeDaemon::Command{256, "STOPREC"}));
  EXPECT_EQ(1, std::count(sent.begin(), sent.end(), vigiltest::CFakeDaemon::Command{256, "RECMODE"}));
  EXPECT_EQ(1, std::count(sent.begin(), sent.end(), vigiltest::CFakeDaemon::Command{256, "STOPMANUREC"}));
}

// The same cells under both web servers.
class CgiAccessTest : public cgitest::CgiTest, public ::testing::WithParamInterface<vigiltest::CCgiServer::Kind> {};

TEST_P(CgiAccessTest, AccessByAccount) {
  if (GetParam() == vigiltest::CCgiServer::kApache && !vigiltest::HaveTool("apache2"))
    GTEST_SKIP() << "apache2 missing";
  // "stranger" is known to the web server only, not an appliance account;
  // the web server still takes "locked" and "disabled", whose shadow lines
  // the recorder has locked, and "expired", whose line "usermod -e 1" has
  // given an expiry day long past, and "aged", whose password expired and
  // whose inactive period has passed.
  vigiltest::Accounts web = cgitest::ApplianceAccounts();
  web.push_back({"stranger", "str pw"});
  web.push_back({"locked", "lk pw"});
  web.push_back({"disabled", "ds pw"});
  web.push_back({"expired", "ex pw"});
  web.push_back({"aged", "ag pw"});
  server.reset(new vigiltest::CCgiServer(root, VIGIL_BINARY, web, GetParam()));
  ASSERT_TRUE(server->Ok()) << server->Log();
  vigiltest::Accounts appliance = cgitest::ApplianceAccounts();
  appliance.push_back({"locked", "lk pw"});
  appliance.push_back({"expired", "ex pw"});
  appliance.push_back({"aged", "ag pw"});
  std::string shadow = vigiltest::WriteShadow(root, appliance);
  shadow.replace(shadow.find("locked:") + 7, 0, "!");
  shadow.replace(shadow.find(":::\n", shadow.find("expired:")), 4, "::1:\n");
  shadow += "disabled:*:19000:0:99999:7:::\n";
  vigiltest::WriteFile(root.Path("/etc/shadow"), shadow);
  ASSERT_TRUE(vigiltest::SetShadowAging(root, "aged", "1:0:1:7:0::"));
  struct Who {
    const char* user;
    const char* password;
  } const none{"", ""}, admin{"admin", kAdminPassword}, viewer{"viewer", kViewerPassword},
      stranger{"stranger", "str pw"}, wrong{"admin", "not it"}, locked{"locked", "lk pw"},
      disabled{"disabled", "ds pw"}, expired{"expired", "ex pw"}, aged{"aged", "ag pw"};
  struct Case {
    const char* query;
    Who who;
    int status;
    const char* page;
  } cases[] = {
      {"cmd=testcgi", none, 401, ""},  // the web server's own refusal
      {"cmd=testcgi", wrong, 401, ""},
      {"cmd=testcgi", admin, 200, kTestCgi},
      {"cmd=testcgi", viewer, 200, kTestCgi},
      {"cmd=testcgi", stranger, 401, kTimeout},
      {"cmd=ptzsetting", admin, 200, "400 Bad Request"},
      {"cmd=ptzsetting", viewer, 401, kTimeout},
      {"cmd=status_update", viewer, 401, kTimeout},
      {"cmd=lens_setting", viewer, 200, "Get IPCam Lens Settings failed(1)"},
      {"cmd=nothing", viewer, 200, kWrongAction},
      {"cmd=nothing", stranger, 401, kTimeout},
      {"cmd=pos_query_setting", viewer, 200, "Get POS Settings failed(1)"},
      // A read that makes the recorder ask a camera with its stored account.
      {"cmd=videoparam", viewer, 401, kTimeout},
      {"cmd=videoparam", admin, 200, "<VideoParam>Empty</VideoParam>"},
      {"cmd=testcgi", locked, 401, kTimeout},
      {"cmd=testcgi", disabled, 401, kTimeout},
      {"cmd=lens_setting", locked, 401, kTimeout},
      {"cmd=testcgi", expired, 401, kTimeout},
      {"cmd=lens_setting", expired, 401, kTimeout},
      {"cmd=testcgi", aged, 401, kTimeout},
      {"cmd=lens_setting", aged, 401, kTimeout},
  };
  for (const Case& c : cases) {
    HttpReply r = server->Get(c.query, c.who.user, c.who.password);
    EXPECT_EQ(c.status, r.status) << c.query << " " << c.who.user;
    EXPECT_NE(std::string::npos, r.body.find(c.page)) << c.query << " " << c.who.user << "\n" << r.body;
  }

  // The POS transfers: the web server asks nothing, the body's Authorization decides.
  struct PosCase {
    std::string query;
    std::string body;
    int status;
    const char* page = nullptr;  // null: the refusal (401)
  } posCases[] = {
      {"cmd=pos_download_setting", "Authorization=" + Base64(std::string("admin:") + kAdminPassword), 200,
       "Can't open <em>Pos_Files</em>"},
      {"cmd=pos_commit_setting", "TransactionID=1&Authorization=" + Base64(std::string("admin:") + kAdminPassword), 200,
       "Commit All Files In Pos Folder Done!!"},
      {"cmd=pos_upload_setting", "Authorization=" + Base64("viewer:" + std::string(kViewerPassword)), 401},
      {"cmd=pos_download_setting", "Authorization=" + Base64("admin:not it"), 401},
      {"cmd=pos_download_setting", "Authorization=" + Base64("admin:"), 401},
      {"cmd=pos_download_setting", "Authorization=" + Base64("admin"), 401},
      {"cmd=pos_download_setting", "Authorization=" + Base64(":x"), 401},
      {"cmd=pos_download_setting", "Authorization=YWRt!W46cHc%2BPj4=", 401},  // not Base64
      {"cmd=pos_download_setting", "Authorization=", 401},
      {"cmd=pos_download_setting", "TransactionID=1", 401},
      {"cmd=pos_download_setting", "", 200, kNoAction},  // no body: no parameters, not even "cmd"
  };
  for (const PosCase& c : posCases) {
    HttpReply r = server->Post(c.query, c.body);
    EXPECT_EQ(c.status, r.status) << c.query << " " << c.body;
    const char* page = c.page ? c.page : kTimeout;
    EXPECT_NE(std::string::npos, r.body.find(page)) << c.body << "\n" << r.body;
    if (!c.body.empty()) {
      EXPECT_EQ(std::string::npos, server->Log().find(c.body)) << "logged: " << c.body;
    }
  }
  HttpReply get = server->Get("cmd=pos_download_setting");
  EXPECT_EQ(401, get.status);
  // Only the body counts: the same text in the query string is refused.
  std::string out =
      RunCgi(VIGIL_BINARY,
             {"REQUEST_METHOD=POST", "GATEWAY_INTERFACE=CGI/1.1", "CONTENT_LENGTH=3",
              "QUERY_STRING=cmd=pos_download_setting&Authorization=" + Base64(std::string("admin:") + kAdminPassword)},
             "x=1");
  EXPECT_EQ(0u, out.find("Status: 401\r\n")) << out;
}

// The POS transfers pass the web server's login: a wrong password costs
// the caller a delay, is logged with its address, and each further one from
// that address costs more; the right one is still answered.
TEST_F(CgiFrontEndTest, WrongPosPasswordsAreSlowedAndLogged) {
  setenv("VIGIL_TEST_AUTH_DELAY_DIVISOR", "10", 1);  // 200 ms, doubling
  StartServer();
  auto timed = [&](const std::string& password, int* status) {
    const auto start = std::chrono::steady_clock::now();
    HttpReply r = server->Post("cmd=pos_download_setting", "Authorization=" + Base64("admin:" + password));
    *status = r.status;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  int status = 0;
  std::vector<long long> took;
  for (int i = 0; i < 5; ++i) {
    took.push_back(timed("guess" + std::to_string(i), &status));
    EXPECT_EQ(401, status) << i;
  }
  EXPECT_GE(took[0], 180);
  EXPECT_GE(took[2], 700);
  EXPECT_GE(took[4], 2800);
  EXPECT_NE(std::string::npos, server->Log().find("POS transfer: wrong credentials from 127.0.0.1")) << server->Log();
  timed(kAdminPassword, &status);
  EXPECT_EQ(200, status);
  // The right one ends the run of failures: the next wrong one costs the
  // first delay again (200 ms; one more of the run would cost 6.4 s), told
  // from the third's (800 ms) beside the same cost of the request itself.
  EXPECT_LT(timed("again", &status), took[2]);
  EXPECT_EQ(401, status);
}

// Guesses spread over 200 loopback addresses, the right password among
// them (the 150th), are checked no faster than guesses from one address:
// the account's own count spaces its checks, whatever address asks.
TEST_F(CgiFrontEndTest, PosGuessesFromManyAddressesBuyNoMoreChecks) {
  setenv("VIGIL_TEST_AUTH_DELAY_DIVISOR", "10", 1);  // 200 ms doubling to 3.2 s; a turn waits 6 s at most
  StartServer();
  const std::string url =
      "http://127.0.0.1:" + std::to_string(server->Port()) + "/cgi-bin/cgi_main?cmd=pos_download_setting";
  const std::string list = root.Path("/tmp/guesses.txt"), out = root.Path("/tmp/answers.txt");
  std::string lines;
  for (int i = 1; i <= 200; ++i)
    lines += "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200) + " " +
             Base64(i == 150 ? std::string("admin:") + kAdminPassword : "admin:guess" + std::to_string(i)) + "\n";
  ASSERT_TRUE(vigiltest::WriteFile(list, lines));
  const auto start = std::chrono::steady_clock::now();
  vigiltest::RunCommand(
      "xargs -P 200 -L 1 sh -c 'curl -s -o /dev/null -w \"%{http_code} %{time_total}\\n\" "
      "--max-time 60 --interface \"$0\" --data-binary \"Authorization=$1\" " +
      url + "' < '" + list + "' > '" + out + "'");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string answers = vigiltest::ReadFile(out), log = server->Log();
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const size_t granted = count(answers, "200 "), checked = count(log, "wrong credentials from") + granted,
               unchecked = count(log, "refused unchecked from");
  EXPECT_EQ(200u, count(answers, "401 ") + granted) << answers;
  EXPECT_EQ(200u, checked + unchecked) << log;
  // One address in the same time: its k-th answer comes after 0.2 * (2^k - 1)
  // s for k up to 5, then every 3.2 s.
  size_t oneAddress = 0;
  for (double at = 0.2, step = 0.4; at <= seconds; at += step, step = step < 3.2 ? step * 2 : 3.2) ++oneAddress;
  // Where the right password's turn came while it was checked (a busy
  // machine lets it), its grant ends the run and the delays start over: the
  // checks before it and after it each keep one address's pace.
  EXPECT_LE(checked, granted ? 2 * oneAddress : oneAddress) << seconds << " s, " << granted << " granted";
  printf("200 addresses in %.1f s: %zu checked (%zu granted), %zu refused unchecked; one address: %zu\n", seconds,
         checked, granted, unchecked, oneAddress);
}

// A bounded soak of the same (minutes): VIGIL_POS_SOAK=1 asks for it. 1,000
// wrong guesses, 50 at a time, at a tenth of the delays; then the right one.
TEST_F(CgiFrontEndTest, PosGuessSoak) {
  if (getenv("VIGIL_POS_SOAK") == nullptr) GTEST_SKIP() << "set VIGIL_POS_SOAK=1 for the soak";
  setenv("VIGIL_TEST_AUTH_DELAY_DIVISOR", "10", 1);
  StartServer();
  const std::string url =
      "http://127.0.0.1:" + std::to_string(server->Port()) + "/cgi-bin/cgi_main?cmd=pos_download_setting";
  const std::string out = root.Path("/tmp/soak.txt");
  const auto start = std::chrono::steady_clock::now();
  vigiltest::RunCommand(
      "seq 1000 | xargs -P 50 -I{} curl -s -o /dev/null -w '%{http_code}\\n' --max-time 60 "
      "--data-binary 'Authorization=" +
      Base64("admin:guess") + "' '" + url + "' > '" + out + "'");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string codes = vigiltest::ReadFile(out);
  const std::string log = server->Log();
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const size_t refused = count(codes, "401"), checked = count(log, "wrong credentials from 127.0.0.1"),
               unchecked = count(log, "refused unchecked from 127.0.0.1");
  EXPECT_EQ(1000u, refused);
  EXPECT_EQ(0u, count(codes, "200"));
  const auto right = std::chrono::steady_clock::now();
  HttpReply r =
      server->Post("cmd=pos_download_setting", "Authorization=" + Base64(std::string("admin:") + kAdminPassword));
  const double rightSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - right).count();
  EXPECT_EQ(200, r.status);
  printf(
      "soak: 1000 guesses in %.1f s: %zu refused, %zu checked, %zu refused unchecked; "
      "the right one %d after %.1f s\n",
      seconds, refused, checked, unchecked, r.status, rightSeconds);
}

INSTANTIATE_TEST_SUITE_P(WebServers, CgiAccessTest,
                         ::testing::Values(vigiltest::CCgiServer::kLighttpd, vigiltest::CCgiServer::kApache));

TEST_F(CgiFrontEndTest, ApacheArgumentFormNeedsAUser) {
  if (!vigiltest::HaveTool("apache2")) GTEST_SKIP() << "apache2 missing";
  StartServer(vigiltest::CCgiServer::kApache);
  // Apache hands a query without '=' to the program as its argument; the
  // program checks the user Apache admitted for it.
  HttpReply r = server->Get("status");
  EXPECT_EQ(401, r.status) << r.headers << r.body << server->Log();
  r = server->Get("ptzsetting", "viewer", kViewerPassword);
  EXPECT_EQ(401, r.status) << r.headers << r.body << server->Log();
  EXPECT_NE(std::string::npos, r.body.find(kTimeout));
  r = server->Get("testcgi", "admin", kAdminPassword);
  EXPECT_EQ(200, r.status) << r.headers << r.body << server->Log();
  EXPECT_EQ(kTestCgi, r.body);
  r = server->Get("cmd=testcgi");
  EXPECT_EQ(401, r.status);
}

TEST_F(CgiFrontEndTest, DirectRuns) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  const std::vector<std::string> admin = {"REQUEST_METHOD=POST", "REMOTE_USER=admin"};
  struct Case {
    const char* length;
    std::string input;
    std::string out;
    std::string unread;
  } cases[] = {
      {"11", "cmd=testcgiREST", HeaderLines("text/plain") + kTestCgi, "REST"},
      {"40", "cmd=testcgi\nREST", HeaderLines("text/plain") + kTestCgi, "REST"},  // one line only
      {"7", "cmd=testcgi", ErrorPage(kWrongAction), "tcgi"},                      // "tes"
      {"-1", "cmd=testcgi", ErrorPage(kNoAction), "cmd=testcgi"},
      {"x", "cmd=testcgi", ErrorPage(kNoAction), "cmd=testcgi"},
      {"4194305", "cmd=testcgi", ErrorPage(kNoAction), "cmd=testcgi"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = admin;
    env.push_back(std::string("CONTENT_LENGTH=") + c.length);
    std::string unread;
    EXPECT_EQ(c.out, RunCgi(VIGIL_BINARY, env, c.input, {}, &unread)) << c.length;
    EXPECT_EQ(c.unread, unread) << c.length;
  }
  std::string unread;
  EXPECT_EQ(ErrorPage(kNoAction),
            RunCgi(VIGIL_BINARY, {"REQUEST_METHOD=POST", "REMOTE_USER=admin"}, "cmd=testcgi", {}, &unread));
  EXPECT_EQ("cmd=testcgi", unread);

  // The command line: from a shell it runs as the administrator.
  EXPECT_EQ(HeaderLines("text/plain") + kTestCgi, RunCgi(VIGIL_BINARY, {}, "", {"testcgi"}));
  EXPECT_EQ(HeaderLines("text/plain") + "400 Bad Request\n", RunCgi(VIGIL_BINARY, {}, "", {"ptzsetting"}));
  EXPECT_EQ(0u, RunCgi(VIGIL_BINARY, {"GATEWAY_INTERFACE=CGI/1.1"}, "", {"ptzsetting"}).find("Status: 401\r\n"));
  EXPECT_EQ(HeaderLines("text/plain") + kTestCgi, RunCgi(VIGIL_BINARY, {}, "", {"testcgi", "cmd=nothing"}));
}

// A body handed over as a file, as lighttpd does with a large one: read in
// blocks, the file left just past the first line as a pipe would be.
TEST_F(CgiFrontEndTest, ABodyInAFileIsReadToItsFirstLineOnly) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  const std::string path = root.Path("/tmp/body");
  std::string big = "cmd=testcgi&pad=" + std::string(300000, 'a');
  struct Case {
    std::string body;
    off_t left;  // the file position the program leaves
  } cases[] = {{"cmd=testcgi\nREST", 12},
               {big + "\nREST", static_cast<off_t>(big.size() + 1)},
               {big, static_cast<off_t>(big.size())}};
  for (const Case& c : cases) {
    ASSERT_TRUE(vigiltest::WriteFile(path, c.body));
    const int fd = open(path.c_str(), O_RDONLY);  // inherited: the program shares its position
    ASSERT_GE(fd, 0);
    const std::vector<std::string> env = {"REQUEST_METHOD=POST", "REMOTE_USER=admin",
                                          "CONTENT_LENGTH=" + std::to_string(c.body.size())};
    const std::string fromFile = "exec -a cgi_main \"$0\" <&" + std::to_string(fd);
    EXPECT_EQ(HeaderLines("text/plain") + kTestCgi,
              RunCgi(VIGIL_BINARY, env, "", {}, nullptr, {"bash", "-c", fromFile}))
        << c.body.size();
    EXPECT_EQ(c.left, lseek(fd, 0, SEEK_CUR)) << c.body.size();
    close(fd);
  }
}

}  // namespace
