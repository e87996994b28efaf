// The Hikvision event workers and driver against the fake camera and a
// recording RTSP peer, and the family through the camera monitor with the
// GStreamer RTSP server.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Hikvision/HikvisionFake.h"
#include "IPCamNAS/Hikvision/HikvisionIPCam.h"
#include "IPCamNAS/Hikvision/HikvisionIPCamInfo.h"
#include "IPCamNAS/Hikvision/HikvisionMonitors.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace hikvisiontest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::CRtspRecorder;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

std::string Port(int id, const char* type, const char* status) {
  return "<IOPort><ioPortID>" + std::to_string(id) + "</ioPortID><ioPortType>" + type + "</ioPortType><ioStatus>" +
         status + "</ioStatus></IOPort>";
}

TEST(HikvisionEvents, MotionAndPortRules) {
  EXPECT_EQ(CHikvisionMDReceiver::MotionOf(VmdEvent("inactive").c_str()), 0);
  EXPECT_EQ(CHikvisionMDReceiver::MotionOf(VmdEvent("active").c_str()), 1);
  EXPECT_EQ(CHikvisionMDReceiver::MotionOf(VmdEvent("unknown").c_str()), -1);
  EXPECT_EQ(CHikvisionMDReceiver::MotionOf("<eventType>IO</eventType>\n<eventState>active</eventState>"), -1);

  // Listed by type: input 2 active, input 1 not.
  const std::string list = Port(1, "output", "active") + Port(1, "input", "inactive") + Port(2, "input", "active");
  EXPECT_EQ(CHikvisionIOHandler::PortListInputs(list.c_str(), 2), 2u);
  // Interleaved: port 1 the input, port 2 the output.
  std::atomic<DWORD> outputs{1u | 4u};
  const std::string turns = Port(1, "input", "active") + Port(2, "output", "inactive");
  EXPECT_EQ(CHikvisionIOHandler::InterleavedInputs(turns.c_str(), 1, 1, &outputs), 1u);
  EXPECT_EQ(outputs.load(), 4u);
  const std::string on = Port(1, "input", "inactive") + Port(2, "output", "active");
  EXPECT_EQ(CHikvisionIOHandler::InterleavedInputs(on.c_str(), 1, 1, &outputs), 0u);
  EXPECT_EQ(outputs.load(), 5u);
  // A missing port ends the reading with what was found.
  EXPECT_EQ(CHikvisionIOHandler::InterleavedInputs(Port(1, "input", "active").c_str(), 2, 1, &outputs), 1u);
}

class HikvisionWorkerTest : public ::testing::Test {
 protected:
  HikvisionWorkerTest() { CCallbackRecorder::s_current = &m_events; }
  ~HikvisionWorkerTest() override { CCallbackRecorder::s_current = nullptr; }
  LITE_CONNECT_PARAM Record(const char* model = "DS-2CD802PF-E", long id = 0,
                            LITE_PROTOCOL protocol = LITE_PROTOCOL_TCP) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_HIKVISION, protocol);
    p.Brand = LITE_BRAND_HIKVISION;
    p.ID = id;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHikvisionFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(HikvisionWorkerTest, MotionReportsChangesAndEndsWithItsStream) {
  m_cam.Events({VmdEvent("inactive"), VmdEvent("active"), VmdEvent("active")});
  CHikvisionMDReceiver md;
  ASSERT_TRUE(
      md.Connect(5, "127.0.0.1", "admin", "secret", m_cam.Port(), 1, CCallbackRecorder::Motion, 3, "YWRtaW46c2VjcmV0"));
  EXPECT_FALSE(md.Connect(5, "127.0.0.1", "admin", "secret", m_cam.Port(), 1, CCallbackRecorder::Motion, 3, ""));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  md.Disconnect();
  // The first "inactive" is no change; the repeat neither; the stop ends motion.
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));
  const std::vector<FakeRequest> log = m_cam.LogOf("/Event/notification/alertStream");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].raw,
            "GET /Event/notification/alertStream HTTP/1.1\r\nConnection: Keep-Alive\r\n"
            "Authorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");

  // An event split between two reads is joined; a lost stream is opened again.
  m_events.Clear();
  const std::string active = VmdEvent("active");
  m_cam.Events({active.substr(0, active.size() - 30), active.substr(active.size() - 30)});
  camkittest::FakeFault closes;
  closes.refuse = true;
  closes.times = 1;
  m_cam.SetFault("/Event/notification/alertStream", closes);
  m_cam.ClearLog();
  ASSERT_TRUE(
      md.Connect(5, "127.0.0.1", "admin", "secret", m_cam.Port(), 1, CCallbackRecorder::Motion, 3, "YWRtaW46c2VjcmV0"));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 1; }));
  md.Disconnect();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0"}));
  EXPECT_EQ(m_cam.CountOf("/Event/notification/alertStream"), 2u);

  // Long user names are refused.
  EXPECT_FALSE(md.Connect(5, "127.0.0.1", std::string(32, 'u').c_str(), "secret", m_cam.Port(), 1,
                          CCallbackRecorder::Motion, 3, ""));
}

// A reader that fell behind gets several events in one read: every change
// among them counts.
TEST_F(HikvisionWorkerTest, MotionJudgesEveryEventOfOneRead) {
  m_cam.Events({VmdEvent("active") + VmdEvent("inactive") + VmdEvent("active")});
  CHikvisionMDReceiver md;
  ASSERT_TRUE(
      md.Connect(5, "127.0.0.1", "admin", "secret", m_cam.Port(), 1, CCallbackRecorder::Motion, 3, "YWRtaW46c2VjcmV0"));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 3; })) << m_events.Count();
  md.Disconnect();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:1", "motion:0", "motion:1", "motion:0"}));
}

TEST_F(HikvisionWorkerTest, MotionGivesUpAfterTenRefusedConnects) {
  const int port = m_cam.Port();
  m_cam.Stop();
  CHikvisionMDReceiver md;
  ASSERT_TRUE(md.Connect(5, "127.0.0.1", "admin", "secret", port, 1, CCallbackRecorder::Motion, 3, ""));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t start = camkittest::NowMs();
  md.Disconnect();
  EXPECT_LT(camkittest::NowMs() - start, 1000u);
  EXPECT_TRUE(m_events.Events().empty());
}

TEST_F(HikvisionWorkerTest, PollsInputsByLayout) {
  m_cam.Set("/IO/status", Port(1, "input", "active") + Port(2, "output", "active"));
  CHikvisionIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetBase64Auth("YWRtaW46c2VjcmV0");
  EXPECT_FALSE(io.Create(0, 1, FALSE, FALSE));
  ASSERT_TRUE(io.Create(1, 1, FALSE, FALSE));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }));
  io.Release();
  EXPECT_EQ(m_events.Events()[0], "dio:1/1");
  EXPECT_EQ(io.GetDOStatus(), 1u);

  // Newer firmware: the outputs are the driver's.
  m_events.Clear();
  m_cam.Set("/IO/status", Port(1, "input", "inactive") + Port(2, "input", "active") + Port(1, "output", "active"));
  io.SetDOStatus(0);
  ASSERT_TRUE(io.Create(2, 1, TRUE, FALSE));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 1; }));
  io.Release();
  EXPECT_EQ(m_events.Events()[0], "dio:2/0");
}

// The driver as a connect would leave it, for the commands.
class CHikvisionProbe : public CHikvisionIPCam {
 public:
  void Ready(long port, int model, bool newFirmware, eCompressType type = COMPRESS_H264) {
    strcpy(m_HostIP, "127.0.0.1");
    strcpy(m_UserName, "admin");
    strcpy(m_Password, "secret");
    m_Port = port;
    m_ModelIndex = model;
    m_ID = 2;
    m_CompressType = type;
    SetChStatus(qvCamConnected);
    SetNewFirmware(newFirmware, kHikvisionModels.At(model)->PTZCaps);
  }
  void SetNewFirmware(bool newFirmware, DWORD caps) {
    m_bIsNewFirmware = newFirmware ? TRUE : FALSE;
    m_dwPTZCaps = caps;
  }
};

TEST_F(HikvisionWorkerTest, PtzPresetsAndOutputs) {
  CHikvisionProbe cam;
  cam.Ready(m_cam.Port(), 5, true);
  cam.Move(131, 120);
  EXPECT_TRUE(m_cam.Puts("/PTZ/channels/1/PTZControl").empty());
  cam.Move(130, 100);
  cam.Move(190, 140);
  cam.ZoomTele();
  cam.PanRight();
  EXPECT_EQ(m_cam.Puts("/PTZ/channels/1/PTZControl"),
            (std::vector<std::string>{"/PTZ/channels/1/PTZControl?command=UP_LEFT&mode=start",
                                      "/PTZ/channels/1/PTZControl?command=UP_LEFT&mode=stop",
                                      "/PTZ/channels/1/PTZControl?command=DOWN_RIGHT&mode=start",
                                      "/PTZ/channels/1/PTZControl?command=DOWN_RIGHT&mode=stop",
                                      "/PTZ/channels/1/PTZControl?command=ZOOM_IN&mode=start",
                                      "/PTZ/channels/1/PTZControl?command=ZOOM_IN&mode=stop",
                                      "/PTZ/channels/1/PTZControl?command=PAN_RIGHT&mode=start",
                                      "/PTZ/channels/1/PTZControl?command=PAN_RIGHT&mode=stop"}));
  const std::vector<FakeRequest> pulses = m_cam.LogOf("/PTZ/channels/1/PTZControl");
  EXPECT_GE(pulses[1].atMs - pulses[0].atMs, 200u);

  m_cam.ClearLog();
  cam.SetPreset(16, "Far");
  cam.GoToPreset(0);  // no name yet
  EXPECT_TRUE(m_cam.Log().empty());
  cam.SetPreset(0, "Door");
  EXPECT_NE(m_cam.Get("/PTZ/channels/1").find("<id>1</id><enabled>true</enabled>"), std::string::npos);
  cam.GoToPreset(0);
  cam.ClearPreset(0);
  EXPECT_NE(m_cam.Get("/PTZ/channels/1").find("<id>1</id><enabled>false</enabled>"), std::string::npos);
  EXPECT_EQ(m_cam.Puts("/PTZ/channels/1/PTZControl"),
            (std::vector<std::string>{"/PTZ/channels/1/PTZControl?command=SET_PRESET&presetNo=1",
                                      "/PTZ/channels/1/PTZControl?command=GOTO_PRESET&presetNo=1",
                                      "/PTZ/channels/1/PTZControl?command=CLE_PRESET&presetNo=1"}));
  EXPECT_STREQ(cam.GetPresetName(0), "");
  cam.SetPreset(2, "Gate");
  CHikvisionProbe other;
  other.Ready(m_cam.Port(), 5, true);
  EXPECT_TRUE(other.SyncPresetPoint());
  EXPECT_STREQ(other.GetPresetName(2), "Gate");
  int most = 0;
  BOOL index = FALSE;
  other.GetPresetParam(most, index);
  EXPECT_EQ(most, 16);
  EXPECT_TRUE(index);

  // Outputs: a state already set is not sent; older firmware numbers them even.
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, true);
  CHikvisionProbe old;
  old.Ready(m_cam.Port(), 5, false);
  old.SetDOLevel(0, true);
  const std::vector<FakeRequest> first = m_cam.LogOf("/IO/outputs/1/trigger");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].body, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IOPortData xmlns=\"") +
                               kHikvisionXmlns +
                               "\">\n<outputState>high</outputState>\n<pulseDuration>5000</pulseDuration>\n"
                               "</IOPortData>");
  EXPECT_EQ(m_cam.CountOf("/IO/outputs/2/trigger"), 1u);
}

TEST_F(HikvisionWorkerTest, PacketTyping) {
  CHikvisionProbe cam;
  cam.Ready(m_cam.Port(), 5, true);
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0x65010000u));
  // An IDR slice beyond the 504 bytes a long frame is examined over.
  std::vector<BYTE> frame(600, 0xAA);
  const BYTE idr[] = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88};
  memcpy(&frame[505], idr, sizeof(idr));
  EXPECT_TRUE(cam.GetVideoPacketType(&type, frame.data(), 600));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  std::vector<BYTE> shorter(frame.begin() + 100, frame.begin() + 511);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, shorter.data(), 511));
  EXPECT_EQ(type, kPACKET_TYPE_I);

  CHikvisionProbe mpeg4;
  mpeg4.Ready(m_cam.Port(), 5, true, COMPRESS_MPEG4);
  EXPECT_TRUE(mpeg4.GetVideoPacketType(&type, 0xB6010000u));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  EXPECT_TRUE(mpeg4.GetVideoPacketType(&type, 0xB0010000u));
  EXPECT_EQ(type, kPACKET_TYPE_I);
}

TEST_F(HikvisionWorkerTest, ConnectBuildsTheStreamAddress) {
  CRtspRecorder rtsp(0);
  m_cam.Set("/Streaming/channels/1/capabilities",
            Capabilities("H.264", "CBR", "8000", "2500", std::to_string(rtsp.Port())));
  LITE_CONNECT_PARAM p = Record("DS-2CD7153-E", 4);
  strcpy(p.Password, "se:cret@");
  m_cam.RequireBasic("admin", p.Password);
  {
    CHikvisionIPCam cam;
    EXPECT_FALSE(cam.OnConnect(&p));  // the stream fails at the recorder
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  }
  const std::vector<std::string> lines = rtsp.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + "/h264/ch1/main/av_stream RTSP/1.0");

  // An address part the camera made up is not put in the stream's address.
  m_cam.Set("/Streaming/channels/1/capabilities", Capabilities("MPEG4", "CBR", "8000", "2500", "80/x?"));
  CHikvisionIPCam cam;
  cam.OnConnect(&p);
  EXPECT_EQ(rtsp.Lines().size(), lines.size());

  // An unknown model or an empty host: nothing asked.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM unknown = Record("DS-9");
  CHikvisionIPCam none;
  EXPECT_FALSE(none.OnConnect(&unknown));
  EXPECT_TRUE(m_cam.Log().empty());
}

const ManufactorModuleItem kHikvisionFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_HIKVISION, CHikvisionIPCam);

class HikvisionMonitorTest : public camkittest::MonitorTestOn<HikvisionWorkerTest> {
 protected:
  camkittest::CFamilyRegistration m_hikvision{kHikvisionInfoRow, &kHikvisionFactoryRow, {LITE_BRAND_HIKVISION}};
};

TEST_F(HikvisionMonitorTest, StreamsOverRtspWithMotionAndInputs) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/h264", "admin", "secret", {"--alias", "h264/ch1/main/av_stream=/h264"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Set("/Streaming/channels/1/capabilities",
            Capabilities("H.264", "CBR", "8000", "2500", std::to_string(server.Port())));
  m_cam.Set("/IO/status", Port(1, "input", "active") + Port(1, "output", "inactive"));
  m_cam.Events({VmdEvent("active")});
  LITE_CONNECT_PARAM p = Record("DS-2CD802PF-E", 0, LITE_PROTOCOL_TCP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  // The first input poll is due one interval into the recorder's tick, which
  // the manual clock may not have reached in a fresh process.
  m_clock.Advance(CamTiming().ioPollMs + 1);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

}  // namespace
}  // namespace hikvisiontest
