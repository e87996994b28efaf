// The QVTEXTSESSION push channel of a logged-in viewer: requests and their
// exact acknowledgements, every push byte for byte, the queues' bounds,
// logout and broken channels, the serial-box relay, and a viewer that
// stops reading.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../base/NetTestPeer.h"
#include "POS/PosTimings.h"
#include "POS/VideoTagger.h"
#include "base/Globals.h"
#include "core/IPCamStatus.h"
#include "daemon/DaemonCommands.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "events/EventActionManager.h"
#include "record/RecordFileManager.h"
#include "servers/LiveServerFixture.h"
#include "support/FakeSerialBox.h"
#include "support/HeapBytes.h"

namespace livetest {
namespace {

class TextSessionTest : public LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) g_CameraID.Set(c, std::to_string(10000 + c).c_str());
  }
  void TearDown() override {
    LiveServerTest::TearDown();
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) g_RecordingStatus[c] = kRECORDING_STATUS_NONE;
    ClearChannelTables();
  }
  // A logged-in viewer with its push channel.
  LoginResult Viewer(const char* user = "viewer") {
    LoginResult r = LoginAs(user);
    EXPECT_EQ(200, r.reply.code);
    return r;
  }
  // The next message on the channel, as raw bytes ("" when none came).
  std::string Next(CQvspClient& c, int ms = 5000) {
    QvspReply r = c.ReadReply(ms);
    return r.ok ? r.raw : std::string();
  }
};

// A push message around its body.
std::string Message(const std::string& method, const std::string& body) {
  return method + " QVTEXTSESSION/1.0\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Ack(bool ok, const std::string& body) {
  return std::string("ACK QVTEXTSESSION/1.0 ") + (ok ? "200 OK" : "606 FAIL") +
         "\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(TextSessionTest, RequestsAndTheirAcknowledgements) {
  LoginResult v = Viewer();
  struct Case {
    const char* name;
    std::string request;
    std::string reply;  // "": none
  };
  const std::vector<Case> cases = {
      {"keep-alive", "KEEPALIVE QVTEXTSESSION/1.0 \r\nContent-Length:0\r\n\r\n", Ack(true, "KEEPALIVE")},
      {"extra words on the start line", "KEEPALIVE QVTEXTSESSION/1.0 more words\r\nContent-Length:0\r\n\r\n",
       Ack(true, "KEEPALIVE")},
      {"another protocol", "TEXTCONNECT QVTEXTSESSION/2.0\r\nIP:127.0.0.1\r\nPort:1\r\nContent-Length:0\r\n\r\n",
       Ack(false, "WRONGPROTOCOLVERSION")},
      {"no protocol word", "KEEPALIVE\r\nContent-Length:0\r\n\r\n", Ack(false, "WRONGPROTOCOLVERSION")},
      {"unknown method", "DANCE QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n", Ack(false, "WRONGMETHOD")},
      {"method word over 43 characters", std::string(44, 'M') + " QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n",
       Ack(false, "WRONGMETHOD")},
      {"protocol word over 31 characters", "KEEPALIVE " + std::string(32, 'P') + "\r\nContent-Length:0\r\n\r\n",
       Ack(false, "WRONGPROTOCOLVERSION")},
      {"no length: no reply", "KEEPALIVE QVTEXTSESSION/1.0\r\nX:1\r\n\r\n", ""},
      {"negative length: no reply", "KEEPALIVE QVTEXTSESSION/1.0\r\nContent-Length:-4\r\n\r\n", ""},
      {"a five-byte body is consumed", "DANCE QVTEXTSESSION/1.0\r\nContent-Length:5\r\n\r\nhello",
       Ack(false, "WRONGMETHOD")},
      {"an acknowledgement is never answered", "ACK QVTEXTSESSION/1.0 200 OK\r\nContent-Length:11\r\n\r\nTEXTOSDINFO",
       ""},
      {"disconnect without a box", "TEXTDISCONNECT QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n",
       Ack(true, "TEXTDISCONNECT")},
      {"box connections need the point-of-sale right",
       "TEXTCONNECT QVTEXTSESSION/1.0\r\nIP:127.0.0.1\r\nPort:9\r\nSerialBox-Type:KTX-R47\r\nContent-Length:0\r\n\r\n",
       Ack(false, "TEXTCONNECT")},
      {"box tests too",
       "TEXTTESTCONNECT "
       "QVTEXTSESSION/1.0\r\nIP:127.0.0.1\r\nPort:9\r\nSerialBox-Type:KTX-R47\r\nContent-Length:0\r\n\r\n",
       Ack(false, "TEXTTESTCONNECT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(v.conn->Send(c.request));
    if (c.reply.empty()) {
      EXPECT_EQ("", Next(*v.conn, 300));
    } else {
      EXPECT_EQ(c.reply, Next(*v.conn));
    }
  }
  EXPECT_TRUE(m_server->CheckUserSession(v.session));  // the session went on throughout
}

TEST_F(TextSessionTest, EveryPushByteForByte) {
  LoginResult v = Viewer();
  g_IMVCameraPosition.Set(2, "Disable");
  g_IMVCameraPosition.Set(3, "Ground");
  struct Case {
    const char* name;
    std::function<void()> push;
    std::string bytes;
  };
  const std::string p = "QVTEXTSESSION/1.0";
  const std::vector<Case> cases = {
      {"event of a camera", [&] { m_server->SendEventActionToLiveViewer(EVENT_ONEDGE_MOTION, TRUE, "", 10001); },
       Message("EVENTACTIONINFO", "DeviceID:10001\r\nEventType:400\r\nEventMsg:\r\nEventEnable:1\r\n")},
      {"system event", [&] { m_server->SendEventActionToLiveViewer(System_DiskAbnormal, TRUE, "x", 5); },
       Message("EVENTACTIONINFO", "EventType:107\r\nEventEnable:1\r\n")},
      {"disabled lens", [&] { m_server->UpdateIMVCameraPosition(10002); },
       "IMVCAMERAPOSITION " + p + "\r\nCameraID:10002\r\nCameraPosition:4294967295\r\nContent-Length:0\r\n\r\n"},
      {"ground lens of id 20003", [&] { m_server->UpdateIMVCameraPosition(20003); },
       "IMVCAMERAPOSITION " + p + "\r\nCameraID:20003\r\nCameraPosition:2\r\nContent-Length:0\r\n\r\n"},
      {"manual recording", [&] { m_server->NotifyManualRecordingChanged(1); },
       "MANUALRECORDING " + p + "\r\nManualRecording-State:1\r\nContent-Length:0\r\n\r\n"},
      {"e-map pop-up", [&] { m_server->PopupEMap(); }, "POPUPEMAP " + p + "\r\nContent-Length:0\r\n\r\n"},
      {"point-of-sale transaction",
       [&] {
         CQVSPServer::HandleTextSession(3, 10001, "SALE 1.00", 5, TRUE, FALSE, FALSE, 1, 2, 3, 4, 65001, m_server);
       },
       "TEXTTRANSACTION " + p +
           "\r\nPosID:3\r\nCameraID:10001\r\nDisplayTimeout:5\r\nNewTransaction:1\r\nCompleteTransaction:0\r\n"
           "UseDefaultRect:0\r\nTop:1\r\nBottom:2\r\nLeft:3\r\nRight:4\r\nCodepage:65001\r\nContent-Length:9\r\n\r\n"
           "SALE 1.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.push();
    EXPECT_EQ(c.bytes, Next(*v.conn));
  }
  m_server->SendProfileInfoToLiveViewer();
  QvString profile;
  m_server->GetProfileString(profile);
  EXPECT_EQ("PROFILEINFO " + p + "\r\nContent-Length:" + std::to_string(profile.size()) + "\r\n\r\n" + profile,
            Next(*v.conn));
}

// A session on a connection of the test's own, its thread not started, or
// started: for the pushes no caller makes and the queue bounds.
class LoneSession {
 public:
  LoneSession() {
    int port = 0;
    const int listener = nettest::ListenLoopback(1, &port);
    client.reset(new CQvspClient(port));
    const int fd = nettest::AcceptWithin(listener, 5000);
    close(listener);
    session.Assign(static_cast<SOCKET>(fd));
    TextSessionTimings t;
    t.cycleMs = 1;
    session.SetTimings(t);
  }
  CTextSession session;
  std::unique_ptr<CQvspClient> client;
};

TEST_F(TextSessionTest, QueueBoundsAndRarePushes) {
  LoneSession lone;
  for (int i = 0; i < 301; ++i) lone.session.UpdateLiveViewProfileInfo(QvString("p"));
  EXPECT_EQ(151u, lone.session.ProfileQueueSize());
  for (int i = 0; i < 1005; ++i) lone.session.PutLiveViewEventAction(QvString("e"));
  EXPECT_EQ(1000u, lone.session.EventQueueSize());

  LoneSession kick;
  kick.session.SetLiveViewKickByServer(Kick_RemoveUser);
  kick.session.UpdateLiveViewIODevice(QvString("DeviceCount: 0\r\n"));
  kick.session.UpdateLiveViewIODevice(QvString("DeviceCount: 0\r\n"));  // equal: not queued again
  kick.session.UpdateIODeviceInfoString(QvString("DeviceCount: 1\r\n"));
  kick.session.UpdateLiveViewIODevice(QvString("DeviceCount: 1\r\n"));
  ASSERT_TRUE(kick.session.Create());
  EXPECT_EQ("KICKBYSERVER QVTEXTSESSION/1.0\r\nContent-Length:14\r\n\r\nKickReason:2\r\n",
            kick.client->ReadReply(5000).raw);
  EXPECT_EQ("IODEVICEINFO QVTEXTSESSION/1.0\r\nContent-Length:16\r\n\r\nDeviceCount: 0\r\n",
            kick.client->ReadReply(5000).raw);
  EXPECT_FALSE(kick.client->ReadReply(300).ok);
  EXPECT_TRUE(kick.session.SendTextOsd("Arial", 12, 1, 0, 1, 255, 0, 50));
  EXPECT_EQ(
      "TEXTOSDINFO QVTEXTSESSION/1.0\r\nFont-Name:Arial\r\nFont-Size:12\r\nIs-Bold:1\r\nIs-Italic:0\r\n"
      "Is-Edge:1\r\nFont-Color:255\r\nBG-Color:0\r\nBG-Opacity:50\r\nContent-Length:0\r\n\r\n",
      kick.client->ReadReply(5000).raw);
  EXPECT_TRUE(kick.session.CheckRemoteClientTimeOut());
}

// Between cycles the session sleeps until the viewer sends, a notice is
// queued or it stops: with a cycle far longer than the bounds below, each
// is still served at once.
TEST_F(TextSessionTest, AnIdleSessionWakesForItsWork) {
  auto lone = std::make_unique<LoneSession>();
  TextSessionTimings t;
  t.cycleMs = 10000;
  lone->session.SetTimings(t);
  ASSERT_TRUE(lone->session.Create());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto within = [](const std::chrono::steady_clock::time_point& start) {
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000);
  };

  auto start = std::chrono::steady_clock::now();
  lone->session.PutLiveViewEventAction(QvString("EventType:100\r\nEventEnable:1\r\n"));
  EXPECT_EQ(Message("EVENTACTIONINFO", "EventType:100\r\nEventEnable:1\r\n"), lone->client->ReadReply(5000).raw);
  EXPECT_TRUE(within(start)) << "a queued notice waited for the cycle";

  start = std::chrono::steady_clock::now();
  ASSERT_TRUE(lone->client->Send("KEEPALIVE QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n"));
  EXPECT_EQ(Ack(true, "KEEPALIVE"), lone->client->ReadReply(5000).raw);
  EXPECT_TRUE(within(start)) << "a request waited for the cycle";

  // Both of two requests in one segment, though the socket has nothing
  // more to read after the first.
  start = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      lone->client->Send("KEEPALIVE QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n"
                         "DANCE QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n"));
  EXPECT_EQ(Ack(true, "KEEPALIVE"), lone->client->ReadReply(5000).raw);
  EXPECT_EQ(Ack(false, "WRONGMETHOD"), lone->client->ReadReply(5000).raw);
  EXPECT_TRUE(within(start)) << "the second request waited for the cycle";

  start = std::chrono::steady_clock::now();
  lone.reset();
  EXPECT_TRUE(within(start)) << "the stop waited for the cycle";

  // A backlog keeps the cycle's pace, and the stop still cuts it short.
  auto backlog = std::make_unique<LoneSession>();
  backlog->session.SetTimings(t);
  backlog->session.PopupEMap();
  backlog->session.PopupEMap();
  ASSERT_TRUE(backlog->session.Create());
  EXPECT_EQ(Message("POPUPEMAP", ""), backlog->client->ReadReply(5000).raw);
  EXPECT_FALSE(backlog->client->ReadReply(300).ok) << "the second came before its cycle";
  start = std::chrono::steady_clock::now();
  backlog.reset();
  EXPECT_TRUE(within(start)) << "the stop waited for the cycle";
}

TEST_F(TextSessionTest, RecordingStatesPushedOnChange) {
  LoginResult v = Viewer();
  auto states = [&](int n) {
    std::vector<std::string> got;
    for (int i = 0; i < n; ++i) got.push_back(Next(*v.conn, 2000));
    return got;
  };
  auto event = [](int cam, int type) {
    const std::string body = "DeviceID:" + std::to_string(10000 + cam) + "\r\nEventType:" + std::to_string(type) +
                             "\r\nEventMsg:\r\nEventEnable:1\r\n";
    return "EVENTACTIONINFO QVTEXTSESSION/1.0\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  m_server->UpdateCameraRecordingStatus(0);  // first time: every camera
  std::vector<std::string> first = states(9);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(event(c, 500), first[c]);
  struct Case {
    RECORDING_STATUS state;
    int pushed;
  };
  for (const Case& c : std::vector<Case>{{kRECORDING_STATUS_RECORDING, 501},
                                         {kRECORDING_STATUS_MOTION, 503},
                                         {kRECORDING_STATUS_EVENT, 502},
                                         {kRECORDING_STATUS_NONE, 500}}) {
    g_RecordingStatus[4] = c.state;
    m_server->UpdateCameraRecordingStatus(0);
    EXPECT_EQ(event(4, c.pushed), Next(*v.conn));
    m_server->UpdateCameraRecordingStatus(0);  // unchanged: nothing
    EXPECT_EQ("", Next(*v.conn, 200));
  }
  // PLAY pushes them all again, and the played camera's lens position
  // (another queue, so it may come between them).
  Put(Pool(), 0, kPACKET_TYPE_I, 0, Payload(0));
  QvspStream s = Open("QVSP/1.0", "0", v.session);
  ASSERT_EQ(200, s.play.code);
  std::vector<std::string> events, lens;
  for (const std::string& m : states(10)) (m.compare(0, 15, "EVENTACTIONINFO") == 0 ? events : lens).push_back(m);
  ASSERT_EQ(9u, events.size());
  for (int c = 0; c < 9; ++c) EXPECT_EQ(event(c, 500), events[c]);
  EXPECT_EQ(std::vector<std::string>{"IMVCAMERAPOSITION QVTEXTSESSION/1.0\r\nCameraID:10000\r\nCameraPosition:0\r\n"
                                     "Content-Length:0\r\n\r\n"},
            lens);
}

TEST_F(TextSessionTest, PlayPushesThePlayedCamerasStates) {
  // Camera 2 watches its connection and its first input; that input is on
  // before the viewer comes and stays on, so PLAY sends the input's state
  // and re-sends the rule's on-screen notice (shown with camera 2's id).
  vigiltest::WriteFile(m_root.Path("/etc/nvr/eventaction.ini"),
                       "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=50\nEnable=1\nAlwaysActivate=1\n"
                       "[DigitalInput]\nEventCount=1\n[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 2\n"
                       "Pin=0\nAlwaysActivate=1\nActionCount=1\nActionType00=4\nActionOption00=1\n");
  g_InputPinEnable[1] = 1;
  g_statInfo.g_dwDIAlert[1] = 1;
  // The engine's own thread samples the input through the monitor every
  // pass and sends through the live server: both stay for the engine's
  // whole life (declared first, so gone last), or a pass reads the input
  // off before PLAY.
  struct DaemonParts {
    CIPCamMonitor monitor;
    explicit DaemonParts(CQVSPServer* server) {
      g_pIPCamMonitor = &monitor;
      g_pQvspServer = server;
      ConnectCameraMonitor();
      ConnectFramePath();
    }
    ~DaemonParts() {
      g_pIPCamMonitor = nullptr;
      g_pQvspServer = nullptr;
      ConnectCameraMonitor();
      ConnectFramePath();
    }
  } daemon(m_server);
  CEventActionManager engine;
  engine.SetActionPeers({m_server, nullptr, &g_CameraID});
  ASSERT_TRUE(engine.Initialize());
  ASSERT_TRUE(engine.Start());
  IODevInfo camera2;
  camera2.szName = "Camera 2";
  camera2.cam_id = 1;
  camera2.inputNum = 1;
  engine.Registry().AddIODevice(camera2);
  engine.HandleDigitalInput();  // no viewer yet: nobody sees this notice
  g_pEventManager = &engine;
  m_server->SetEventRules(&engine);
  LoginResult v = Viewer();
  Put(Pool(), 1, kPACKET_TYPE_I, 0, Payload(0));
  QvspStream s = Open("QVSP/2.0", "10001_Original", v.session);
  ASSERT_EQ(200, s.play.code);
  std::vector<std::string> events, lens;
  for (int i = 0; i < 13; ++i) {
    const std::string m = Next(*v.conn, 2000);
    (m.compare(0, 15, "EVENTACTIONINFO") == 0 ? events : lens).push_back(m);
  }
  m_server->SetEventRules(nullptr);
  g_pEventManager = nullptr;
  ASSERT_EQ(12u, events.size());
  EXPECT_NE(std::string::npos, lens[0].find("CameraID:10001\r\n"));
  // After the nine recording states: signal lost (off) and the camera's inputs.
  EXPECT_EQ(Message("EVENTACTIONINFO", "DeviceID:10001\r\nEventType:50\r\nEventMsg:\r\nEventEnable:0\r\n"), events[9]);
  EXPECT_EQ(Message("EVENTACTIONINFO", "DeviceID:10001\r\nEventType:200\r\nEventMsg:\r\nEventEnable:1\r\n"),
            events[10]);
  EXPECT_EQ(
      Message("EVENTACTIONINFO", "DeviceID:10001\r\nEventType:200\r\nEventMsg:Camera2 Input0\r\nEventEnable:1\r\n"),
      events[11]);
  EXPECT_EQ("", Next(*v.conn, 300));  // the input held: no pass sent it again
  engine.UnInitialize();
  g_statInfo.g_dwDIAlert[1] = 0;
  g_statInfo.ClearEdgeFlags();
  g_InputPinEnable[1] = 0;
}

TEST_F(TextSessionTest, DiskNoticesAtLogin) {
  CEventActionManager events;
  CRecordFileManager record;
  g_pEventManager = &events;
  g_pRecordFileManager = &record;
  ConnectFramePath();
  m_server->SetEventRules(&events);
  // The disk-full rule brings the disk-abnormal rule with it.
  vigiltest::WriteFile(m_root.Path("/etc/nvr/eventaction.ini"),
                       "[System]\nEventCount=1\n[SystemEvent00]\nType=100\nEnable=1\nAlwaysActivate=1\n");
  ASSERT_TRUE(events.Initialize());
  record.SetDiskStates(TRUE, TRUE);
  LoginResult old = LoginAs("viewer");
  LoginResult v2 = LoginAs("viewer", kPassword, 1, "QVSP/2.0", "2.0");
  m_server->SetEventRules(nullptr);
  g_pEventManager = nullptr;
  g_pRecordFileManager = nullptr;
  ConnectFramePath();
  const std::string full = Message("EVENTACTIONINFO", "EventType:100\r\nEventEnable:1\r\n");
  EXPECT_EQ(full, Next(*old.conn));
  EXPECT_EQ("", Next(*old.conn, 200));  // the 1.0 login checks the full disks only
  EXPECT_EQ(full, Next(*v2.conn));
  EXPECT_EQ(Message("EVENTACTIONINFO", "EventType:107\r\nEventEnable:1\r\n"), Next(*v2.conn));
}

TEST_F(TextSessionTest, LogoutOnTheChannelOrByClosing) {
  LoginResult a = Viewer();
  LoginResult b = Viewer();
  ASSERT_TRUE(a.conn->Send("USERLOGOUT QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n"));
  EXPECT_EQ(Ack(true, "USERLOGOUT"), Next(*a.conn));
  b.conn->Close();
  // Within one housekeeping pass after the sessions ended, both are gone.
  EXPECT_TRUE(WaitFor([&] {
    m_server->Housekeeping();
    return !m_server->CheckUserSession(a.session) && !m_server->CheckUserSession(b.session);
  }));
  EXPECT_TRUE(a.conn->WaitClosed(5000));
  EXPECT_EQ(0, m_server->GetTextSessionCount());
  EXPECT_EQ(500, Request(QvspRequestText("GETPROFILES", "/", "QVSP/2.0", 1,
                                         "User-Session-No: " + std::to_string(a.session) + "\r\n"))
                     .code);
}

TEST_F(TextSessionTest, DaemonCommandsReachTheChannel) {
  DaemonScope daemon(m_server);
  LoginResult v = Viewer();
  g_IMVCameraPosition.Set(5, "Ceiling");
  HandleCommand(0, 6, "LENSUPDATED", 11);
  HandleCommand(0, 1, "STARTMANUREC", 12);
  HandleCommand(0, 1, "SSUPDATED", 9);
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) got.push_back(Next(*v.conn));
  std::sort(got.begin(), got.end());  // three queues: their order depends on the session's cycles
  EXPECT_EQ("IMVCAMERAPOSITION QVTEXTSESSION/1.0\r\nCameraID:10005\r\nCameraPosition:1\r\nContent-Length:0\r\n\r\n",
            got[0]);
  EXPECT_EQ("MANUALRECORDING QVTEXTSESSION/1.0\r\nManualRecording-State:1\r\nContent-Length:0\r\n\r\n", got[1]);
  EXPECT_EQ(0u, got[2].find("PROFILEINFO QVTEXTSESSION/1.0\r\n"));
}

std::string BoxRequest(const char* method, const vigiltest::CFakeSerialBox& box, const char* type = "KTX-R47") {
  return std::string(method) + " QVTEXTSESSION/1.0\r\nIP:" + box.Address() + "\r\nPort:" + std::to_string(box.Port()) +
         "\r\nSerialBox-Type:" + type + "\r\nContent-Length:0\r\n\r\n";
}

std::string Relay(const std::string& text) {
  return "TEXTCONNECTDATA QVTEXTSESSION/1.0\r\nContent-Length:" + std::to_string(text.size()) + "\r\n\r\n" + text;
}

// The serial-box waits shortened for the test's lifetime.
struct ShortBoxWaits {
  ShortBoxWaits() : saved(GetPosTimings()) {
    PosTimings t = saved;
    t.syncConnectMs = 1000;
    t.connectMs = 1000;
    t.readWaitMs = 50;
    t.stopWaitMs = 3000;
    SetPosTimings(t);
  }
  ~ShortBoxWaits() { SetPosTimings(saved); }
  PosTimings saved;
};

TEST_F(TextSessionTest, SerialBoxRelay) {
  ShortBoxWaits waits;
  LoginResult admin = LoginAs("admin");
  ASSERT_EQ(200, admin.reply.code);
  CQvspClient& c = *admin.conn;

  vigiltest::CFakeSerialBox first, second, one;
  ASSERT_TRUE(first.Ok() && second.Ok() && one.Ok());
  ASSERT_TRUE(c.Send(BoxRequest("TEXTTESTCONNECT", first)));
  EXPECT_EQ(Ack(true, "TEXTTESTCONNECT"), Next(c));
  EXPECT_TRUE(first.WaitAccepted("DATA", 1));
  ASSERT_TRUE(c.Send(BoxRequest("TEXTCONNECT", first, "TCP Client")));  // a kind with no receiver
  EXPECT_EQ(Ack(false, "TEXTCONNECT"), Next(c));
  ASSERT_TRUE(first.Stop("DATA"));
  ASSERT_TRUE(c.Send(BoxRequest("TEXTTESTCONNECT", first)));  // nobody listens any more
  EXPECT_EQ(Ack(false, "TEXTTESTCONNECT"), Next(c));

  ASSERT_TRUE(c.Send(BoxRequest("TEXTCONNECT", one)));
  EXPECT_EQ(Ack(true, "TEXTCONNECT"), Next(c));
  ASSERT_TRUE(one.WaitAccepted("BEAT", 1));
  // Exactly the box's bytes but its zero bytes; no connection marker.
  ASSERT_TRUE(one.Say(std::string("ITEM 1\r\n\x01\0\x02", 11)));
  EXPECT_EQ(Relay("ITEM 1\r\n\x01\x02"), Next(c));

  // A second connection replaces the first: only its text comes.
  ASSERT_TRUE(c.Send(BoxRequest("TEXTCONNECT", second)));
  EXPECT_EQ(Ack(true, "TEXTCONNECT"), Next(c));
  ASSERT_TRUE(second.WaitAccepted("BEAT", 1));
  one.Say("stale");
  ASSERT_TRUE(second.Say("TOTAL 9"));
  EXPECT_EQ(Relay("TOTAL 9"), Next(c));
  EXPECT_TRUE(one.Received().empty() && second.Received().empty()) << "the recorder never writes to a box";

  // Destroyed while text flows: every message that came is whole, and the
  // channel ends.
  std::thread flood([&] { second.Flood(3000, 700); });
  ASSERT_TRUE(c.ReadReply(5000).ok);
  EXPECT_EQ(200, Request(QvspRequestText("USERLOGOUT", "/", "QVSP/1.0", 3,
                                         "User-Session-No: " + std::to_string(admin.session) + "\r\n"))
                     .code);
  std::string rest;
  EXPECT_TRUE(c.WaitClosed(5000, &rest));
  second.Close("DATA");
  flood.join();
  // The box's bytes may reach the relay split or joined, so each message
  // carries any number of them; only the last may be cut by the shutdown.
  const std::string head = "TEXTCONNECTDATA QVTEXTSESSION/1.0\r\nContent-Length:";
  size_t at = 0;
  while (rest.compare(at, head.size(), head) == 0) {
    size_t end = rest.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    size_t length = std::stoul(rest.substr(at + head.size(), end - at - head.size()));
    size_t body = end + 4;
    if (rest.size() < body + length) break;
    EXPECT_EQ(std::string(length, 'F'), rest.substr(body, length));
    at = body + length;
  }
  const std::string tail = rest.substr(at);
  if (tail.size() <= head.size()) {
    EXPECT_EQ(0, head.compare(0, tail.size(), tail)) << "only the last message may be cut";
  } else {
    EXPECT_EQ(0, tail.compare(0, head.size(), head)) << "only the last message may be cut";
    size_t i = head.size();
    while (i < tail.size() && isdigit(static_cast<unsigned char>(tail[i]))) ++i;
    const std::string blank = "\r\n\r\n";
    size_t j = 0;
    while (i < tail.size() && j < blank.size() && tail[i] == blank[j]) ++i, ++j;
    if (i < tail.size()) {
      EXPECT_EQ(blank.size(), j);
      EXPECT_EQ(std::string(tail.size() - i, 'F'), tail.substr(i));
    }
  }
}

// A request's answer frees its turn: a viewer that waits for the answer
// and asks again at once is answered, never refused as "under way".
TEST_F(TextSessionTest, AnAnsweredBoxRequestLeavesTheNextItsTurn) {
  ShortBoxWaits waits;
  LoginResult admin = LoginAs("admin");
  ASSERT_EQ(200, admin.reply.code);
  CQvspClient& c = *admin.conn;
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  // The box queues every connect however late it takes them, so each test
  // passes: one refused as "under way" fails, and never reaches the box.
  constexpr size_t kTests = 200;
  for (size_t i = 0; i < kTests; ++i) {
    ASSERT_TRUE(c.Send(BoxRequest("TEXTTESTCONNECT", box)));
    ASSERT_EQ(Ack(true, "TEXTTESTCONNECT"), Next(c))
        << "request " << i << "; " << box.Accepted("DATA") << " at the box";
  }
  EXPECT_TRUE(box.WaitAccepted("DATA", kTests)) << box.Accepted("DATA") << " of " << kTests << " reached the box";
}

// A box connection to a box that does not answer takes the connect's whole
// wait (5 s): the keep-alive sent behind it is answered at once, as the live
// view's rule (3 s, then 3 s more) needs, and the connection's own answer
// still comes, after it.
TEST_F(TextSessionTest, ADeadBoxHoldsUpNoOtherAnswer) {
  ShortBoxWaits waits;
  PosTimings t = GetPosTimings();
  t.syncConnectMs = 5000;
  SetPosTimings(t);
  LoginResult admin = LoginAs("admin");
  ASSERT_EQ(200, admin.reply.code);
  CQvspClient& c = *admin.conn;
  vigiltest::CFakeSerialBox dead;
  ASSERT_TRUE(dead.Ok());
  ASSERT_TRUE(dead.Stop("DATA"));
  ASSERT_TRUE(dead.Stop("BEAT"));

  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.Send(BoxRequest("TEXTCONNECT", dead)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the box's connect under way
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.Send("KEEPALIVE QVTEXTSESSION/1.0 \r\nContent-Length:0\r\n\r\n"));
  const std::string first = Next(c, 10000);
  const long long answered =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  m_clock.Advance(t.syncConnectMs + 1000);  // the connect's wait runs out
  const std::string second = Next(c, 15000);
  const long long connectEnded =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
  printf("keep-alive answered %lld ms after it was sent; the dead box's answer %lld ms after the connect\n", answered,
         connectEnded);
  EXPECT_EQ(Ack(true, "KEEPALIVE"), first);
  EXPECT_LT(answered, 1000);
  EXPECT_EQ(Ack(false, "TEXTCONNECT"), second);
  EXPECT_TRUE(m_server->CheckUserSession(admin.session));
}

// A viewer that asks for box after box while one connect waits out its
// box: each is refused at once, the recorder keeps nothing of them, and the
// session answers its keep-alive and the connect under way as before.
TEST_F(TextSessionTest, BoxRequestsWhileOneIsUnderWayAreRefusedAtOnce) {
  ShortBoxWaits waits;
  PosTimings t = GetPosTimings();
  t.syncConnectMs = 5000;
  SetPosTimings(t);
  LoginResult admin = LoginAs("admin");
  ASSERT_EQ(200, admin.reply.code);
  CQvspClient& c = *admin.conn;
  vigiltest::CFakeSerialBox dead;
  ASSERT_TRUE(dead.Ok());
  ASSERT_TRUE(dead.Stop("DATA"));
  ASSERT_TRUE(dead.Stop("BEAT"));
  ASSERT_TRUE(c.Send(BoxRequest("TEXTCONNECT", dead)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the box's connect under way

  constexpr int kRequests = 60000;
  const std::string connect = BoxRequest("TEXTCONNECT", dead);
  const std::string test = BoxRequest("TEXTTESTCONNECT", dead);
  const std::string keepAlive = "KEEPALIVE QVTEXTSESSION/1.0 \r\nContent-Length:0\r\n\r\n";
  const std::string refusedConnect = Ack(false, "TEXTCONNECT");
  const std::string refusedTest = Ack(false, "TEXTTESTCONNECT");
  const std::string kept = Ack(true, "KEEPALIVE");
  // The answers are counted as they come, over the pieces' edges.
  std::atomic<int> refusedConnects{0}, refusedTests{0};
  std::atomic<bool> keptAlive{false};
  std::thread reader([&] {
    std::string window;
    char buffer[65536];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (!keptAlive && std::chrono::steady_clock::now() < until) {
      pollfd p{c.Fd(), POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      const ssize_t n = recv(c.Fd(), buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      window.append(buffer, static_cast<size_t>(n));
      size_t done = 0;
      for (;;) {
        const size_t at = window.find("ACK QVTEXTSESSION/1.0 ", done);
        if (at == std::string::npos) break;
        if (window.compare(at, refusedTest.size(), refusedTest) == 0) {
          ++refusedTests;
          done = at + refusedTest.size();
        } else if (window.compare(at, refusedConnect.size(), refusedConnect) == 0) {
          ++refusedConnects;
          done = at + refusedConnect.size();
        } else if (window.compare(at, kept.size(), kept) == 0) {
          keptAlive = true;
          done = at + kept.size();
        } else if (window.size() - at < refusedTest.size()) {
          done = at;  // the rest of it is still to come
          break;
        } else {
          done = at + 1;
        }
      }
      window.erase(0, std::max(done, window.size() > refusedTest.size() ? window.size() - refusedTest.size() : 0));
    }
  });
  const size_t heapBefore = vigiltest::LiveHeapBytes();
  const auto begin = std::chrono::steady_clock::now();
  std::string batch;
  bool sent = true;
  for (int i = 0; sent && i < kRequests; ++i) {
    batch += i % 2 == 0 ? connect : test;
    if (batch.size() > 60000 || i + 1 == kRequests) {
      sent = c.Send(batch);
      batch.clear();
    }
  }
  ASSERT_TRUE(sent);
  ASSERT_TRUE(c.Send(keepAlive));
  reader.join();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const long long grew = static_cast<long long>(vigiltest::LiveHeapBytes()) - static_cast<long long>(heapBefore);
  printf("%d box requests sent and answered in %.1f s; the heap grew by %lld bytes\n", kRequests, took, grew);
  EXPECT_TRUE(keptAlive);
  EXPECT_EQ(kRequests / 2, refusedConnects.load());
  EXPECT_EQ(kRequests / 2, refusedTests.load());
  EXPECT_LT(grew, 2 * 1024 * 1024);

  // Disconnects behind it are kept as one, each still answered after it.
  const std::string disconnect = "TEXTDISCONNECT QVTEXTSESSION/1.0\r\nContent-Length:0\r\n\r\n";
  ASSERT_TRUE(c.Send(disconnect + disconnect + disconnect));
  m_clock.Advance(t.syncConnectMs + 1000);  // the connect's wait runs out
  EXPECT_EQ(Ack(false, "TEXTCONNECT"), Next(c, 15000));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Ack(true, "TEXTDISCONNECT"), Next(c)) << i;
  ASSERT_TRUE(c.Send(keepAlive));
  EXPECT_EQ(kept, Next(c));
  EXPECT_TRUE(m_server->CheckUserSession(admin.session));
}

TEST_F(TextSessionTest, ViewerThatStopsReadingStallsNoOne) {
  TextSessionTimings t;
  t.cycleMs = 1;
  // Far above the bound below, so a producer held by the staller shows.
  t.sendDeadlineMs = 2000;
  m_server->SetTextSessionTimings(t);
  constexpr int kViewers = 4;
  constexpr int kNotices = 150;
  std::vector<LoginResult> viewers;
  for (int i = 0; i < kViewers; ++i) viewers.push_back(Viewer());
  int small = 4096;
  setsockopt(viewers[0].conn->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));

  std::vector<int> got(kViewers, 0);
  std::vector<std::thread> readers;
  for (int i = 1; i < kViewers; ++i) {
    readers.emplace_back([&, i] {
      while (got[i] < kNotices + 2) {
        QvspReply r = viewers[i].conn->ReadReply(10000);
        if (!r.ok) break;
        ++got[i];
      }
    });
  }
  const QvString big(std::string(60000, 'n').c_str());
  long worstUs = 0;
  auto timed = [&](const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    worstUs = std::max<long>(
        worstUs,
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  };
  for (int n = 0; n < kNotices; ++n) {
    timed([&] { m_server->SendEventActionToLiveViewer(Digital_Input, TRUE, big, 60000 + n); });
    if (n == 10) timed([&] { m_server->NotifyManualRecordingChanged(1); });
    if (n == 20) timed([&] { m_server->PopupEMap(); });
    timed([&] { m_server->Housekeeping(); });
  }
  for (std::thread& r : readers) r.join();
  EXPECT_LT(worstUs, 1000000);
  for (int i = 1; i < kViewers; ++i) EXPECT_EQ(kNotices + 2, got[i]) << "viewer " << i;
  // The staller's channel missed its send deadline: it ended and took its login with it.
  EXPECT_TRUE(WaitFor([&] {
    m_server->Housekeeping();
    return !m_server->CheckUserSession(viewers[0].session);
  }));
  EXPECT_EQ(kViewers - 1, m_server->GetTextSessionCount());
}

}  // namespace
}  // namespace livetest
