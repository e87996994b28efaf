// The Samsung2 event monitors (Digest long-poll, line rules) and driver
// against the fake camera and a recording RTSP peer (relaying to the
// GStreamer RTSP server for the streams), and the family through the camera
// monitor.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Samsung2/Samsung2Fake.h"
#include "IPCamNAS/Samsung2/Samsung2IPCam.h"
#include "IPCamNAS/Samsung2/Samsung2IPCamInfo.h"
#include "IPCamNAS/Samsung2/Samsung2Monitors.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/QvAssert.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace samsung2test {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::CRtspRecorder;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

TEST(Samsung2Lines, InputsAndMotion) {
  struct Inputs {
    const char* text;
    int inputs;
    int bits;  // -1: no report
  } inputs[] = {
      {"IO00 : H\r\nIO01 : L\r\n", 2, 1},
      {"IO00 : H\r\n", 2, -1},
      {"IO00 : L\r\nIO01 : H\r\n", 2, 2},
      {"IO00 : H\r\nIO01 : H\r\nIO02 : L\r\nIO03 : L\r\nIO04 : L\r\nIO05 : L\r\nIO06 : L\r\n", 8, -1},
      {"IO00 : H\r\nIO01 : H\r\nIO02 : L\r\nIO03 : L\r\nIO04 : L\r\nIO05 : L\r\nIO06 : L\r\nIO07 : H\r\n", 8, 131},
  };
  for (const Inputs& c : inputs) {
    DWORD bits = 0;
    EXPECT_EQ(CSamsung2IOHandler::InputBits(c.text, c.inputs, &bits) != FALSE, c.bits >= 0) << c.text;
    if (c.bits >= 0) {
      EXPECT_EQ(bits, static_cast<DWORD>(c.bits)) << c.text;
    }
  }
  const std::string allLow =
      "IV[Passing]:L IV[Entering]:L IV[Exiting]:L IV[Appearing]:L IV[Disappearing]:L "
      "IV[Scene Change]:L\r\n";
  struct Motion {
    std::string text;
    bool analytics;
    int motion;
  } motions[] = {
      {"Motion : H\r\n", false, 1},
      {"Motion : H\r\nMotion : L\r\n", false, 0},
      {"nothing\r\n", false, -1},
      {"IV[Passing]:L\r\n", true, -1},
      {allLow, true, 0},
      {allLow + "IV[Scene Change]:H\r\n", true, 1},
      {"Motion : H\r\n", true, -1},
  };
  for (const Motion& c : motions) EXPECT_EQ(CSamsung2MDReceiver::MotionOf(c.text, c.analytics), c.motion) << c.text;
}

class Samsung2WorkerTest : public ::testing::Test {
 protected:
  Samsung2WorkerTest() { CCallbackRecorder::s_current = &m_events; }
  ~Samsung2WorkerTest() override { CCallbackRecorder::s_current = nullptr; }
  LITE_CONNECT_PARAM Record(const char* model = "SNC-B2335", long id = 0, LITE_PROTOCOL protocol = LITE_PROTOCOL_UDP) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SAMSUNG2, protocol);
    p.Brand = LITE_BRAND_SAMSUNG;
    p.ID = id;
    return p;
  }
  void Store(const LITE_CONNECT_PARAM& p, eCompressType format, BOOL audio) {
    CAMERA_VIDEO_PARAM stored;
    stored.VideoFormatValue = format;
    stored.bEnableAudio = audio;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, TRUE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &stored, &flags));
  }

  // Assertion lines of a record that is not UDP but streams over UDP.
  static int StreamsOverUdpLines() {
    const std::string log = vigiltest::ReadFile(QvAssertLogPath());
    int n = 0;
    for (size_t at = log.find("streams over UDP"); at != std::string::npos; at = log.find("streams over UDP", at + 1)) {
      ++n;
    }
    return n;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSamsung2FakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(Samsung2WorkerTest, InputMonitorJoinsSplitLines) {
  m_cam.Set("qop", "auth,auth-int");
  m_cam.Events("/cgi-bin/io", {"IO00 : H\r\nIO01 : L\r\n", "IO0", "0 : L\r\nIO01 : H\r\n", "IO00 : L\r\n"});
  CSamsung2IOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetUsernamePassword("admin", "secret");
  io.SetDOStatus(2);
  EXPECT_FALSE(io.Create(0, 2));
  ASSERT_TRUE(io.Create(2, 2));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  io.Release();
  // The first read reports; the split line is joined; input 0 alone is not.
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"dio:1/2", "dio:2/2"}));
  const std::vector<FakeRequest> log = m_cam.LogOf("/cgi-bin/io");
  ASSERT_EQ(log.size(), 2u);  // challenge, then the authorised request
  EXPECT_EQ(log[0].raw, "GET /cgi-bin/io?submenu=input&action=monitor HTTP/1.0\r\n\r\n");
  EXPECT_EQ(m_cam.Authorised("/cgi-bin/io").size(), 1u);
  EXPECT_EQ(CSamsung2FakeCamera::Param(log[1], "qop"), "auth");
}

TEST_F(Samsung2WorkerTest, RefusedChallengeIsRetriedAfterTheSpacing) {
  CamTimings t = camkittest::ShortTimings();
  t.reconnectSpacingMs = 300;
  CCamTimingOverride timing(t);
  m_cam.Set("qop", "auth-int");  // nothing the monitor can answer
  CSamsung2MDReceiver md;
  ASSERT_TRUE(md.Connect(FALSE, "127.0.0.1", m_cam.Port(), "admin", "secret", 1, CCallbackRecorder::Motion, 7));
  EXPECT_FALSE(md.Connect(FALSE, "127.0.0.1", m_cam.Port(), "admin", "secret", 1, CCallbackRecorder::Motion, 7));
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/motion", 3, 5000));
  md.Disconnect();
  const std::vector<FakeRequest> log = m_cam.LogOf("/cgi-bin/motion");
  EXPECT_EQ(CSamsung2FakeCamera::Param(log[1], "response"), "");
  EXPECT_GE(log[2].atMs - log[1].atMs, 250u);
  EXPECT_TRUE(m_events.Events().empty());

  // Accepted: each connection its own client nonce; motion reported.
  m_cam.Set("qop", "auth");
  m_cam.ClearLog();
  m_cam.Events("/cgi-bin/motion", {"Motion : H\r\n", "Motion : H\r\nMotion : L\r\n"});
  ASSERT_TRUE(md.Connect(FALSE, "127.0.0.1", m_cam.Port(), "admin", "secret", 1, CCallbackRecorder::Motion, 7));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }));
  md.Disconnect();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));
}

TEST_F(Samsung2WorkerTest, ConnectSelectsTheCodecAndStream) {
  CRtspRecorder rtsp(0);
  m_cam.Set("ip", "rtsp_port:" + std::to_string(rtsp.Port()) + "\r\n");
  // Nothing stored: MPEG-4 with audio, stored at once; the codec is selected.
  LITE_CONNECT_PARAM p = Record();
  strcpy(p.Password, "se:cret@");
  m_cam.Set("password", p.Password);
  {
    CSamsung2IPCam cam;
    EXPECT_FALSE(cam.OnConnect(&p));  // the stream fails at the recorder
  }
  const std::vector<std::string> lines = rtsp.Lines();
  ASSERT_FALSE(lines.empty());
  // The account goes in the URL encoded; the request line carries none of it.
  EXPECT_EQ(lines[0], "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + "/mpeg4/media.smp RTSP/1.0");
  EXPECT_EQ(StreamsOverUdpLines(), 0);  // a UDP record is as it should be
  CAMERA_VIDEO_PARAM stored;
  CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, TRUE};
  ASSERT_TRUE(IPCamLoadVideoParamFromIni(&p, &stored, &flags));
  EXPECT_EQ(stored.VideoFormatValue, COMPRESS_MPEG4);
  EXPECT_TRUE(stored.bEnableAudio);
  std::vector<std::string> orders;
  for (const FakeRequest& r : m_cam.LogOf("/cgi-bin/basic.cgi")) {
    if (r.query.find("apply") != std::string::npos && r.HasHeader("Authorization")) orders.push_back(r.query);
  }
  EXPECT_EQ(orders, std::vector<std::string>{"msubmenu=video&action=apply&codec_select=0"});

  // A stored MXPEG choice fails after the IP page.
  Store(p, COMPRESS_MXPEG, FALSE);
  m_cam.ClearLog();
  CSamsung2IPCam cam;
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_FALSE(m_cam.Authorised("/cgi-bin/basic.cgi").empty());
  EXPECT_EQ(rtsp.Lines().size(), lines.size());
}

// The driver as a connect would leave it, for the commands.
class CSamsung2Probe : public CSamsung2IPCam {
 public:
  void Ready(long port, int model) {
    strcpy(m_HostIP, "127.0.0.1");
    strcpy(m_UserName, "admin");
    strcpy(m_Password, "secret");
    m_Port = port;
    m_ModelIndex = model;
    m_ID = 2;
    SetChStatus(qvCamConnected);
  }
};

TEST_F(Samsung2WorkerTest, OutputsPresetsAndTyping) {
  CSamsung2Probe cam;
  cam.Ready(m_cam.Port(), 2);  // SNC-C6225: one output, PTZ
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(1, true);
  cam.SetDOLevel(0, false);
  EXPECT_EQ(m_cam.Authorised("/cgi-bin/io"), (std::vector<std::string>{"/cgi-bin/io?submenu=output&action=1:/",
                                                                       "/cgi-bin/io?submenu=output&action=1:\\"}));
  cam.SetPreset(3, "Door\r\nway");
  cam.ClearPreset(3);
  cam.GoToPreset(0);
  cam.UpLeft();
  cam.PanRight();
  cam.Move(10, -4);
  EXPECT_EQ(m_cam.Authorised("/ptz.cgi"),
            (std::vector<std::string>{"/ptz.cgi?savepresetno=4", "/ptz.cgi?deletepresetno=4", "/ptz.cgi?movepresetno=1",
                                      "/ptz.cgi?move=leftup&speed=50", "/ptz.cgi?move=right&speed=50",
                                      "/ptz.cgi?move=powerptz&x=20&y=-8&zoom=0"}));
  // Cleared: the key stays, empty; names lose their line breaks.
  const std::string ini = vigiltest::ReadFile(m_root.Path("/etc/nvr/Samsung2PresetName.ini"));
  EXPECT_NE(ini.find("[Camera03]"), std::string::npos);
  EXPECT_NE(ini.find("PresetNum3=\n"), std::string::npos) << ini;
  EXPECT_STREQ(cam.GetPresetName(3), "");
  EXPECT_STREQ(cam.GetPresetName(16), "");
  cam.SetPreset(5, "Gate");
  CSamsung2Probe other;
  other.Ready(m_cam.Port(), 2);
  EXPECT_TRUE(other.SyncPresetPoint());
  EXPECT_STREQ(other.GetPresetName(5), "Gate");

  PacketType type = kPACKET_TYPE_NONE;
  const BYTE b6[] = {0x00, 0x00, 0x01, 0xB6, 0x10};
  const BYTE b0[] = {0x00, 0x00, 0x01, 0xB0, 0x10};
  // The probe's stream: MPEG-4.
  struct CProbe2 : CSamsung2Probe {
    void Mpeg4() { m_CompressType = COMPRESS_MPEG4; }
  };
  CProbe2 mpeg4;
  mpeg4.Ready(m_cam.Port(), 0);
  mpeg4.Mpeg4();
  EXPECT_TRUE(mpeg4.GetVideoPacketType(&type, b6, sizeof(b6)));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  EXPECT_TRUE(mpeg4.GetVideoPacketType(&type, b0, sizeof(b0)));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_FALSE(mpeg4.GetVideoPacketType(&type, 0x12345678));
}

const ManufactorModuleItem kSamsung2FactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_SAMSUNG2, CSamsung2IPCam);

class Samsung2MonitorTest : public camkittest::MonitorTestOn<Samsung2WorkerTest> {
 protected:
  camkittest::CFamilyRegistration m_samsung{kSamsung2InfoRow, &kSamsung2FactoryRow, {LITE_BRAND_SAMSUNG}};
};

TEST_F(Samsung2MonitorTest, TcpRecordStreamsOverUdpWithMotionAndInputs) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret", {"--alias", "h264/media.smp=/h264"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Set("ip", "rtsp_port:" + std::to_string(server.Port()) + "\r\n");
  m_cam.Events("/cgi-bin/io", {"IO00 : H\r\nIO01 : L\r\n"});
  m_cam.Events("/cgi-bin/control.cgi", {"IV[Entering]:H\r\n"});
  LITE_CONNECT_PARAM p = Record("SNC-B2335", 0, LITE_PROTOCOL_TCP);
  Store(p, COMPRESS_H264, FALSE);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  // Stored as TCP, asked for over UDP all the same, with one assertion line.
  EXPECT_GE(server.Count("TRANSPORT "), 1u);
  EXPECT_EQ(server.Count("TRANSPORT RTP/AVP/TCP"), 0u) << server.Lines();
  EXPECT_NE(server.Lines().find("client_port="), std::string::npos) << server.Lines();
  EXPECT_EQ(StreamsOverUdpLines(), 1);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

TEST_F(Samsung2MonitorTest, SupervisionReconnectsWhenTheRtspServerComesBack) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret", {"--alias", "h264/media.smp=/h264"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Set("ip", "rtsp_port:" + std::to_string(server.Port()) + "\r\n");
  LITE_CONNECT_PARAM p = Record("SNC-B2335", 0, LITE_PROTOCOL_TCP);
  Store(p, COMPRESS_H264, FALSE);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  ASSERT_TRUE(camkittest::BecomesConnected(monitor, 0));

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  // Each connect of the TCP record went over UDP with its assertion line.
  EXPECT_GE(server.Count("TRANSPORT "), 2u);
  EXPECT_EQ(server.Count("TRANSPORT RTP/AVP/TCP"), 0u) << server.Lines();
  EXPECT_EQ(StreamsOverUdpLines(), 2);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace samsung2test
