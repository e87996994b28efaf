// "status" and "status_update": the figures from the daemon's queue (the
// daemon helper, once the real daemon) and from its status file.
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "cgi/CgiTestEnv.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/FakeDaemon.h"

using vigiltest::CFakeDaemon;
using vigiltest::HttpReply;
using vigiltest::StatusReply;
using vigiltest::WriteFile;

namespace {

// Every <tag>text</tag> of a reply, in order.
std::vector<std::string> Values(const std::string& xml, const std::string& tag) {
  std::vector<std::string> values;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  for (size_t pos = 0; (pos = xml.find(open, pos)) != std::string::npos;) {
    pos += open.size();
    values.push_back(xml.substr(pos, xml.find(close, pos) - pos));
  }
  return values;
}

std::vector<std::string> Repeat(const std::string& v, size_t n) { return std::vector<std::string>(n, v); }

class CgiStatusTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    WriteFile(root.Path("/etc/nvr/camera.ini"), "[Camera01]\nCameraName=<script>x</script>\nHostIP=10.0.0.1&2\n");
    // A daemon that does not answer is given up quickly here.
    WriteFile(root.Path("/etc/nvr/daemon.ini"), "[CommandQueue]\nReplyWaitMs=400\n");
  }
  std::string Status(const std::string& query, const std::string& user = "admin") {
    return vigiltest::RunCgi(VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=" + query,
                                            "REMOTE_USER=" + user, "VIGIL_TEST_STATUS_POLL_MS=100"});
  }
  std::string StatusDirect(const std::string& query) {
    vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
    return Status(query);
  }
  // The status file, modified age seconds ago (negative: in the future), and
  // the reply read within the same second, so the age is exact. Each try
  // starts as a second begins: a loaded machine may take most of it.
  std::string WithStatusFile(const std::string& text, long age, const std::string& query) {
    const std::string path = root.Path("/var/zylo/vornstatus");
    WriteFile(path, text);
    for (int attempt = 0;; ++attempt) {
      const time_t before = time(nullptr);
      while (time(nullptr) == before) usleep(2000);
      const time_t now = time(nullptr);
      timeval times[2] = {{now - age, 0}, {now - age, 0}};
      utimes(path.c_str(), times);
      std::string out = Status(query);
      if (time(nullptr) == now || attempt == 9) return out;
    }
  }
};

const char* const kFileNine =
    "12.50 1024 512\n2 12 25.00 2000.50\n1 11 0.00 0.00\n0 13 0.00 0.00\n2 14 5.00 100.00\n0 10 0.00 0.00\n"
    "0 10 0.00 0.00\n0 10 0.00 0.00\n0 10 0.00 0.00\n";  // one line short
const std::string kFile = std::string(kFileNine) + "2 0 1.00 1.25\n";

TEST_F(CgiStatusTest, FromTheStatusFile) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  const std::vector<std::string> fresh = {"Connected",  "Connecting", "Disconnect", "Connected", "Disconnect",
                                          "Disconnect", "Disconnect", "Disconnect", "Connected"};
  struct Case {
    std::string text;  // "-": no file
    long age;
    std::string status;
    bool read;
  } cases[] = {
      {kFile, 61, "wu: 61", false}, {kFile, 60, "normal", true},     {kFile, -100, "normal", true},
      {kFile, 0, "normal", true},   {kFileNine, 0, "normal", false}, {"-", 0, "error: 2", false},
  };
  for (const Case& c : cases) {
    std::string out;
    if (c.text == "-") {
      unlink(root.Path("/var/zylo/vornstatus").c_str());
      out = Status("cmd=status&mode=1&xml=1");
    } else {
      out = WithStatusFile(c.text, c.age, "cmd=status&mode=1&xml=1");
    }
    const std::string what = c.status + " age " + std::to_string(c.age);
    EXPECT_EQ(std::vector<std::string>{c.status}, Values(out, "Status")) << what << out;
    EXPECT_EQ(std::vector<std::string>{"9"}, Values(out, "TotalChannels")) << what;
    std::vector<std::string> conn = Values(out, "ConnStatus"), rec = Values(out, "RecordStatus"),
                             fps = Values(out, "Framerate"), bit = Values(out, "Bitrate");
    ASSERT_EQ(10u, conn.size()) << what;
    EXPECT_EQ(std::vector<std::string>{"9"}, std::vector<std::string>{Values(out, "ChannelIndex")[9]});
    if (c.read) {
      EXPECT_EQ(fresh, std::vector<std::string>(conn.begin(), conn.end() - 1)) << what;
      EXPECT_EQ((std::vector<std::string>{"12", "11", "13", "14", "10", "10", "10", "10", "0", ""}), rec) << what;
      EXPECT_EQ("25.0", fps[0]);
      EXPECT_EQ("2000.5", bit[0]);
      EXPECT_EQ("2101.8", bit[9]);  // the sum: 2000.50 + 100.00 + 1.25
    } else {
      EXPECT_EQ(Repeat("Disconnect", 9), std::vector<std::string>(conn.begin(), conn.end() - 1)) << what;
      EXPECT_EQ(Repeat("0", 9), std::vector<std::string>(rec.begin(), rec.end() - 1)) << what;
      EXPECT_EQ("0.0", bit[9]) << what;
    }
    EXPECT_EQ("", conn[9]);
    EXPECT_EQ(std::string::npos, out.find("<DiskInfo>")) << what;  // never from the file
  }
  // A state outside 0-2 shows as disconnected; any code but 0 records.
  const std::string odd = "0 0 0\n7 10 0 0\n" + std::string(kFileNine).substr(15);
  EXPECT_EQ("Disconnect", Values(WithStatusFile(odd, 0, "cmd=status&mode=1&xml=1"), "ConnStatus")[0]);
  std::string out = WithStatusFile(odd, 0, "cmd=status&mode=1");
  EXPECT_NE(std::string::npos, out.find("<font color=\"#DD0000\">Disconnect</font>")) << out;
  EXPECT_EQ(std::string::npos, out.find("<font color=\"#DD0000\">Stopped</font>")) << out;
  EXPECT_NE(std::string::npos, out.find("Stop All Record")) << out;
  // Names and addresses as text, not markup.
  EXPECT_NE(std::string::npos, out.find("<td>&lt;script&gt;x&lt;/script&gt;</td><td>10.0.0.1&amp;2</td>")) << out;
  EXPECT_EQ(std::string::npos, out.find("<script>x")) << out;
}

TEST_F(CgiStatusTest, FromTheDaemonHelper) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  daemon.Answer("STATUS", {StatusReply({24 | 2, 8 | 1, 56, 4}, {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f},
                                       {10, 20, 30, 40, 50, 60, 70, 80, 90.25f})});
  // Another process's reply waits in the queue: it stays there for its owner.
  const std::string other(16, '\x07');
  ASSERT_TRUE(daemon.PutReply(other));

  std::string out = Status("cmd=status&xml=1");
  EXPECT_EQ(std::vector<std::string>{"IPC normal"}, Values(out, "Status")) << out;
  EXPECT_EQ((std::vector<std::string>{"12", "10", "10", "10", "10", "10", "10", "10", "10", ""}),
            Values(out, "RecordStatus"));
  const std::vector<std::string> conn = Values(out, "ConnStatus");
  ASSERT_EQ(10u, conn.size());
  EXPECT_EQ((std::vector<std::string>{"Connected", "Connecting", "Disconnect", "Disconnect"}),
            std::vector<std::string>(conn.begin(), conn.begin() + 4));
  EXPECT_EQ((std::vector<std::string>{"1.5", "2.5", "3.5", "4.5", "5.5", "6.5", "7.5", "8.5", "9.5", ""}),
            Values(out, "Framerate"));
  EXPECT_EQ((std::vector<std::string>{"10.0", "20.0", "30.0", "40.0", "50.0", "60.0", "70.0", "80.0", "90.2", "450.2"}),
            Values(out, "Bitrate"));
  EXPECT_EQ(1u, Values(out, "DiskTotal").size()) << out;  // the test root's volume is a mounted disk
  EXPECT_EQ((std::vector<CFakeDaemon::Command>{{256, "STATUS"}}), daemon.Commands());
  EXPECT_EQ(std::vector<std::string>{other}, daemon.TakeReplies());

  // The HTML page: bit 2 alone says recording.
  out = Status("cmd=status");
  EXPECT_NE(std::string::npos, out.find("<td>4</td><td></td><td></td><td><font color=\"#DD0000\">Disconnect</font> "
                                        "<input type=\"button\" class=\"button\" value=\"Connect\" "
                                        "onclick=\"javascript:form1.ChannelIndex.value='3'; "
                                        "form1.Command.value='RECONN'; form1.submit();\"></td><td><font "
                                        "color=\"#0000DD\">Recording</font></td>"))
      << out;
  EXPECT_NE(std::string::npos, out.find("Start All Record"));

  // An unmounted volume: no disk figures.
  root.SetVolume("/mnt/HD/HD_a2/VIDEODATA", "");
  out = Status("cmd=status&xml=1");
  EXPECT_TRUE(Values(out, "DiskTotal").empty()) << out;
  EXPECT_EQ("12", Values(out, "RecordStatus")[0]);
}

TEST_F(CgiStatusTest, NoAnswerCountsAsNoDaemon) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  const std::vector<std::string> none = {"10", "10", "10", "10", "10", "10", "10", "10", "10", ""};
  {
    std::string out = Status("cmd=status&xml=1");  // no queue at all
    EXPECT_EQ(std::vector<std::string>{"IPC normal"}, Values(out, "Status"));
    EXPECT_EQ(none, Values(out, "RecordStatus"));
  }
  CFakeDaemon daemon;  // never answers; a reply of another size waits in the queue
  const std::string other(16, '\x01');
  ASSERT_TRUE(daemon.PutReply(other));
  const auto start = std::chrono::steady_clock::now();
  std::string out = Status("cmd=status&xml=1");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(none, Values(out, "RecordStatus")) << out;
  const std::vector<std::string> conn = Values(out, "ConnStatus");
  ASSERT_EQ(10u, conn.size());
  EXPECT_EQ(Repeat("Disconnect", 9), std::vector<std::string>(conn.begin(), conn.begin() + 9));
  EXPECT_GE(ms, 400);
  EXPECT_LT(ms, 10000);
  EXPECT_EQ(std::vector<std::string>{other}, daemon.TakeReplies());
}

TEST_F(CgiStatusTest, UpdateSendsOnlyChannelCommands) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  // Written again before each request: on a loaded machine the cases may
  // outlast the file's 60 s of freshness.
  const std::string statusFile = root.Path("/var/zylo/vornstatus");
  const std::string connected = StatusReply({2}), disconnected = StatusReply({0});
  typedef std::vector<CFakeDaemon::Command> Log;
  struct Case {
    std::string query;
    std::vector<std::string> statusReplies;
    Log sent;
  } cases[] = {
      {"ChannelIndex=2&Command=DISCONN",
       {connected, connected, disconnected},
       {{3, "DISCONN"}, {3, "STATUS"}, {3, "STATUS"}, {3, "STATUS"}}},
      {"ChannelIndex=2&Command=DISCONN",
       {connected},
       {{3, "DISCONN"}, {3, "STATUS"}, {3, "STATUS"}, {3, "STATUS"}, {3, "STATUS"}, {3, "STATUS"}}},
      {"ChannelIndex=0&Command=RECONN",
       {disconnected, StatusReply({1})},
       {{1, "RECONN"}, {1, "STATUS"}, {1, "STATUS"}}},
      {"ChannelIndex=8&Command=RECONN", {StatusReply({2})}, {{9, "RECONN"}, {9, "STATUS"}}},
      {"ChannelIndex=255&Command=STARTREC", {}, {{256, "STARTREC"}}},
      {"ChannelIndex=255&Command=STOPREC", {}, {{256, "STOPREC"}}},
      {"ChannelIndex=4&Command=STOPREC", {}, {{5, "STOPREC"}}},
      {"Command=STARTREC", {}, {{1, "STARTREC"}}},  // no channel counts as 0
      {"ChannelIndex=0&Command=RESTART", {}, {}},
      {"ChannelIndex=0&Command=ARCHIVE", {}, {}},
      {"ChannelIndex=0&Command=USERLOGIN1", {}, {}},
      {"ChannelIndex=0&Command=EVTACT", {}, {}},
      {"ChannelIndex=0&Command=STATUS", {}, {}},
      {"ChannelIndex=0&Command=DISCONNXXXXXXXXXXXX", {}, {}},
      {"ChannelIndex=-1&Command=DISCONN", {}, {}},
      {"ChannelIndex=9&Command=DISCONN", {}, {}},
      {"ChannelIndex=300&Command=DISCONN", {}, {}},
      {"ChannelIndex=255&Command=DISCONN", {}, {}},
      {"ChannelIndex=0", {}, {}},
  };
  for (const Case& c : cases) {
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    if (!c.statusReplies.empty()) daemon.Answer("STATUS", c.statusReplies);
    WriteFile(statusFile, kFile);
    std::string out = Status("cmd=status_update&mode=1&xml=1&" + c.query);
    // The daemon's thread takes the last command after the reply came.
    daemon.WaitCommands(c.sent.size(), 5000);
    EXPECT_EQ(c.sent, daemon.Commands()) << c.query;
    // Then it answers as "status" does.
    EXPECT_EQ(std::vector<std::string>{"normal"}, Values(out, "Status")) << c.query << out;
  }

  // No queue: five attempts with their pauses, then the status answer.
  WriteFile(statusFile, kFile);
  const auto start = std::chrono::steady_clock::now();
  std::string out = Status("cmd=status_update&mode=1&xml=1&ChannelIndex=1&Command=DISCONN");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 400);
  EXPECT_EQ(std::vector<std::string>{"normal"}, Values(out, "Status"));
  // Steering a channel is the administrator's.
  EXPECT_EQ(0u, Status("cmd=status_update&ChannelIndex=1&Command=DISCONN", "viewer").find("Status: 401\r\n"));
}

TEST_F(CgiStatusTest, ThroughTheWebServer) {
  CFakeDaemon daemon;
  daemon.Answer("STATUS", {StatusReply({2})});
  StartServer();
  HttpReply r = AsAdmin("cmd=status&xml=1");
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("application/xml; charset=\"UTF-8\"", r.Header("Content-Type"));
  EXPECT_EQ("Connected", Values(r.body, "ConnStatus")[0]);
  const std::string file = root.Path("/tmp/status.xml");
  WriteFile(file, r.body);
  EXPECT_EQ(0, vigiltest::RunCommand("xmllint --noout '" + file + "' 2>&1"));
  r = server->Post("", "cmd=status_update&ChannelIndex=255&Command=STARTREC&xml=1", "admin", cgitest::kAdminPassword);
  EXPECT_EQ(200, r.status);
  EXPECT_EQ((std::vector<CFakeDaemon::Command>{{256, "STATUS"}, {256, "STARTREC"}, {256, "STATUS"}}),
            daemon.Commands());
}

// Once against the real daemon: the queue and the status file agree.
TEST_F(CgiStatusTest, RealDaemonModesAgree) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=Always\nCamera3=1\n");
  coretest::CDaemonProcess daemon(root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  std::vector<std::string> fromQueue, fromFile;
  for (int i = 0; i < 100; ++i) {
    fromQueue = Values(Status("cmd=status&mode=0&xml=1"), "RecordStatus");
    fromFile = Values(Status("cmd=status&mode=1&xml=1"), "RecordStatus");
    if (fromQueue.size() == 10 && fromQueue == fromFile && fromQueue[2] == "12") break;
    coretest::SleepFor(100);
  }
  EXPECT_EQ((std::vector<std::string>{"10", "10", "12", "10", "10", "10", "10", "10", "10", ""}), fromQueue);
  EXPECT_EQ(fromQueue, fromFile);
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit());
}

}  // namespace
