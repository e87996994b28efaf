// The daemon as a child process acts on its camera and input rules: a fake
// 6000-series camera on channel 1 whose frames carry the motion flag and
// the camera's input, a fake I/O box, aiosmtpd for the mail, a viewer's push
// channel, a live stream and a central client, all on loopback.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EventDaemonPeers.h"
#include "MailFixture.h"
#include "cgi/CgiCameraCleanUp.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/IPCamStatus.h"
#include "support/FakeIOBox.h"
#include "support/TestRoot.h"
#include "support/FarCount.h"

using coretest::CDaemonProcess;
using namespace eventdaemontest;

namespace {

// The box of every test: I/O box 51000 (a "c28": 4 inputs, 4 outputs) at
// module address 1; output 1 stays on for 1.5 s.
const char* const kBoxId = "51000";

class EventDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    m_mails = m_root.Dir() + "/mails";
    vigiltest::MakeDirs(m_mails);
    m_box.AddModule(1, "c28");
    m_smtpPort = vigiltest::FreeTcpPort();
    m_smtp.reset(new mailtest::ScriptPeer(
        "smtp_test_server.py", {"--port", std::to_string(m_smtpPort), "--mode", "plain", "--maildir", m_mails}));
    ASSERT_TRUE(m_smtp->WaitReady()) << m_smtp->All();

    std::string hash;
    ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash));
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    vigiltest::WriteFile(m_root.Path("/etc/shadow"),
                         "admin:" + hash + ":19000:0:99999:7:::\nviewer:" + hash + ":19000:0:99999:7:::\n");
    vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;1;0\n");
    vigiltest::WriteFile(m_root.Path("/etc/nvr/email.ini"),
                         "[SMTP]\nAddress=127.0.0.1\nPort=" + std::to_string(m_smtpPort) +
                             "\nSender=nvr@example.test\nSubject=Camera event\nBody=Look\n"
                             "[Contactors]\nCount=1\nName0=Ann\nEmail0=ann@example.test\n");
    vigiltest::WriteFile(m_root.Path("/etc/nvr/iobox.ini"),
                         "[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceID=" + std::string(kBoxId) +
                             "\nDeviceType=c28\nIPAddress=127.0.0.1\nPort=" + std::to_string(m_box.Port()) +
                             "\nAddressID=1\nDeviceName=Gate\n"
                             "Input00ID=61100\nInput01ID=61101\nInput02ID=61102\nInput03ID=61103\n"
                             "Output00ID=61200\nOutput01ID=61201\nOutput02ID=61202\nOutput03ID=61203\n"
                             "Output01Duration=1500\n");
    m_daemon.qvenEnabled = true;
    m_daemon.WriteServerSettings();
  }

  // camera.ini with channel 1 at port (and more sections), recording always.
  void WriteCameras(int port, const std::string& more = "") {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/camera.ini"),
                         "[Camera01]\nCameraName=Front\nHostIP=127.0.0.1\nPort=" + std::to_string(port) +
                             "\nUserName=root\nPassword=pw\nBrand=4\nManufacturer=4\nModelName=IP6124\nProtocol=3\n" +
                             more);
    vigiltest::WriteFile(m_root.Path("/etc/nvr/recordingmode.ini"),
                         "[RecordingMode]\nMode=Always\nCamera1=1\nCamera2=1\n");
  }
  void WriteRules(const std::string& text) { vigiltest::WriteFile(m_root.Path("/etc/nvr/eventaction.ini"), text); }
  // The rules saved as the event page's save does (or the I/O pin page's,
  // with "IOPINMOD"), and the engine's reload of them done.
  bool SaveRules(const std::string& text, const char* command = "EVTACT") {
    const size_t before = m_daemon.Trace("event engine: reload event actions").size() +
                          m_daemon.Trace("event engine: reload I/O pins").size();
    WriteRules(text);
    if (m_daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, command) != 0) return false;
    return WaitUntil(
        [&] {
          return m_daemon.Trace("event engine: reload event actions").size() +
                     m_daemon.Trace("event engine: reload I/O pins").size() >
                 before;
        },
        10000);
  }

  // Supervision's time-outs a tenth as long: a silent camera is lost after
  // 2 s and retried 3 s later.
  bool Start() { return m_daemon.StartServing({"VIGIL_TEST_SUPERVISION_DIVISOR=10"}); }

  CamStatusReply Status() {
    CamStatusReply reply;
    memset(&reply, 0, sizeof(reply));
    std::string bytes;
    if (m_daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "STATUS") == 0 && m_daemon.Reply(bytes))
      memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof(reply)));
    return reply;
  }
  bool Connected(int ch) { return (Status().status[ch] & 3) == qvCamConnected; }

  // The mails captured so far, each parsed (subject, text parts in hex).
  std::vector<std::string> Mails() {
    std::vector<std::string> all;
    for (int n = 1;; ++n) {
      const std::string path = m_mails + "/mail-" + std::to_string(n) + ".eml";
      if (!vigiltest::FileExists(path)) return all;
      std::string parsed;
      vigiltest::RunCommand("/usr/bin/python3 '" + vigiltest::ToolPath("parse_mail.py") + "' '" + path + "'", &parsed);
      all.push_back(parsed);
    }
  }
  // Today's event log of the daemon (its store's day folder).
  std::string EventLog() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char day[16];
    strftime(day, sizeof(day), "%Y%m%d", &local);
    return vigiltest::ReadFile(m_root.Path("/mnt/HD/HD_a2/VIDEODATA/") + day + "/event.log");
  }
  // The live server's session for a stream.
  unsigned long LiveSession() {
    const std::string headers = "Username: viewer\r\nPassword-Length: 6\r\nHasTextSession: 0\r\n";
    vigiltest::QvspReply r = vigiltest::QvspRequest(
        m_daemon.livePort,
        vigiltest::QvspRequestText("USERLOGIN", "qvsp://127.0.0.1/", "QVSP/1.0", 1, headers) + Scrambled("secret"));
    return r.code == 200 ? static_cast<unsigned long>(r.Number("User-Session-No")) : 0;
  }

  vigiltest::CTestRoot m_root;
  std::string m_mails;
  int m_smtpPort = 0;
  std::unique_ptr<mailtest::ScriptPeer> m_smtp;
  vigiltest::FakeIOBox m_box;
  CDaemonProcess m_daemon{m_root};
};

const std::string kMailPush = "ActionCount=2\nActionType00=0\nActionOption00=Ann\nActionType01=2\nActionOption01=\n";

// A first try as a user makes it: a "Connection Lost" rule on camera 1 mails,
// logs and pushes when the camera goes silent, and pushes its end when the
// camera is back. Camera 2's rule has a window that is closed now: its
// camera, at a closed port, is lost from the start and mails nothing.
TEST_F(EventDaemonTest, ConnectionLostAndBackMailsLogsAndPushes) {
  std::unique_ptr<FedCamera> camera(new FedCamera);
  CameraAddress address;
  address.Behind(camera->Port());
  const int closedPort = vigiltest::FreeTcpPort();
  WriteCameras(address.Port(), "[Camera02]\nCameraName=Back\nHostIP=127.0.0.1\nPort=" + std::to_string(closedPort) +
                                   "\nUserName=root\nPassword=pw\nBrand=4\nManufacturer=4\nModelName=IP6124\n"
                                   "Protocol=3\n");
  // A window that closed over an hour ago and opens in over an hour.
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const int from = (local.tm_hour + 2) % 24, to = (local.tm_hour + 22) % 24;
  WriteRules("[Camera01]\nEventCount=1\n[Camera01Event00]\nType=50\nEnable=1\nAlwaysActivate=1\n" + kMailPush +
             "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=50\nEnable=1\nStartTimeHour=" + std::to_string(from) +
             "\nStartTimeMinute=0\nEndTimeHour=" + std::to_string(to) + "\nEndTimeMinute=0\n" + kMailPush);
  ASSERT_TRUE(Start()) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  Central central(m_daemon.qvenPort);
  ASSERT_TRUE(central.Ok());
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();

  camera->Feed(false);
  ASSERT_TRUE(viewer.WaitEvent("DeviceID:10000\r\nEventType:50\r\nEventMsg:\r\nEventEnable:1\r\n", 20000))
      << m_daemon.Output();
  EXPECT_TRUE(central.ReadUntil("\r\nChannel:0\r\nEventDesc:Connection Lost\r\n", 5000)) << central.Got();
  EXPECT_TRUE(central.ReadUntil("Enable:1\r\n\r\n", 5000)) << central.Got();
  ASSERT_TRUE(m_smtp->WaitFor("MAIL 1", 15000)) << m_smtp->All();
  // Back: a fresh camera at the same address, which the supervision's next
  // retry reaches.
  camera.reset(new FedCamera);
  address.Behind(camera->Port());
  ASSERT_TRUE(viewer.WaitEvent("DeviceID:10000\r\nEventType:50\r\nEventMsg:\r\nEventEnable:0\r\n", 60000))
      << m_daemon.Output();
  EXPECT_TRUE(central.ReadUntil("Enable:0\r\n\r\n", 5000)) << central.Got();
  EXPECT_TRUE(Connected(0));
  // The mail queue pauses 500 ms after each mail: a second one would be here.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  // Mail is for an event's start only, and camera 2's window is closed.
  const std::vector<std::string> mails = Mails();
  ASSERT_EQ(mails.size(), 1u) << m_smtp->All();
  EXPECT_NE(mails[0].find("SUBJECT " + mailtest::Hex("Camera event") + "\n"), std::string::npos) << mails[0];
  EXPECT_NE(mails[0].find(mailtest::Hex(" Connection Lost on Camera 1 (Front)")), std::string::npos) << mails[0];
  for (const std::string& body : viewer.Events())
    EXPECT_EQ(body.find("DeviceID:10001\r\nEventType:50\r\n"), std::string::npos) << "camera 2 pushed: " << body;
  EXPECT_EQ(Count(central.Got(), "EventDesc:Connection Lost"), 2u) << central.Got();
  // The log keeps the loss (its end has no line of its own).
  m_daemon.SendAndSync(1, "CPUMEM");
  ASSERT_TRUE(WaitUntil([&] { return EventLog().find("Connection lost: Camera 1") != std::string::npos; }, 10000))
      << EventLog();
  EXPECT_EQ(Count(EventLog(), "Connection lost: Camera 1"), 1u) << EventLog();
  EXPECT_EQ(Count(EventLog(), "Connection lost: Camera 2"), 0u) << EventLog();
}

// Motion switches the rule's output on at the box, and the box's timer
// switches it off after its 1.5 s; live packets carry the motion mark while
// the motion lasts, and not after; the next motion sounds the box again.
TEST_F(EventDaemonTest, MotionSwitchesTheBoxOutputAndMarksLivePackets) {
  FedCamera camera;
  WriteCameras(camera.Port());
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(IOBox 51000)DO1 (Output 1)\n");
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Polls(1) >= 2; }, 20000)) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  LiveTags live(m_daemon.livePort, LiveSession());
  ASSERT_TRUE(live.Opened());
  for (unsigned char tag : live.Next(1000)) ASSERT_EQ(tag & 0x10, 0) << "no motion yet";

  camera.Motion(true);
  ASSERT_TRUE(viewer.WaitEvent("DeviceID:10000\r\nEventType:400\r\nEventMsg:\r\nEventEnable:1\r\n", 10000))
      << m_daemon.Output();
  const auto on = Clock::now();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Outputs(1) == 0x2u; }, 5000));
  std::vector<unsigned char> tags = live.Next(1000);
  ASSERT_FALSE(tags.empty());
  for (unsigned char tag : tags) EXPECT_EQ(tag & 0x10, 0x10) << "motion on";
  // Off after the output's duration, by the box's timer: motion still on.
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Outputs(1) == 0u; }, 10000));
  const auto off = Clock::now();
  EXPECT_GE(off - on, std::chrono::milliseconds(1500 - 200));  // the push came up to one pass after the switch
  const std::vector<std::string> commands = m_box.OutputCommands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], "#011101");
  EXPECT_EQ(commands[1], "#011100");

  camera.Motion(false);
  ASSERT_TRUE(viewer.WaitEvent("DeviceID:10000\r\nEventType:400\r\nEventMsg:\r\nEventEnable:0\r\n", 10000))
      << m_daemon.Output();
  tags = live.Next(1000);
  ASSERT_FALSE(tags.empty());
  for (unsigned char tag : tags) EXPECT_EQ(tag & 0x10, 0) << "motion over";
  // The end finds the box holding "off" and tells it nothing; the next
  // motion switches the output on again (its "on" is not taken for one the
  // box still holds), and the timer ends that too.
  camera.Motion(true);
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.OutputCommands().size() >= 3; }, 10000)) << m_daemon.Output();
  EXPECT_EQ(m_box.OutputCommands()[2], "#011101") << "the end told the box again";
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.OutputCommands().size() >= 4; }, 10000)) << m_daemon.Output();
  EXPECT_EQ(m_box.OutputCommands()[3], "#011100");
  m_daemon.SendAndSync(1, "CPUMEM");
  ASSERT_TRUE(WaitUntil([&] { return Count(EventLog(), "Camera 1 motion detected") == 2u; }, 10000)) << EventLog();
  EXPECT_EQ(Count(EventLog(), "Camera 1 motion disappeared"), 1u) << EventLog();
}

// An input of the camera and an input of the box: each edge fires its rule
// once (a central client sees each), and the pushes name the camera and
// the pin ids.
TEST_F(EventDaemonTest, CameraAndBoxInputsFireOncePerEdge) {
  FedCamera camera;
  WriteCameras(camera.Port());
  WriteRules(
      "[DigitalInput]\nEventCount=2\n"
      "[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 1\nPin=0\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=2\nActionOption00=\n"
      "[DigitalInputEvent01]\nType=200\nEnable=1\nModule=IOBox 51000\nPin=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=2\nActionOption00=\n");
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Polls(1) >= 2; }, 20000)) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  Central central(m_daemon.qvenPort);
  ASSERT_TRUE(central.Ok());
  LiveTags live(m_daemon.livePort, LiveSession());
  ASSERT_TRUE(live.Opened());

  struct Edge {
    const char* what;
    int cameraInputs;
    unsigned boxInputs;
    std::vector<std::string> pushes;  // the bodies this edge pushes, in order
    const char* central;              // the central event's description and state
  };
  auto body = [](const char* id, int on) {
    return std::string("DeviceID:") + id + "\r\nEventType:200\r\nEventMsg:\r\nEventEnable:" + std::to_string(on) +
           "\r\n";
  };
  const std::vector<Edge> edges = {
      {"camera input on", 1, 0, {body("10000", 1), body("60000", 1)}, "EventDesc:Camera 1 - Input:0\r\n"},
      {"camera input off", 0, 0, {body("10000", 0), body("60000", 0)}, "EventDesc:Camera 1 - Input:0\r\n"},
      {"box input on", 0, 0x2, {body("61101", 1)}, "EventDesc:IOBox 51000 - Input:1\r\n"},
      {"box input off", 0, 0, {body("61101", 0)}, "EventDesc:IOBox 51000 - Input:1\r\n"},
  };
  // The states a new viewer is sent come first.
  viewer.WaitEvent("none", 1000);
  const size_t before = viewer.Events().size();
  size_t centralEvents = 0;
  for (const Edge& e : edges) {
    camera.Inputs(e.cameraInputs);
    m_box.SetInputs(1, e.boxInputs);
    for (const std::string& b : e.pushes) ASSERT_TRUE(viewer.WaitEvent(b, 10000)) << e.what << m_daemon.Output();
    ++centralEvents;
    ASSERT_TRUE(central.WaitCount("EVENT QVEN/1.0\r\n", centralEvents, 5000)) << e.what << central.Got();
    const std::string& got = central.Got();
    EXPECT_NE(got.find(e.central, got.rfind("EVENT QVEN/1.0\r\n")), std::string::npos) << e.what << got;
    if (e.cameraInputs != 0) {
      // The camera's input bit marks its live packets.
      std::vector<unsigned char> tags = live.Next(600);
      ASSERT_FALSE(tags.empty());
      EXPECT_EQ(tags.back() & 0x08, 0x08) << e.what;
    }
  }
  // Held a while longer: nothing fires again.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  viewer.WaitEvent("none", 500);
  size_t inputPushes = 0;
  for (size_t i = before; i < viewer.Events().size(); ++i)
    inputPushes += viewer.Events()[i].find("EventType:200\r\n") != std::string::npos;
  EXPECT_EQ(inputPushes, 6u) << testing::PrintToString(viewer.Events());
  EXPECT_EQ(Count(central.Got(), "EVENT QVEN/1.0\r\n"), centralEvents) << central.Got();
  EXPECT_EQ(Count(central.Got(), "Enable:1\r\n\r\n"), 2u) << central.Got();
  for (unsigned char tag : live.Next(600)) EXPECT_EQ(tag & 0x08, 0) << "input over";
  m_daemon.SendAndSync(1, "CPUMEM");
  ASSERT_TRUE(
      WaitUntil([&] { return EventLog().find("The input#1 of IOBox 51000 is off") != std::string::npos; }, 10000))
      << EventLog();
  for (const char* line : {"The input#0 of Camera 1 is on", "The input#0 of Camera 1 is off",
                           "The input#1 of IOBox 51000 is on", "The input#1 of IOBox 51000 is off"})
    EXPECT_EQ(Count(EventLog(), line), 1u) << line << "\n" << EventLog();
}

// A storm: camera 1's motion flips every 50 ms for a minute under a rule
// that mails. The mail queue keeps to its own pace (one mail at a time, a
// 500 ms pause after each, no second mail queued for the same rule), both
// channels go on recording, and the engine's thread stays under 2 % of a
// core.
TEST_F(EventDaemonTest, AMotionStormKeepsMailRecordingAndTheEngineInBounds) {
  FedCamera stormy, steady;
  WriteCameras(stormy.Port(), "[Camera02]\nCameraName=Steady\nHostIP=127.0.0.1\nPort=" + std::to_string(steady.Port()) +
                                  "\nUserName=root\nPassword=pw\nBrand=4\nManufacturer=4\nModelName=IP6124\n"
                                  "Protocol=3\n");
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=0\nActionOption00=Ann\n");
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0) && Connected(1); }, 30000)) << m_daemon.Output();
  const std::string store = m_root.Path("/mnt/HD/HD_a2/VIDEODATA");
  ASSERT_TRUE(WaitUntil([&] { return RecordedBytes(store, 0) > 0 && RecordedBytes(store, 1) > 0; }, 30000));

  const double cpuBefore = ThreadCpuSeconds(m_daemon.Pid(), "event-engine");
  ASSERT_GE(cpuBefore, 0.0) << "no engine thread";
  const auto began = Clock::now();
  std::atomic<bool> storming{true};
  std::thread flipper([&] {
    for (bool on = true; storming.load(); on = !on) {
      stormy.Motion(on);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stormy.Motion(false);
  });
  long long recorded[2] = {RecordedBytes(store, 0), RecordedBytes(store, 1)};
  for (int quarter = 0; quarter < 4; ++quarter) {
    std::this_thread::sleep_for(std::chrono::seconds(15));
    for (int ch = 0; ch < 2; ++ch) {
      const long long now = RecordedBytes(store, ch);
      EXPECT_GT(now, recorded[ch]) << "channel " << ch + 1 << " stopped recording in quarter " << quarter;
      recorded[ch] = now;
      EXPECT_TRUE(Connected(ch)) << "channel " << ch + 1;
    }
  }
  storming = false;
  flipper.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const double cpu = ThreadCpuSeconds(m_daemon.Pid(), "event-engine") - cpuBefore;
  const size_t mailsAtEnd = m_smtp->Count("MAIL ");
  // What was queued when the storm ended goes out, then nothing more.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  const size_t mails = m_smtp->Count("MAIL ");

  m_daemon.SendAndSync(1, "CPUMEM");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the event log's flush
  const size_t detected = Count(EventLog(), "Camera 1 motion detected");

  const double share = cpu / seconds;
  printf("engine thread: %.2f s of CPU in %.1f s (%.2f %% of a core); %zu motion starts, %zu mails\n", cpu, seconds,
         share * 100, detected, mails);
  EXPECT_GE(detected, mailsAtEnd) << "each mail is a start of motion";
  EXPECT_LT(share, 0.02);
  EXPECT_GE(mailsAtEnd, 2u) << "the storm's motion mails" << m_smtp->All();
  EXPECT_LE(static_cast<double>(mailsAtEnd), seconds / 0.5 + 1) << "faster than one mail per 500 ms";
  EXPECT_LE(mails, mailsAtEnd + 2) << "a backlog was queued";
  EXPECT_TRUE(m_daemon.Running());
}

// A loss held while the event page is saved three times (once as the I/O
// pin page saves it) is one loss: one mail, one log line, one push to the
// viewer and one to the central client.
TEST_F(EventDaemonTest, ALossHeldThroughSavesIsMailedLoggedAndPushedOnce) {
  FedCamera camera;
  WriteCameras(camera.Port());
  const std::string rules =
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=50\nEnable=1\nAlwaysActivate=1\n" + kMailPush;
  WriteRules(rules);
  ASSERT_TRUE(Start()) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  Central central(m_daemon.qvenPort);
  ASSERT_TRUE(central.Ok());
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();

  camera.Feed(false);
  const std::string lost = "DeviceID:10000\r\nEventType:50\r\nEventMsg:\r\nEventEnable:1\r\n";
  ASSERT_TRUE(viewer.WaitEvent(lost, 20000)) << m_daemon.Output();
  ASSERT_TRUE(m_smtp->WaitFor("MAIL 1", 15000)) << m_smtp->All();
  for (const char* command : {"EVTACT", "EVTACT", "IOPINMOD"}) {
    ASSERT_TRUE(SaveRules(rules, command)) << command << m_daemon.Output();
    viewer.WaitEvent("none", 500);  // a pass or two after the reload
  }
  // The mail queue pauses 500 ms after each mail: a second one would be here.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  viewer.WaitEvent("none", 200);

  EXPECT_EQ(Mails().size(), 1u) << m_smtp->All();
  size_t pushes = 0;
  for (const std::string& body : viewer.Events()) pushes += body == lost;
  EXPECT_EQ(pushes, 1u) << testing::PrintToString(viewer.Events());
  central.ReadUntil("none", 200);
  EXPECT_EQ(Count(central.Got(), "EventDesc:Connection Lost"), 1u) << central.Got();
  m_daemon.SendAndSync(1, "CPUMEM");
  ASSERT_TRUE(WaitUntil([&] { return EventLog().find("Connection lost: Camera 1") != std::string::npos; }, 10000))
      << EventLog();
  EXPECT_EQ(Count(EventLog(), "Connection lost: Camera 1"), 1u) << EventLog();
}

// A door held open (camera 1's input) through the camera clean-up of a
// model change on channel 2, which numbers the door's rule afresh: one
// mail, one begin push, no end, and the closing is its one end.
TEST_F(EventDaemonTest, AHeldInputThroughAnotherChannelsModelChangeFiresOnce) {
  FedCamera camera;
  vigiltest::CRefusedPort nobody;  // channel 2's camera, never there
  WriteCameras(camera.Port(), "[Camera02]\nCameraName=Back\nHostIP=127.0.0.1\nPort=" + std::to_string(nobody.Port()) +
                                  "\nUserName=root\nPassword=pw\nBrand=4\nManufacturer=4\nModelName=IP6124\n"
                                  "Protocol=3\n");
  WriteRules(
      "[DigitalInput]\nEventCount=2\n"
      "[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 2\nPin=0\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=2\nActionOption00=\n"
      "[DigitalInputEvent01]\nType=200\nEnable=1\nModule=Camera 1\nPin=0\nAlwaysActivate=1\n" +
      kMailPush);
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  viewer.WaitEvent("none", 1000);
  const size_t before = viewer.Events().size();
  auto inputPushes = [&](const char* enable) {
    size_t n = 0;
    for (size_t i = before; i < viewer.Events().size(); ++i) {
      const std::string& e = viewer.Events()[i];
      n += e.find("DeviceID:10000\r\nEventType:200\r\n") != std::string::npos && e.find(enable) != std::string::npos;
    }
    return n;
  };

  camera.Inputs(1);
  ASSERT_TRUE(viewer.WaitEvent("DeviceID:10000\r\nEventType:200\r\nEventMsg:\r\nEventEnable:1\r\n", 10000))
      << m_daemon.Output();
  ASSERT_TRUE(m_smtp->WaitFor("MAIL 1", 15000)) << m_smtp->All();
  // Channel 2 takes another model: the clean-up drops its input rule and
  // numbers the door's from 01 to 00, and the engine reloads.
  const size_t reloads = m_daemon.Trace("event engine: reload event actions").size();
  bool eventChanged = false, scheduleChanged = false;
  CheckEventAndSchedule(1, eventChanged, scheduleChanged, true, true, true, true);
  ASSERT_TRUE(eventChanged);
  ASSERT_NE(vigiltest::ReadFile(m_root.Path("/etc/nvr/eventaction.ini")).find("Module=Camera 1"), std::string::npos);
  ASSERT_EQ(0, m_daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "EVTACT"));
  ASSERT_TRUE(WaitUntil([&] { return m_daemon.Trace("event engine: reload event actions").size() > reloads; }, 10000));
  // The mail queue pauses 500 ms after each mail: a second one would be here.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  viewer.WaitEvent("none", 500);
  EXPECT_EQ(Mails().size(), 1u) << m_smtp->All();
  EXPECT_EQ(inputPushes("EventEnable:1"), 1u) << testing::PrintToString(viewer.Events());
  EXPECT_EQ(inputPushes("EventEnable:0"), 0u) << testing::PrintToString(viewer.Events());

  camera.Inputs(0);
  ASSERT_TRUE(viewer.WaitEvent("DeviceID:10000\r\nEventType:200\r\nEventMsg:\r\nEventEnable:0\r\n", 10000));
  viewer.WaitEvent("none", 500);
  EXPECT_EQ(inputPushes("EventEnable:1"), 1u);
  EXPECT_EQ(inputPushes("EventEnable:0"), 1u);
}

// A motion held through three reloads begins and ends once, and its output
// follows; a rule switched off while its motion lasts switches its output
// off at the reload and pushes the end, and the motion's end then does
// nothing more.
TEST_F(EventDaemonTest, MotionHeldThroughReloadsBeginsAndEndsOnce) {
  FedCamera camera;
  WriteCameras(camera.Port());
  auto rules = [](int enable) {
    return "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=" + std::to_string(enable) +
           "\nAlwaysActivate=1\nActionCount=1\nActionType00=1\nActionOption00=(IOBox 51000)DO0 (Output 0)\n";
  };
  WriteRules(rules(1));
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Polls(1) >= 2; }, 20000)) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  const std::string began = "DeviceID:10000\r\nEventType:400\r\nEventMsg:\r\nEventEnable:1\r\n";
  const std::string ended = "DeviceID:10000\r\nEventType:400\r\nEventMsg:\r\nEventEnable:0\r\n";
  auto pushes = [&](const std::string& body) {
    size_t n = 0;
    for (const std::string& b : viewer.Events()) n += b == body;
    return n;
  };

  camera.Motion(true);
  ASSERT_TRUE(viewer.WaitEvent(began, 10000)) << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Outputs(1) == 0x1u; }, 5000));
  for (int save = 0; save < 3; ++save) {
    ASSERT_TRUE(SaveRules(rules(1))) << m_daemon.Output();
    viewer.WaitEvent("none", 500);
  }
  EXPECT_EQ(pushes(began), 1u) << testing::PrintToString(viewer.Events());
  EXPECT_EQ(m_box.OutputCommands().size(), 1u) << testing::PrintToString(m_box.OutputCommands());
  camera.Motion(false);
  ASSERT_TRUE(viewer.WaitEvent(ended, 10000)) << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Outputs(1) == 0u; }, 5000));

  // Switched off mid-motion.
  camera.Motion(true);
  ASSERT_TRUE(viewer.WaitEvent(began, 10000)) << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Outputs(1) == 0x1u; }, 5000));
  const auto saved = Clock::now();
  ASSERT_TRUE(SaveRules(rules(0))) << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Outputs(1) == 0u; }, 5000)) << "the output stays on";
  const auto off = Clock::now();
  EXPECT_TRUE(viewer.WaitEvent(ended, 5000));
  printf("switched off mid-motion: output off %lld ms after the reload\n",
         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(off - saved).count()));
  camera.Motion(false);
  viewer.WaitEvent("none", 1000);
  EXPECT_EQ(pushes(began), 2u) << testing::PrintToString(viewer.Events());
  EXPECT_EQ(pushes(ended), 2u) << testing::PrintToString(viewer.Events());
  EXPECT_EQ(m_box.OutputCommands(), (std::vector<std::string>{"#011001", "#011000", "#011001", "#011000"}));
  m_daemon.SendAndSync(1, "CPUMEM");
  ASSERT_TRUE(WaitUntil([&] { return Count(EventLog(), "Camera 1 motion disappeared") >= 2; }, 10000)) << EventLog();
  EXPECT_EQ(Count(EventLog(), "Camera 1 motion detected"), 2u) << EventLog();
  EXPECT_EQ(Count(EventLog(), "Camera 1 motion disappeared"), 2u) << EventLog();
}

// A save that deletes the first of two rules of camera 1's lasting motion,
// and the first of two rules of its held input: each gone rule ends only
// its own part. No viewer, central client or event log line hears of an
// end that did not happen (the viewers' marks stay on), the box outputs
// the kept rules name are told nothing, and each event's end is told once.
TEST_F(EventDaemonTest, DeletingOneOfTwoRulesOfALastingEventEndsNothingOfIt) {
  FedCamera camera;
  WriteCameras(camera.Port());
  auto rule = [](const std::string& section, const std::string& event, const std::string& outputs) {
    return "[" + section + "]\n" + event + "Enable=1\nAlwaysActivate=1\nActionCount=2\nActionType00=1\n" +
           "ActionOption00=" + outputs + "\nActionType01=2\nActionOption01=\n";
  };
  const std::string motion = "Type=400\n";
  const std::string input = "Type=200\nModule=Camera 1\nPin=0\n";
  const std::string both = "(IOBox 51000)DO0 (Output 0)";
  const std::string more = "(IOBox 51000)DO0 (Output 0);(IOBox 51000)DO2 (Output 2)";
  const std::string door = "(IOBox 51000)DO3 (Output 3)";
  WriteRules("[Camera01]\nEventCount=2\n" + rule("Camera01Event00", motion, both) +
             rule("Camera01Event01", motion, more) + "[DigitalInput]\nEventCount=2\n" +
             rule("DigitalInputEvent00", input, door) + rule("DigitalInputEvent01", input, door));
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Polls(1) >= 2; }, 20000)) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  Central central(m_daemon.qvenPort);
  ASSERT_TRUE(central.Ok());
  viewer.WaitEvent("none", 1000);
  const size_t before = viewer.Events().size();
  auto push = [](const char* id, const char* type, int on) {
    return std::string("DeviceID:") + id + "\r\nEventType:" + type +
           "\r\nEventMsg:\r\nEventEnable:" + std::to_string(on) + "\r\n";
  };
  auto pushes = [&](const std::string& body) {
    size_t n = 0;
    for (size_t i = before; i < viewer.Events().size(); ++i) n += viewer.Events()[i] == body;
    return n;
  };
  struct Word {
    std::string push, central, ended;  // the viewers' end push, the central event, the end's log line
  };
  const Word words[] = {
      {push("10000", "400", 0), "EventDesc:Motion\r\n", "Camera 1 motion disappeared"},
      {push("60000", "200", 0), "EventDesc:Camera 1 - Input:0\r\n", "The input#0 of Camera 1 is off"},
  };

  camera.Motion(true);
  camera.Inputs(1);
  ASSERT_TRUE(viewer.WaitEvent(push("10000", "400", 1), 10000)) << m_daemon.Output();
  ASSERT_TRUE(viewer.WaitEvent(push("60000", "200", 1), 10000)) << m_daemon.Output();
  ASSERT_TRUE(central.WaitCount("EVENT QVEN/1.0\r\n", 4, 10000)) << central.Got();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Outputs(1) == 0xDu; }, 5000)) << m_box.Outputs(1);
  const size_t commands = m_box.OutputCommands().size();

  ASSERT_TRUE(SaveRules("[Camera01]\nEventCount=1\n" + rule("Camera01Event00", motion, more) +
                        "[DigitalInput]\nEventCount=1\n" + rule("DigitalInputEvent00", input, door)))
      << m_daemon.Output();
  viewer.WaitEvent("none", 1500);
  m_daemon.SendAndSync(1, "CPUMEM");
  for (const Word& w : words) {
    EXPECT_EQ(pushes(w.push), 0u) << "an end pushed at the save: " << testing::PrintToString(viewer.Events());
    EXPECT_EQ(Count(EventLog(), w.ended), 0u) << EventLog();
    EXPECT_EQ(Count(central.Got(), w.central), 2u) << central.Got();
  }
  EXPECT_EQ(m_box.OutputCommands().size(), commands) << testing::PrintToString(m_box.OutputCommands());
  EXPECT_EQ(m_box.Outputs(1), 0xDu);

  camera.Motion(false);
  camera.Inputs(0);
  for (const Word& w : words) ASSERT_TRUE(viewer.WaitEvent(w.push, 10000)) << w.push << m_daemon.Output();
  ASSERT_TRUE(m_box.WaitFor([&] { return m_box.Outputs(1) == 0u; }, 5000)) << m_box.Outputs(1);
  ASSERT_TRUE(central.WaitCount("EVENT QVEN/1.0\r\n", 6, 10000)) << central.Got();
  viewer.WaitEvent("none", 1000);
  m_daemon.SendAndSync(1, "CPUMEM");
  ASSERT_TRUE(WaitUntil([&] { return Count(EventLog(), words[1].ended) >= 1; }, 10000)) << EventLog();
  for (const Word& w : words) {
    EXPECT_EQ(pushes(w.push), 1u) << testing::PrintToString(viewer.Events());
    EXPECT_EQ(Count(EventLog(), w.ended), 1u) << EventLog();
    EXPECT_EQ(Count(central.Got(), w.central), 3u) << central.Got();
  }
}

// A rule numbered 10^8 under a count of two thousand million: the reload
// takes no time, keeps no viewer's login and no STATUS waiting, and the
// rule fires on the motion that is already there.
TEST_F(EventDaemonTest, AFarNumberedRuleReloadsAtOnce) {
  FedCamera camera;
  WriteCameras(camera.Port());
  WriteRules("");
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  camera.Motion(true);
  viewer.WaitEvent("none", 500);
  const auto start = Clock::now();
  ASSERT_TRUE(
      SaveRules("[Camera01]\nEventCount=2000000000\n[Camera01Event100000000]\nType=400\nEnable=1\n"
                "AlwaysActivate=1\nActionCount=2000000000\nActionType100000000=2\nActionOption100000000=\n"
                "[DigitalInput]\nEventCount=2000000000\n[DigitalInputEvent100000000]\nType=200\nEnable=1\n"
                "Module=Camera 1\nPin=0\n[System]\nEventCount=2000000000\n"))
      << m_daemon.Output();
  Viewer another(m_daemon.livePort);
  EXPECT_TRUE(another.Ok());
  EXPECT_TRUE(Connected(0));
  const auto answered = Clock::now();
  ASSERT_TRUE(viewer.WaitEvent("DeviceID:10000\r\nEventType:400\r\nEventMsg:\r\nEventEnable:1\r\n", 10000))
      << m_daemon.Output();
  const auto fired = Clock::now();
  auto ms = [&](Clock::time_point t) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
  };
  printf("far-numbered rules: login and STATUS answered %lld ms, the rule fired %lld ms after the save\n", ms(answered),
         ms(fired));
  EXPECT_LT(fired - start, vigiltest::kFarCountBound);
}

// Camera 1's output takes 10 s to answer the switch its motion asked for:
// meanwhile an archive report and STATUS, a viewer's login and camera 2's
// motion rule are each answered or fired at once.
TEST_F(EventDaemonTest, ASlowCameraOutputKeepsNothingWaiting) {
  FedCamera slow, other;
  slow.SlowOutputs(10000);
  WriteCameras(slow.Port(), "[Camera02]\nCameraName=Back\nHostIP=127.0.0.1\nPort=" + std::to_string(other.Port()) +
                                "\nUserName=root\nPassword=pw\nBrand=4\nManufacturer=4\nModelName=IP6124\n"
                                "Protocol=3\n");
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 1)DO0 (Output 0)\n"
      "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "[System]\nEventCount=1\n[SystemEvent00]\nType=105\nEnable=1\nAlwaysActivate=1\n");
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0) && Connected(1); }, 30000)) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());

  slow.Motion(true);
  ASSERT_TRUE(viewer.WaitEvent("DeviceID:10000\r\nEventType:400\r\nEventMsg:\r\nEventEnable:1\r\n", 10000))
      << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return slow.OutputRequests() >= 1; }, 5000)) << "the output was asked for";
  auto msSince = [](Clock::time_point t) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
  };
  auto t = Clock::now();
  ASSERT_EQ(0, m_daemon.Send(2, "ARCHIVE"));
  EXPECT_TRUE(Connected(1));  // the STATUS after it
  const long long status = msSince(t);
  t = Clock::now();
  Viewer another(m_daemon.livePort);
  EXPECT_TRUE(another.Ok());
  const long long login = msSince(t);
  t = Clock::now();
  other.Motion(true);
  EXPECT_TRUE(viewer.WaitEvent("DeviceID:10001\r\nEventType:400\r\nEventMsg:\r\nEventEnable:1\r\n", 10000));
  const long long motion = msSince(t);
  printf(
      "while camera 1 answers its output: archive report and STATUS %lld ms, a viewer's login %lld ms, "
      "camera 2's motion pushed %lld ms after it began\n",
      status, login, motion);
  EXPECT_LT(status, 300);
  EXPECT_LT(login, 300);
  EXPECT_LT(motion, 1000) << "a frame (40 ms) and a pass (100 ms) at most, on a loaded machine more";
  EXPECT_EQ(slow.OutputRequests(), 1u);
}

// Camera 1 refuses the siren's first "on" (500, after 3 s) while its motion
// flickers off and on inside that request, then takes what it is asked:
// the siren is asked on again and the camera holds it on.
TEST_F(EventDaemonTest, ASirenTheCameraRefusedIsAskedAgainAndEndsOn) {
  FedCamera camera;
  camera.AnswerOutputs(500, 3000);
  WriteCameras(camera.Port());
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=1\nActionType00=1\nActionOption00=(Camera 1)DO0 (Output 0)\n");
  ASSERT_TRUE(Start()) << m_daemon.Output();
  ASSERT_TRUE(WaitUntil([&] { return Connected(0); }, 30000)) << m_daemon.Output();
  Viewer viewer(m_daemon.livePort);
  ASSERT_TRUE(viewer.Ok());
  const std::string motion = "DeviceID:10000\r\nEventType:400\r\nEventMsg:\r\nEventEnable:";

  camera.Motion(true);
  ASSERT_TRUE(WaitUntil([&] { return camera.OutputRequests() >= 1; }, 10000)) << m_daemon.Output();
  camera.AnswerOutputs(200, 0);  // the first request keeps its refusal
  camera.Motion(false);
  ASSERT_TRUE(viewer.WaitEvent(motion + "0\r\n", 10000)) << m_daemon.Output();
  camera.Motion(true);
  ASSERT_TRUE(viewer.WaitEvent(motion + "1\r\n", 10000)) << m_daemon.Output();
  EXPECT_EQ(camera.OutputRequests(), 1u) << "the flicker came while the first request was under way";
  ASSERT_TRUE(WaitUntil([&] { return camera.OutputRequests() >= 2; }, 15000)) << "the refused \"on\" is asked again";
  EXPECT_EQ(camera.OutputRequests("?do1=H"), camera.OutputRequests()) << "the camera holds it on";
}

}  // namespace
