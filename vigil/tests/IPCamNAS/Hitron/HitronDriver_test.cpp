// The Hitron driver: frame and audio typing, the connect's parameter list
// and stream address, PTZ orders and presets against the fake camera, and
// the family through the camera monitor with the GStreamer RTSP server,
// directly and through the web-port tunnel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Hitron/HitronFake.h"
#include "IPCamNAS/Hitron/HitronIPCam.h"
#include "IPCamNAS/Hitron/HitronIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace hitrontest {
namespace {

using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// The driver as a connect would leave it.
class CHitronProbe : public CHitronIPCam {
 public:
  void Ready(long port, int width = 16, int rate = 24000, eCompressType type = COMPRESS_MPEG4) {
    strcpy(m_HostIP, "127.0.0.1");
    m_Port = port;
    m_ModelIndex = 0;
    m_ID = 2;
    m_CompressType = type;
    m_iAudioCompress = width;
    m_iAudioSamplerate = rate;
    m_dwPTZCaps = Row()->PTZCaps;
    SetChStatus(qvCamConnected);
  }
  void SetModelIndex(int index) { m_ModelIndex = index; }
};

class HitronDriverTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(LITE_PROTOCOL protocol = LITE_PROTOCOL_TCP, long id = 0) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("NTD-6101/18", m_cam.Port(), LITE_MANUFACTORER_HITRON, protocol);
    p.Brand = LITE_BRAND_ENEO;
    p.ID = id;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHitronFakeCamera m_cam;
};

TEST_F(HitronDriverTest, TypesFramesAndAudio) {
  struct Audio {
    int width;
    int rate;
    bool ok;
    PacketType type;
  } audio[] = {
      {8, 12000, true, kPACKET_TYPE_12KPCM_08_1CH}, {16, 12000, true, kPACKET_TYPE_12KPCM_16_1CH_B},
      {8, 24000, true, kPACKET_TYPE_24KPCM_08_1CH}, {16, 24000, true, kPACKET_TYPE_24KPCM_16_1CH_B},
      {8, 48000, true, kPACKET_TYPE_48KPCM_08_1CH}, {16, 48000, true, kPAKCET_TYPE_48KPCM_16_1CH_B},
      {16, 16000, false, kPACKET_TYPE_AG711},  // refused, the caller's type kept
      {0, 24000, true, kPACKET_TYPE_AG711},    // no known width: the caller's type
  };
  for (const Audio& a : audio) {
    CHitronProbe cam;
    cam.Ready(m_cam.Port(), a.width, a.rate);
    PacketType type = kPACKET_TYPE_AG711;
    EXPECT_EQ(cam.GetAudioPacketType(&type) != FALSE, a.ok) << a.width << "/" << a.rate;
    EXPECT_EQ(type, a.type) << a.width << "/" << a.rate;
  }
  CHitronIPCam idle;
  PacketType type = kPACKET_TYPE_AG711;
  EXPECT_FALSE(idle.GetAudioPacketType(&type));

  CHitronProbe cam;
  cam.Ready(m_cam.Port());
  EXPECT_FALSE(cam.GetVideoPacketType(&type, 0xB0010000u));
  // MPEG-4: headers make key frames; an intra picture without them does not.
  const BYTE vos[] = {0x00, 0x00, 0x01, 0xB0, 0x01};
  const BYTE gop[] = {0x00, 0x00, 0x01, 0xB3, 0x01};
  const BYTE intra[] = {0x00, 0x00, 0x01, 0xB6, 0x10};
  const BYTE object[] = {0x00, 0x00, 0x01, 0x00, 0x10};
  EXPECT_TRUE(cam.GetVideoPacketType(&type, vos, sizeof(vos)));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, gop, sizeof(gop)));
  EXPECT_EQ(type, kPACKET_TYPE_I);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, intra, sizeof(intra)));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  EXPECT_TRUE(cam.GetVideoPacketType(&type, object, sizeof(object)));
  EXPECT_EQ(type, kPACKET_TYPE_P);

  // H.264 is judged on the first 504 bytes of a long frame.
  CHitronProbe h264;
  h264.Ready(m_cam.Port(), 16, 24000, COMPRESS_H264);
  std::vector<BYTE> frame(600, 0xAA);
  const BYTE idr[] = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88};
  memcpy(&frame[505], idr, sizeof(idr));
  frame[0] = 0x00, frame[1] = 0x00, frame[2] = 0x00, frame[3] = 0x01, frame[4] = 0x41, frame[5] = 0x9A;
  EXPECT_TRUE(h264.GetVideoPacketType(&type, frame.data(), 600));
  EXPECT_EQ(type, kPACKET_TYPE_P);
  std::vector<BYTE> shorter(frame.begin() + 100, frame.begin() + 511);
  EXPECT_TRUE(h264.GetVideoPacketType(&type, shorter.data(), 411));
  EXPECT_EQ(type, kPACKET_TYPE_I);

  // A driver of another model index types nothing.
  cam.SetModelIndex(1);
  EXPECT_FALSE(cam.GetVideoPacketType(&type, vos, sizeof(vos)));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);
  type = kPACKET_TYPE_AG711;
  EXPECT_TRUE(cam.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_AG711);
}

TEST_F(HitronDriverTest, ConnectReadsTheParameterList) {
  camkittest::CRtspRecorder rtsp(0);
  m_cam.Param("rtsp_port", std::to_string(rtsp.Port()));
  LITE_CONNECT_PARAM p = Record();
  {
    CHitronIPCam cam;
    EXPECT_FALSE(cam.OnConnect(&p));  // the stream fails at the recorder
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  }
  const std::vector<std::string> lines = rtsp.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + " RTSP/1.0");
  // The driver's own read carries the account; the settings read does not.
  const std::vector<FakeRequest> lists = m_cam.LogOf("/admin/paramlist.cgi");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  EXPECT_FALSE(lists[1].HasHeader("Authorization"));

  // Each of the three keys is needed.
  for (const char* key : {"rtsp_port", "snd_compress", "snd_sr"}) {
    CHitronFakeCamera cam;
    cam.Param(key, "", true);
    LITE_CONNECT_PARAM q = Record();
    q.Port = cam.Port();
    CHitronIPCam driver;
    EXPECT_FALSE(driver.OnConnect(&q)) << key;
    EXPECT_EQ(driver.GetChStatus(), qvCamDisconnect) << key;
    EXPECT_EQ(cam.CountOf("/admin/paramlist.cgi"), 1u) << key;
  }
  EXPECT_EQ(rtsp.Lines().size(), lines.size());

  // An unknown model or an empty host: nothing asked.
  m_cam.ClearLog();
  LITE_CONNECT_PARAM unknown = Record();
  strcpy(unknown.ModelName, "NTD");
  CHitronIPCam none;
  EXPECT_FALSE(none.OnConnect(&unknown));
  LITE_CONNECT_PARAM noHost = Record();
  noHost.HostIP[0] = '\0';
  CHitronIPCam nowhere;
  EXPECT_FALSE(nowhere.OnConnect(&noHost));
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(HitronDriverTest, PtzOrdersAndPresets) {
  CHitronIPCam idle;
  idle.PanRight();
  idle.FocusNear();
  EXPECT_TRUE(m_cam.Log().empty());

  CHitronProbe cam;
  cam.Ready(m_cam.Port());
  EXPECT_EQ(cam.GetPTZCapabilty(), 125u);
  cam.PanRight();
  cam.PanLeft();
  cam.TiltUp();
  cam.TiltDown();
  cam.UpRight();
  cam.UpLeft();
  cam.DownRight();
  cam.DownLeft();
  cam.ZoomTele();
  cam.ZoomWide();
  cam.PanStop();
  cam.TiltStop();
  cam.TiltPanStop();
  cam.ZoomStop();
  cam.FocusStop();
  cam.Home();
  cam.Move(10, 10);
  const std::string p = "/admin/ptz.cgi?";
  EXPECT_EQ(m_cam.Targets("/admin/ptz.cgi"),
            (std::vector<std::string>{p + "move=right&continuous=1", p + "move=left&continuous=1",
                                      p + "move=up&continuous=1", p + "move=down&continuous=1",
                                      p + "move=upright&continuous=1", p + "move=upleft&continuous=1",
                                      p + "move=downright&continuous=1", p + "move=downleft&continuous=1",
                                      p + "zoom=tele&continuous=1", p + "zoom=wide&continuous=1", p + "move=stop",
                                      p + "move=stop", p + "move=stop", p + "zoom=stop", p + "focus=stop"}));
  EXPECT_FALSE(cam.SupportHome());
  EXPECT_FALSE(cam.SupportMove());
  m_cam.ClearLog();
  cam.FocusNear();
  cam.FocusFar();
  const std::vector<FakeRequest> focus = m_cam.LogOf("/admin/ptz.cgi");
  ASSERT_EQ(focus.size(), 4u);
  EXPECT_EQ(focus[0].target, p + "focus=near&continuous=1");
  EXPECT_EQ(focus[1].target, p + "focus=stop");
  EXPECT_EQ(focus[2].target, p + "focus=far&continuous=1");
  EXPECT_GE(focus[1].atMs - focus[0].atMs, 190u);

  // Presets: the camera counts from 1; the name is kept once it took one.
  m_cam.ClearLog();
  int most = 0;
  BOOL index = FALSE;
  cam.GetPresetParam(most, index);
  EXPECT_EQ(most, 16);
  EXPECT_TRUE(index);
  cam.SetPreset(4, "Door");
  cam.GoToPreset(4);
  cam.SetPreset(5, "");
  cam.SetPreset(16, "Past");
  cam.GoToPreset(16);
  EXPECT_EQ(m_cam.Targets("/admin/ptz.cgi"), (std::vector<std::string>{p + "presetsave=5", p + "preset=5"}));
  EXPECT_STREQ(cam.GetPresetName(4), "Door");
  EXPECT_STREQ(cam.GetPresetName(16), "");
  EXPECT_STREQ(cam.GetPresetName(-1), "");
  camkittest::FakeFault refused;
  refused.statusLine = "HTTP/1.0 404 Not Found";
  m_cam.SetFault("/admin/ptz.cgi", refused);
  cam.SetPreset(6, "Gate");
  EXPECT_STREQ(cam.GetPresetName(6), "");
  m_cam.ClearFault("/admin/ptz.cgi");

  CHitronProbe other;
  other.Ready(m_cam.Port());
  EXPECT_TRUE(other.SyncPresetPoint());
  EXPECT_STREQ(other.GetPresetName(4), "Door");
  EXPECT_STREQ(other.GetPresetName(6), "");
  // A clear forgets the name without telling the camera.
  m_cam.ClearLog();
  cam.ClearPreset(4);
  EXPECT_STREQ(cam.GetPresetName(4), "");
  EXPECT_TRUE(m_cam.Log().empty());
  CHitronProbe third;
  third.Ready(m_cam.Port());
  EXPECT_TRUE(third.SyncPresetPoint());
  EXPECT_STREQ(third.GetPresetName(4), "");
  EXPECT_FALSE(idle.SyncPresetPoint());
}

const ManufactorModuleItem kHitronFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_HITRON, CHitronIPCam);

class HitronMonitorTest : public camkittest::MonitorTestOn<HitronDriverTest> {
 protected:
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  camkittest::CFamilyRegistration m_hitron{kHitronInfoRow, &kHitronFactoryRow, {LITE_BRAND_ENEO}};
};

TEST_F(HitronMonitorTest, StreamsDirectlyAndThroughTheTunnelAndReconnects) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  // The camera's stream has no path: the server's root plays it.
  rtspgst::GstServer server("basic", 60, "/mpeg4", "admin", "secret", {"--alias", "=/mpeg4"});
  ASSERT_TRUE(server.WaitReady());
  CHitronFakeCamera tunnelCam;
  for (CHitronFakeCamera* cam : {&m_cam, &tunnelCam}) {
    cam->Param("rtsp_port", std::to_string(server.Port()));
    cam->Param("snd_enable", "0");
    cam->RelayTunnels(server.Port());
  }
  tunnelCam.Param("snd_compress", "4");
  tunnelCam.Param("snd_sr", "16000");
  Create(0, Record(LITE_PROTOCOL_UDP, 0));
  LITE_CONNECT_PARAM http = Record(LITE_PROTOCOL_HTTP, 1);
  http.Port = tunnelCam.Port();
  Create(1, http);
  CIPCamMonitor* monitor = m_harness.Monitor();
  for (long ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_TRUE(WaitUntil([ch] { return RecordedTypes(ch).size() >= 3; }, 15000));
    EXPECT_TRUE(camkittest::BecomesConnected(monitor, ch));
    // The stream may be joined within a group of pictures: a key frame
    // comes, not necessarily first.
    const std::vector<int> types = RecordedTypes(ch);
    EXPECT_NE(std::find(types.begin(), types.end(), kPACKET_TYPE_I), types.end());
    EXPECT_GT(camkittest::g_recordCalls[ch].load(), 0);
    EXPECT_TRUE(RecordedTypes(ch, true).empty());
  }
  // The tunnel went through the camera's web port.
  bool tunnelled = false;
  for (const FakeRequest& r : tunnelCam.Log()) tunnelled = tunnelled || r.HasHeader("x-sessioncookie");
  EXPECT_TRUE(tunnelled);
  EXPECT_EQ(monitor->GetPTZCapabilty(0), 125u);
  // The audio format the parameter lists gave: 16-bit at 24 kHz, and a
  // sample rate no packet type has.
  PacketType audio = kPACKET_TYPE_NONE;
  EXPECT_TRUE(monitor->Driver(0)->GetAudioPacketType(&audio));
  EXPECT_EQ(audio, kPACKET_TYPE_24KPCM_16_1CH_B);
  audio = kPACKET_TYPE_NONE;
  EXPECT_FALSE(monitor->Driver(1)->GetAudioPacketType(&audio));
  ASSERT_TRUE(monitor->DestroyIPCam(1, TRUE));

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

}  // namespace
}  // namespace hitrontest
