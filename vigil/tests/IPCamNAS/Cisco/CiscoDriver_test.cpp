// The Cisco I/O monitor and driver against the fake camera and a
// recording RTSP peer (relaying to the GStreamer RTSP server for the
// streams), and the family through the camera monitor.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Cisco/CiscoFake.h"
#include "IPCamNAS/Cisco/CiscoIOHandler.h"
#include "IPCamNAS/Cisco/CiscoIPCam.h"
#include "IPCamNAS/Cisco/CiscoIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace ciscotest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

CamTimings Short() {
  CamTimings t = camkittest::ShortTimings();
  t.postSettleMs = 1;
  return t;
}

class CiscoWorkerTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("CIVS-IPC-4300", m_cam.Port(), LITE_MANUFACTORER_CISCO);
    p.Brand = LITE_BRAND_CISCO;
    p.ID = id;
    return p;
  }
  void StoreFormat(const LITE_CONNECT_PARAM& p, eCompressType format) {
    CAMERA_VIDEO_PARAM stored;
    stored.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &stored, &flags));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{Short()};
  CCiscoFakeCamera m_cam;
  CCallbackRecorder m_events;
};

TEST_F(CiscoWorkerTest, IoMonitorReportsBothMasks) {
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride useClock(&clock);
  GetMsCount();  // the recorder's tick starts before the workers run
  m_cam.Set("/IOPortStatus.xml", CCiscoFakeCamera::IoStatus({1, 2}, {2, 2}));
  CCiscoIOHandler io;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetSessionID(4711);
  EXPECT_FALSE(io.Create(0, 2));
  ASSERT_TRUE(io.Create(2, 2));
  clock.Advance(2001);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:1/0"); }));
  EXPECT_EQ(m_cam.LogOf("/IOPortStatus.xml").at(0).query, "version=1.0&sessionID=4711&action=get");

  // Without output blocks nothing is reported and the next poll is 30 s away.
  m_cam.Set("/IOPortStatus.xml", CCiscoFakeCamera::IoStatus({2, 1}, {}));
  m_cam.ClearLog();
  clock.Advance(2001);
  ASSERT_TRUE(m_cam.WaitCount("/IOPortStatus.xml", 1, 5000));
  clock.Advance(2001);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(m_cam.CountOf("/IOPortStatus.xml"), 1u);
  m_cam.Set("/IOPortStatus.xml", CCiscoFakeCamera::IoStatus({2, 1}, {1, 2}));
  clock.Advance(28000);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Has("dio:2/1"); }));
  EXPECT_FALSE(m_events.Has("dio:2/0"));
  io.Release();

  // Without a session it never polls.
  m_cam.ClearLog();
  io.SetSessionID(0);
  ASSERT_TRUE(io.Create(2, 2));
  clock.Advance(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  io.Release();
  EXPECT_EQ(m_cam.CountOf("/IOPortStatus.xml"), 0u);
}

TEST_F(CiscoWorkerTest, ConnectChoosesTheChannelAndKeepsTheSession) {
  CRtspRecorder rtsp(0);  // records the request, then closes: the stream fails
  m_cam.Set("/StreamingSetting.xml", CCiscoFakeCamera::Streaming(CCiscoFakeCamera::Video(1, 1280, 720, 1, 4000, 50, 25),
                                                                 CCiscoFakeCamera::Video(1, 704, 480, 2, 0, 80, 10),
                                                                 "<enabled>1</enabled>", std::to_string(rtsp.Port())));
  LITE_CONNECT_PARAM p = Record();
  for (eCompressType format : {COMPRESS_H264, COMPRESS_MJPEG}) {
    StoreFormat(p, format);
    m_cam.ClearLog();
    CCiscoIPCam cam;
    EXPECT_FALSE(cam.OnConnect(&p));
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
    EXPECT_EQ(m_cam.Logins(), 1u);
    EXPECT_EQ(m_cam.Logouts(), 1u);  // a failed attempt logs out
    EXPECT_EQ(m_cam.LogOf("/System.xml").at(0).Header("Authorization"), "Basic " + camkittest::Base64("admin:secret"));
    // Audio on without a compression type: AAC.
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(cam.GetAudioPacketType(&type));
    EXPECT_EQ(type, kPACKET_TYPE_AAAC_48K_2CH);
  }
  const std::vector<std::string> lines = rtsp.Lines();
  ASSERT_GE(lines.size(), 2u);
  const std::string base = "rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) +
                           "/StreamingSetting?version=1.0&sessionID=4711&action=getRTSPStream&";
  EXPECT_EQ(lines.front(), "DESCRIBE " + base + "ChannelID=1&ChannelName=Main RTSP/1.0");
  EXPECT_EQ(lines.back(), "DESCRIBE " + base + "ChannelID=2&ChannelName=Second%20view RTSP/1.0");

  // A refused session: FALSE without a logout, the channel disconnected;
  // the next connect logs in again.
  CCiscoIPCam cam;
  m_cam.Set("/StreamingSetting.xml", "<ResponseStatus>Error: illegal session</ResponseStatus>");
  m_cam.ClearLog();
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_EQ(m_cam.Logouts(), 0u);
  EXPECT_EQ(m_cam.Logins(), 1u);
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(m_cam.Logins(), 2u);
}

// The driver as a connect would leave it, for the commands.
class CCiscoProbe : public CCiscoIPCam {
 public:
  void Ready(long port, IPCamStatus status = qvCamConnected) {
    strcpy(m_HostIP, "127.0.0.1");
    m_Port = port;
    m_ModelIndex = 0;
    SetChStatus(status);
  }
};

TEST_F(CiscoWorkerTest, CommandsPresetsAndTyping) {
  m_cam.Set("/PresetSetting.xml",
            "<PresetList><PresetEntry><presetName>door</presetName><presetID>1</presetID></PresetEntry>"
            "<PresetEntry><presetName>gate</presetName><presetID>2</presetID></PresetEntry>"
            "<PresetEntry><presetName>yard</presetName><presetID>8</presetID></PresetEntry></PresetList>");
  CCiscoProbe cam;
  cam.Ready(m_cam.Port());
  ASSERT_TRUE(cam.SyncPresetPoint());
  EXPECT_STREQ(cam.GetPresetName(2), "yard");
  EXPECT_STREQ(cam.GetPresetName(8), "");
  cam.SetPreset(3, "new <one>");
  cam.GoToPreset(1);
  cam.GoToPreset(9);  // past the slots: nothing
  cam.ClearPreset(0);
  const std::vector<std::string> presets = m_cam.Posts("/PresetSetting.xml");
  ASSERT_EQ(presets.size(), 3u);
  EXPECT_NE(presets[0].find("<presetName>new &lt;one&gt;</presetName><presetID>3</presetID>"), std::string::npos);
  EXPECT_NE(presets[1].find("<presetName>gate</presetName><presetID>2</presetID><encoderPort>"), std::string::npos);
  EXPECT_NE(presets[2].find("<presetName>door</presetName><presetID>1</presetID></PresetEntry>"), std::string::npos);
  int count = 0;
  BOOL index = TRUE;
  cam.GetPresetParam(count, index);
  EXPECT_EQ(count, 8);
  EXPECT_FALSE(index);

  cam.UpLeft();
  cam.PanRight();
  cam.TiltPanStop();
  EXPECT_EQ(m_cam.Posts("/PTZData.xml"),
            (std::vector<std::string>{
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeviceInfo><version>0.0.1</version><PTZData><pan>-50</pan>"
                "<tilt>50</tilt></PTZData></DeviceInfo>",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeviceInfo><version>0.0.1</version><PTZData><pan>50</pan>"
                "<tilt>0</tilt></PTZData></DeviceInfo>",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DeviceInfo><version>0.0.1</version><PTZData><pan>0</pan>"
                "<tilt>0</tilt></PTZData></DeviceInfo>"}));
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(0, false);
  const std::vector<std::string> outputs = m_cam.Posts("/IOPortData.xml");
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_NE(outputs[0].find("<ioPortID>1</ioPortID><outputStateType>1</outputStateType>"), std::string::npos);
  EXPECT_NE(outputs[1].find("<ioPortID>1</ioPortID><outputStateType>2</outputStateType>"), std::string::npos);
  EXPECT_EQ(cam.GetPTZCapabilty(), 111u);

  // All eight ids taken: id 0.
  std::string full = "<PresetList>";
  for (int i = 1; i <= 8; ++i) {
    full += "<PresetEntry><presetName>p" + std::to_string(i) + "</presetName><presetID>" + std::to_string(i) +
            "</presetID></PresetEntry>";
  }
  m_cam.Set("/PresetSetting.xml", full + "</PresetList>");
  ASSERT_TRUE(cam.GetPresetFromCam());
  m_cam.ClearLog();
  cam.SetPreset(0, "x");
  EXPECT_NE(m_cam.Posts("/PresetSetting.xml").at(0).find("<presetID>0</presetID>"), std::string::npos);

  PacketType type = kPACKET_TYPE_NONE;
  std::vector<BYTE> idr(600, 0);
  const BYTE start[] = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88};
  memcpy(idr.data(), start, sizeof(start));
  EXPECT_TRUE(cam.GetVideoPacketType(&type, idr.data(), static_cast<int>(idr.size())));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0x12345678));
  EXPECT_FALSE(cam.GetAudioPacketType(&type));

  // Disconnected: nothing goes out.
  cam.Ready(m_cam.Port(), qvCamDisconnect);
  m_cam.ClearLog();
  cam.PanLeft();
  cam.SetDOLevel(1, true);
  cam.GoToPreset(0);
  EXPECT_FALSE(cam.SyncPresetPoint());
  EXPECT_TRUE(m_cam.Log().empty());
  EXPECT_EQ(cam.GetPTZCapabilty(), 0u);

  EXPECT_EQ(CCiscoIPCam::GetBrand(0), LITE_BRAND_CISCO);
  EXPECT_EQ(CCiscoIPCam::GetBrand(1), LITE_BRAND_NONE);
  EXPECT_EQ(CCiscoIPCam::GetModelIndex("CIVS-IPC-4500"), 1);
  EXPECT_EQ(CCiscoIPCam::GetModelName(2), nullptr);
}

const ManufactorModuleItem kCiscoFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_CISCO, CCiscoIPCam);

class CiscoMonitorTest : public camkittest::MonitorTestOn<CiscoWorkerTest> {
 protected:
  camkittest::CFamilyRegistration m_cisco{kCiscoInfoRow, &kCiscoFactoryRow, {LITE_BRAND_CISCO}};
};

TEST_F(CiscoMonitorTest, RtspFramesAndInputsReachTheRecorder) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret", {"--alias", "StreamingSetting=/h264"});
  ASSERT_TRUE(server.WaitReady());
  CRtspRecorder rtsp(server.Port());
  m_cam.Set("/StreamingSetting.xml", CCiscoFakeCamera::Streaming(CCiscoFakeCamera::Video(1, 1280, 720, 1, 4000, 50, 25),
                                                                 CCiscoFakeCamera::Video(1, 704, 480, 2, 0, 80, 10),
                                                                 "<enabled>0</enabled>", std::to_string(rtsp.Port())));
  m_cam.Set("/IOPortStatus.xml", CCiscoFakeCamera::IoStatus({1, 2}, {2, 2}));
  CIPCamMonitor* monitor = m_harness.Monitor();
  LITE_CONNECT_PARAM p = Record(0);
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  EXPECT_EQ(RecordedTypes(0)[0], kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  // Inputs come on the poll interval.
  m_clock.Advance(2001);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // The session ends with the channel.
  EXPECT_TRUE(WaitUntil([&] { return m_cam.Logouts() == 1; }));
}

TEST_F(CiscoMonitorTest, SupervisionReconnectsWhenTheRtspServerComesBack) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret", {"--alias", "StreamingSetting=/h264"});
  ASSERT_TRUE(server.WaitReady());
  CRtspRecorder rtsp(server.Port());
  m_cam.Set("/StreamingSetting.xml", CCiscoFakeCamera::Streaming(CCiscoFakeCamera::Video(1, 1280, 720, 1, 4000, 50, 25),
                                                                 CCiscoFakeCamera::Video(1, 704, 480, 2, 0, 80, 10),
                                                                 "<enabled>0</enabled>", std::to_string(rtsp.Port())));
  CIPCamMonitor* monitor = m_harness.Monitor();
  LITE_CONNECT_PARAM p = Record(0);
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  ASSERT_TRUE(camkittest::BecomesConnected(monitor, 0));
  ASSERT_EQ(m_cam.Logins(), 1u);

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  // The lost channel's session ended; the reconnect logged in anew and
  // asked for the same stream.
  EXPECT_EQ(m_cam.Logouts(), 1u);
  EXPECT_EQ(m_cam.Logins(), 2u);
  const std::vector<std::string> lines = rtsp.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), lines.front());
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

// A camera that drops the session at the first connect and answers the
// next: the refusal leaves the channel disconnected, and the monitor's
// retry logs in again and connects it.
TEST_F(CiscoMonitorTest, ACameraThatRefusedIsConnectedAtTheNextRetry) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret", {"--alias", "StreamingSetting=/h264"});
  ASSERT_TRUE(server.WaitReady());
  CRtspRecorder rtsp(server.Port());
  m_cam.Set("/StreamingSetting.xml", "<ResponseStatus>Error: illegal session</ResponseStatus>");
  CIPCamMonitor* monitor = m_harness.Monitor();
  LITE_CONNECT_PARAM p = Record(0);
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_EQ(monitor->GetIPCamChStatus(0), qvCamDisconnect);
  EXPECT_EQ(m_cam.Logins(), 1u);

  m_cam.Set("/StreamingSetting.xml", CCiscoFakeCamera::Streaming(CCiscoFakeCamera::Video(1, 1280, 720, 1, 4000, 50, 25),
                                                                 CCiscoFakeCamera::Video(1, 704, 480, 2, 0, 80, 10),
                                                                 "<enabled>0</enabled>", std::to_string(rtsp.Port())));
  m_clock.Advance(CIPCamMonitor::kRetryLostMs + 1);  // a first connect that failed: lost
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_EQ(m_cam.Logins(), 2u) << "the retry logged in again";
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace ciscotest
