// "event" and "event_update" through lighttpd and curl: the event-rules
// page's script literal (byte for byte, and as node reads it), and the
// page's new rules stored in the file's own numbering.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "cgi/CgiRecordingEnv.h"
#include "support/CgiServer.h"
#include "support/CpuClock.h"
#include "support/FakeDaemon.h"
#include "support/FarCount.h"

using cgitest::FormEncode;
using cgitest::Hex;
using cgitest::NodeEval;
using vigiltest::CFakeDaemon;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

typedef std::vector<CFakeDaemon::Command> Commands;

std::string Data(const std::string& name) { return ReadFile(std::string(VIGIL_TEST_DATA_DIR) + "/" + name); }

const std::string kEventRedirect =
    "<html>\n<head>\n    <meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n"
    "<body onLoad=\"javescript:document.location.href='/web/nvr/ipcam_event.html'\"></html>\n";

class CgiEventTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    for (const char* name : {"camera", "eventaction", "email", "iobox"})
      WriteFile(Settings(std::string(name) + ".ini"), Data(std::string("event_") + name + ".ini"));
    StartServer();
  }
  std::string Settings(const std::string& name) const { return root.Path("/etc/nvr/" + name); }
  std::string Event() {
    HttpReply r = AsAdmin("cmd=event");
    EXPECT_EQ(200, r.status);
    return r.body;
  }
  HttpReply Update(const std::string& body) {
    return server->Post("", "cmd=event_update&" + body, "admin", cgitest::kAdminPassword);
  }
  // A key of "eventaction.ini", "-" when missing.
  std::string Key(const std::string& section, const std::string& key) {
    CIniFile ini(Settings("eventaction.ini").c_str(), INI_MODE_RO);
    for (const CIniFile::Record& r : ini.GetSection(section))
      if (r.Key == key && r.Commented == ' ') return r.Value;
    return "-";
  }
};

TEST_F(CgiEventTest, QueryMatchesTheGoldenReply) {
  HttpReply r = AsAdmin("cmd=event");
  EXPECT_EQ("text/plain; charset=\"UTF-8\"", r.Header("Content-Type"));
  EXPECT_EQ(Data("event_golden.txt"), r.body);
  // Left out, each with a line in the assertion log: the camera rule of an
  // unknown type, the system rule of one, the action of one.
  const std::string log = ReadFile(QvAssertLogPath());
  for (const char* what : {"Camera02Event01: unknown type 77", "SystemEvent05: unknown type 999",
                           "Camera01Event00: action 2 of unknown type 9"})
    EXPECT_NE(std::string::npos, log.find(what)) << what << "\n" << log;
}

TEST_F(CgiEventTest, NodeReadsTheQuery) {
  const std::string reply = Event();
  struct Case {
    const char* expr;
    const char* value;
  } cases[] = {
      {"v.length + ' ' + v[0]", "7 9"},
      {"JSON.stringify(v[1][0])", "[true,true,true,false,false,false,false,false,false]"},
      {"JSON.stringify([v[1][1][0][0], v[1][1][0][2], v[1][1][1][0]])", "[[true,true],[],[true,true]]"},
      // A camera without inputs: one "false" among the enables, no names.
      {"JSON.stringify([v[1][1][2][0][2], Object.keys(v[1][1][2][2])])", "[[false],[\"0\",\"1\"]]"},
      // Enables, then names: the hidden pin counts as on and has no name.
      {"JSON.stringify([v[1][1][2][0][0], v[1][1][2][2][0]])",
       "[[true,true],{\"0\":{\"name\":\"Tür 'A'\",\"namefull\":\"Tür 'A'\"}}]"},
      {"JSON.stringify(v[1][1][2][1][0])", "[true,false]"},
      {"v[2][0].CameraFullName", "Hof 'Ost' \\ Tor"},
      // Two motion rules: the second member wins in the object.
      {"v[2][0].motion.enable", "false"},
      // The only input rule is on pin 1: the first of the sorted list is
      // not pin 0's, and there is no second.
      {"JSON.stringify(v[2][0].io)", "[{},{}]"},
      {"JSON.stringify(v[2][0].motion)",
       "{\"enable\":false,\"always\":true,\"manual\":true,\"activeTime\":"
       "{\"startHour\":0,\"startMinute\":0,\"endHour\":0,\"endMinute\":0}}"},
      {"JSON.stringify(v[6][0].event[2])",
       "{\"enable\":true,\"always\":true,\"manual\":true,\"iotype\":0,"
       "\"activeTime\":{\"startHour\":0,\"startMinute\":0,\"endHour\":0,\"endMinute\":0}}"},
      {"JSON.stringify(v[2][1].connlost.action)", "[{\"action\":5,\"option\":[1,2]},{\"action\":3}]"},
      {"Object.keys(v[3]).join()", "disk,report,badftpaccess,unfinishedbackup,poweron"},
      {"JSON.stringify(v[3].report.execTime)", "{\"execHour\":23,\"execMinute\":45}"},
      {"JSON.stringify(v[3].unfinishedbackup.action)", "[{\"action\":2,\"option\":[1,2]}]"},
      {"v[4].map(c => c.name + '=' + c.email).join()", "Ann=ann@example.test,Bo=bo'1@example.test,Bo=bo2@example.test"},
      {"JSON.stringify(v[5].map(b => [b.devno, b.devtype, b.devinnum, b.devoutnum]))",
       "[[51000,\"c28\",4,4],[0,\"c26\",16,0]]"},
      {"JSON.stringify(v[6].map(b => [b.devno, Object.keys(b.event)]))", "[[51000,[\"0\",\"2\"]]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, NodeEval(root, reply, c.expr)) << c.expr;
}

// Names come back to the page unchanged, whatever they hold and however
// long they are.
TEST_F(CgiEventTest, NamesSurviveTheLiteral) {
  const std::string names[] = {"O'Neil \\ 'x'",
                               "a\xE2\x80\xA8"
                               "b\xE2\x80\xA9"
                               "c",
                               "\\'", std::string(5000, '\''), std::string(30000, 'n')};
  for (const std::string& name : names) {
    WriteFile(Settings("camera.ini"), "[Camera01]\nCameraName=" + name +
                                          "\nModelName=TC-170\nManufacturer=15\n"
                                          "Input00Name=" +
                                          name + "\nInput01Name=" + name + "\nOutput00Name=" + name + "\n");
    WriteFile(Settings("email.ini"), "[Contactors]\nCount=1\nName0=" + name + "\nEmail0=" + name + "\n");
    WriteFile(Settings("iobox.ini"),
              "[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceType=c28\nDeviceID=51000\n"
              "DeviceName=" +
                  name + "\nInput03Name=" + name + "\n");
    const std::string reply = Event();
    EXPECT_EQ(Hex(name) + " " + Hex(name) + " " + Hex(name) + " " + Hex(name) + " " + Hex(name) + " " + Hex(name),
              NodeEval(root, reply,
                       "[v[2][0].CameraFullName, v[1][1][2][2][0][1].namefull, v[1][1][2][3][0][0].namefull, "
                       "v[4][0].name, v[5][0].devnamefull, v[5][0].in_names[3].namefull].map(hex).join(' ')"))
        << name.substr(0, 40);
  }
}

TEST_F(CgiEventTest, HugeCountsWithoutSectionsStillEvaluate) {
  WriteFile(Settings("eventaction.ini"),
            "[Camera01]\nEventCount=100000\n[DigitalInput]\nEventCount=100000\n[System]\nEventCount=100000\n"
            "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nActionCount=100000\n");
  WriteFile(Settings("email.ini"), "[Contactors]\nCount=100000\n");
  const std::string reply = Event();
  EXPECT_EQ("9 0 1 0", NodeEval(root, reply,
                                "[v[0], Object.keys(v[3]).length, Object.keys(v[2][1]).length - 2, "
                                "v[2][1].motion.action.length].join(' ')"));
}

TEST_F(CgiEventTest, QueryWithoutItsFiles) {
  unlink(Settings("iobox.ini").c_str());
  unlink(Settings("email.ini").c_str());
  const std::string reply = Event();
  EXPECT_NE(std::string::npos, reply.find("] /* end for contact list */\n, [], []\n\n];\n")) << reply;
  // Without its contacts a mail action shows no index.
  EXPECT_EQ("[]", NodeEval(root, reply, "JSON.stringify(v[3].unfinishedbackup.action[0].option)"));
  unlink(Settings("eventaction.ini").c_str());
  EXPECT_EQ(cgitest::ErrorPage("Can't open <em>eventaction.ini</em>"), Direct("cmd=event"));
  unlink(Settings("camera.ini").c_str());
  EXPECT_EQ(cgitest::ErrorPage("Can't open <em>camera.ini</em>"), Direct("cmd=event"));
}

TEST_F(CgiEventTest, UpdateStoresTheFileNumbering) {
  const std::string page0 =
      "[INI_INFO]\nVERSION=1\n[Camera01]\nEventCount=3\n[Camera01Event00]\nType=1\nActionCount=6\n"
      "ActionType00=1\nActionOption00=0,1;51000,2\nActionType01=2\nActionOption01=Ann;Bo\nActionType02=3\n"
      "ActionType03=4\nActionType04=5\nActionOption04=1,2\nActionType05=7\n"
      "[Camera01Event01]\nType=3\nActionCount=2\nActionType00=1\nActionOption00=8,0;9,1;a,b;1;;;\nActionType01=1\n";
  const std::string page1 =
      "[Camera05Event00]\nType=1\nActionCount=1\nActionType00=2\n"
      "[DigitalInput]\nEventCount=3\n[DigitalInputEvent00]\nModule=Camera 1\nPin=0\nType=2\n"
      "[DigitalInputEvent01]\nModule=IOBox 51000\nDeviceID=51000\nPin=1\nType=1\n"
      "[System]\nEventCount=7\n[SystemEvent00]\nType=1\n[SystemEvent01]\nType=2\n[SystemEvent02]\nType=3\n"
      "[SystemEvent03]\nType=4\n[SystemEvent04]\nType=5\n[SystemEvent05]\nType=104\n"
      "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nActionCount=1\nActionType00=0\n";
  CFakeDaemon daemon;
  HttpReply r = Update("submitData0=" + FormEncode(page0) + "&submitData1=" + FormEncode(page1));
  EXPECT_EQ("text/html", r.Header("Content-Type"));
  EXPECT_EQ(kEventRedirect, r.body);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"INI_INFO", "VERSION", "2"},
      {"Camera01Event00", "Type", "400"},
      {"Camera01Event00", "ActionType00", "1"},
      {"Camera01Event00", "ActionOption00", "(Camera 1)DO1 (Output 1);(IOBox 51000)DO2 (Output 2)"},
      {"Camera01Event00", "ActionType01", "0"},
      {"Camera01Event00", "ActionOption01", "Ann;Bo"},  // mail options as sent
      {"Camera01Event00", "ActionType02", "2"},
      {"Camera01Event00", "ActionType03", "3"},
      {"Camera01Event00", "ActionType04", "4"},
      {"Camera01Event00", "ActionOption04", "1,2"},
      {"Camera01Event00", "ActionType05", "7"},  // not the page's: kept
      {"Camera01Event01", "Type", "50"},
      // Device 8 is camera 9, 9 a box; pieces without two numbers skipped.
      {"Camera01Event01", "ActionOption00", "(Camera 9)DO0 (Output 0);(IOBox 9)DO1 (Output 1)"},
      {"Camera01Event01", "ActionOption01", ""},  // an output action without option gets one
      {"Camera01Event02", "Type", "-1"},          // counted, not sent: created
      {"Camera05Event00", "Type", "1"},           // no "Camera05": page numbers kept
      {"Camera05Event00", "ActionType00", "2"},
      {"DigitalInputEvent00", "Type", "200"},
      {"DigitalInputEvent01", "Type", "200"},
      {"DigitalInputEvent02", "Type", "-"},  // counted, not sent: skipped
      {"SystemEvent00", "Type", "100"},
      {"SystemEvent01", "Type", "104"},
      {"SystemEvent02", "Type", "105"},
      {"SystemEvent03", "Type", "106"},
      {"SystemEvent04", "Type", "108"},
      {"SystemEvent05", "Type", "104"},  // already stored: kept
      {"SystemEvent06", "Type", "-"},
      {"Camera02Event00", "Type", "400"},
      {"Camera02Event00", "ActionType00", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, Key(c.section, c.key)) << c.section << " " << c.key;
  // What was kept unconverted is noted (the first of each kind: the log
  // takes one line a second from one place).
  const std::string log = ReadFile(QvAssertLogPath());
  for (const char* what : {"Camera01Event00: action 5 of unknown type 7", "Camera01Event02: unknown type -1"})
    EXPECT_NE(std::string::npos, log.find(what)) << what << "\n" << log;
  EXPECT_TRUE(daemon.WaitCommands(1, 2000));
  EXPECT_EQ((Commands{{256, "EVTACT"}}), daemon.Commands());
  EXPECT_TRUE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
  EXPECT_EQ((std::vector<std::string>{"camera.ini", "email.ini", "eventaction.ini", "iobox.ini"}),
            cgitest::FolderNames(root.Path("/etc/nvr")));
  // What the query shows of it: the page's own numbers again.
  const std::string reply = Event();
  EXPECT_EQ(
      "[{\"action\":1,\"option\":[[0,1],[51000,2]]},{\"action\":2,\"option\":[0,1,2]},{\"action\":3},"
      "{\"action\":4},{\"action\":5,\"option\":[1,2]}]",
      NodeEval(root, reply, "JSON.stringify(v[2][0].motion.action)"));
}

// Counts no page sends cost no more than the sections and keys the text
// holds: the lock is held while the rules are converted.
TEST_F(CgiEventTest, UpdateWalksTheSectionsPresent) {
  const std::string page =
      "[DigitalInput]\nEventCount=10000000\n[DigitalInputEvent00]\nType=2\n"
      "[System]\nEventCount=10000000\n[SystemEvent00]\nType=1\nActionCount=10000000\nActionType00=2\n"
      "[SystemEvent03]\nType=3\n"
      "[Camera01]\nEventCount=10000000\n[Camera01Event00]\nType=1\n";
  CFakeDaemon daemon;
  const auto start = std::chrono::steady_clock::now();
  HttpReply r = Update("submitData0=" + FormEncode(page));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(kEventRedirect, r.body);
  EXPECT_LT(took, std::chrono::seconds(3));
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"DigitalInputEvent00", "Type", "200"}, {"SystemEvent00", "Type", "100"},
      {"SystemEvent00", "ActionType00", "0"}, {"SystemEvent03", "Type", "105"},
      {"Camera01Event00", "Type", "400"},     {"Camera01Event99", "Type", "-1"},
      {"Camera01Event100", "Type", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, Key(c.section, c.key)) << c.section << " " << c.key;
}

// One rule of each kind numbered 10^8 under counts of two thousand million:
// the save and the page's query cost what the text holds, and each rule is
// converted in its place.
TEST_F(CgiEventTest, AFarNumberedRuleCostsWhatTheTextHolds) {
  const std::string page =
      "[DigitalInput]\nEventCount=2000000000\n[DigitalInputEvent100000000]\nModule=Camera 1\nPin=0\nType=2\n"
      "ActionCount=2000000000\nActionType100000000=2\nActionOption100000000=Ann\n"
      "[System]\nEventCount=2000000000\n[SystemEvent100000000]\nType=1\n"
      "[Camera01]\nEventCount=2000000000\n[Camera01Event100000000]\nType=1\n";
  CFakeDaemon daemon;
  auto start = std::chrono::steady_clock::now();
  HttpReply r = Update("submitData0=" + FormEncode(page));
  const auto saved = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(kEventRedirect, r.body);
  EXPECT_LT(saved, vigiltest::kFarCountBound);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"DigitalInputEvent100000000", "Type", "200"},
      {"DigitalInputEvent100000000", "ActionType100000000", "0"},
      {"SystemEvent100000000", "Type", "100"},
      {"Camera01Event100000000", "Type", "400"},
      {"Camera01Event99", "Type", "-1"},
      {"Camera01Event100", "Type", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, Key(c.section, c.key)) << c.section << " " << c.key;
  start = std::chrono::steady_clock::now();
  const std::string reply = Event();
  EXPECT_LT(std::chrono::steady_clock::now() - start, vigiltest::kFarCountBound);
  EXPECT_NE(reply.find("disk: {enable: "), std::string::npos) << reply.substr(0, 400);
}

// A posted text of tens of thousands of rule sections (a fifth of what the
// body limit lets in and more) is converted in work that grows with the text,
// every rule in its place. The body goes in as a file, as lighttpd hands over
// a large one. The measure is the CPU time of the CGI process, as a loaded
// machine stretches the clock but not the work: four times the sections cost
// some four times, where a lookup that searches the file costs sixteen.
TEST_F(CgiEventTest, ThousandsOfPostedSectionsConvertInLinearTime) {
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  const std::string path = root.Path("/tmp/body");
  // The CGI's CPU seconds for this many sections.
  auto cost = [&](int sections) {
    std::string page = "[System]\nEventCount=" + std::to_string(sections) + "\n";
    for (int n = 0; n < sections; ++n)
      page += "[SystemEvent" + std::string(n < 10 ? "0" : "") + std::to_string(n) +
              "]\nType=3\nEnable=1\nActionCount=1\nActionType00=2\nActionOption00=Ann\n";
    const std::string body = "cmd=event_update&submitData0=" + FormEncode(page);
    EXPECT_TRUE(WriteFile(path, body));
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    const std::vector<std::string> env = {"REQUEST_METHOD=POST", "GATEWAY_INTERFACE=CGI/1.1", "REMOTE_USER=admin",
                                          "CONTENT_TYPE=application/x-www-form-urlencoded",
                                          "CONTENT_LENGTH=" + std::to_string(body.size())};
    const std::string fromFile = "exec -a cgi_main \"$0\" <&" + std::to_string(fd);
    CFakeDaemon daemon;
    const double start = vigiltest::ChildrenCpuSeconds();
    const std::string reply = vigiltest::RunCgi(VIGIL_BINARY, env, "", {}, nullptr, {"bash", "-c", fromFile});
    const double took = vigiltest::ChildrenCpuSeconds() - start;
    close(fd);
    EXPECT_NE(std::string::npos, reply.find(kEventRedirect)) << sections << "\n" << reply.substr(0, 400);
    const std::string last = "SystemEvent" + std::to_string(sections - 1);
    EXPECT_EQ("105", Key(last, "Type")) << sections;
    EXPECT_EQ("0", Key(last, "ActionType00")) << sections;
    EXPECT_EQ("105", Key("SystemEvent00", "Type")) << sections;
    printf("event_update of %d sections: %.2f s of CPU time\n", sections, took);
    return took;
  };
  const double small = cost(8000);
  const double large = cost(32000);
  EXPECT_LT(large, 8 * small);
}

TEST_F(CgiEventTest, UpdateWithoutDataOrWithOnePiece) {
  const std::string before = ReadFile(Settings("eventaction.ini"));
  CFakeDaemon daemon;
  HttpReply r = Update("submitData=x");
  EXPECT_EQ("Your submitData is NULL!!\n", r.body);
  EXPECT_EQ(before, ReadFile(Settings("eventaction.ini")));
  usleep(300 * 1000);
  EXPECT_TRUE(daemon.Commands().empty());

  r = Update("submitData1=" + FormEncode("[System]\nEventCount=1\n[SystemEvent00]\nType=4\n"));
  EXPECT_EQ(kEventRedirect, r.body);
  EXPECT_EQ("106", Key("SystemEvent00", "Type"));
  EXPECT_EQ("-", Key("Camera01", "EventCount"));  // the file is that piece alone
  EXPECT_EQ("2", Key("INI_INFO", "VERSION"));
}

}  // namespace
