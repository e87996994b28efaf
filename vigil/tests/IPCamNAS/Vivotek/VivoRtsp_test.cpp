// A Vivotek camera of the newer series streaming over RTSP into the
// recorder, with the RTSP client tests' GStreamer server as the camera's
// RTSP side: the fake camera reports the server's port and mount as its
// RTSP port and access name and relays the HTTP tunnel on its web port; the
// driver connects over interleaved TCP, over UDP and through the tunnel, and
// H.264 frames arrive typed and counted. With the server's status extension on
// every video packet, the camera's inputs and motion reach the status table
// and the monitor as the server is told to change them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/VivoProbe.h"
#include "IPCamNAS/Vivotek/VivoTestUtil.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/Globals.h"
#include "core/DataCallback.h"
#include "core/IPCamStatus.h"
#include "formats/ZyloHeader.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"
#include "support/LiveWatch.h"
#include "support/TestRoot.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

std::vector<int> VideoTypes(long ch) {
  std::vector<int> out;
  for (const auto& p : g_pQvspServer->GetLiveSource(kLiveSourceOriginal)->GetPackets(static_cast<int>(ch))) {
    ZyloPacketHeader h;
    if (p.GetBufferLen() < sizeof(h)) continue;
    memcpy(&h, p.GetBuffer(), sizeof(h));
    if (h.packet_type != kPACKET_TYPE_HEADER && IsVideoPacketType(h.packet_type)) out.push_back(h.packet_type);
  }
  return out;
}

class VivoRtspTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server here";
    g_systemInfo = new NVRStatusInfo;
    g_pQvspServer = new CQVSPServer;
    vigiltest::WatchEveryLiveCamera(g_pQvspServer);
    g_pRecordFileManager = new CRecordFileManager;
    ConnectFramePath();
    DataCallbackInitial();
  }
  void TearDown() override {
    DataCallbackClose();
    CRecordFileManager* record = g_pRecordFileManager;
    CQVSPServer* live = g_pQvspServer;
    NVRStatusInfo* table = g_systemInfo;
    g_pRecordFileManager = nullptr;
    g_pQvspServer = nullptr;
    g_systemInfo = nullptr;
    ConnectFramePath();
    delete record;
    delete live;
    delete table;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam;
};

TEST_F(VivoRtspTest, H264OverTcpUdpAndTheHttpTunnel) {
  rtspgst::GstServer server("basic", 30, "/h264", kUser, kPassword);
  ASSERT_TRUE(server.WaitReady()) << server.Lines();
  m_cam.UseRtspServer("IP8161-VVTK-0100a", server.Port(), "h264");
  m_cam.Set("videoin_c0_s0_codectype", "h264");
  const LITE_PROTOCOL protocols[] = {LITE_PROTOCOL_TCP, LITE_PROTOCOL_UDP, LITE_PROTOCOL_HTTP};
  for (long ch = 1; ch <= 3; ++ch) {
    const LITE_PROTOCOL protocol = protocols[ch - 1];
    DataCallbackInitial();
    CVivoProbe cam;
    LITE_CONNECT_PARAM p = CamRecord("IP8161", m_cam.Port());
    p.ID = ch;
    p.Protocol = protocol;
    ASSERT_TRUE(cam.OnConnect(&p)) << protocol << server.Lines();
    EXPECT_TRUE(cam.HasRtsp());
    EXPECT_EQ(cam.GetCompressType(), COMPRESS_H264);
    auto hasP = [&] {
      const std::vector<int> t = VideoTypes(ch);
      return std::find(t.begin(), t.end(), kPACKET_TYPE_P) != t.end();
    };
    ASSERT_TRUE(WaitUntil(hasP, 15000)) << protocol;
    EXPECT_GT(g_statInfo.g_dwCallbackRecvFrameCount[ch], 1u) << protocol;
    EXPECT_EQ(cam.GetChStatus(), qvCamConnected) << protocol;
    EXPECT_TRUE(cam.OnDisconnect());
    EXPECT_FALSE(cam.HasAny());
  }
  // The tunnel went through the camera's web port: one GET and one POST on
  // the stream's path.
  std::vector<std::string> tunnel;
  for (const FakeRequest& r : m_cam.LogOf("/h264")) tunnel.push_back(r.method);
  EXPECT_EQ(tunnel, (std::vector<std::string>{"GET", "POST"}));
}

// The camera's server going away ends its session: the channel reads down
// at once (not after the monitor's packet bound), and the next connect,
// with the server back, stops what was left and records again.
TEST_F(VivoRtspTest, ASessionTheCameraEndedReadsDownAtOnce) {
  rtspgst::GstServer server("basic", 30, "/h264", kUser, kPassword);
  ASSERT_TRUE(server.WaitReady()) << server.Lines();
  m_cam.UseRtspServer("IP8161-VVTK-0100a", server.Port(), "h264");
  m_cam.Set("videoin_c0_s0_codectype", "h264");
  long ch = 0;
  for (LITE_PROTOCOL protocol : {LITE_PROTOCOL_TCP, LITE_PROTOCOL_UDP}) {
    ++ch;
    DataCallbackInitial();
    CVivoProbe cam;
    LITE_CONNECT_PARAM p = CamRecord("IP8161", m_cam.Port());
    p.ID = ch;
    p.Protocol = protocol;
    ASSERT_TRUE(cam.OnConnect(&p)) << protocol << server.Lines();
    ASSERT_TRUE(WaitUntil([&] { return g_statInfo.g_dwCallbackRecvFrameCount[ch] > 1; }, 15000)) << protocol;
    ASSERT_EQ(cam.GetChStatus(), qvCamConnected) << protocol;
    ASSERT_TRUE(server.Restart()) << protocol;
    EXPECT_TRUE(WaitUntil([&] { return cam.GetChStatus() == qvCamDisconnect; }, 3000)) << protocol;
    const DWORD before = g_statInfo.g_dwCallbackRecvFrameCount[ch];
    ASSERT_TRUE(cam.OnConnect(&p)) << protocol << server.Lines();
    EXPECT_TRUE(WaitUntil([&] { return g_statInfo.g_dwCallbackRecvFrameCount[ch] > before + 1; }, 15000)) << protocol;
    EXPECT_EQ(cam.GetChStatus(), qvCamConnected) << protocol;
    EXPECT_TRUE(cam.OnDisconnect());
    EXPECT_FALSE(cam.HasAny());
  }
}

TEST_F(VivoRtspTest, StatusExtensionGivesInputsAndMotion) {
  rtspgst::GstServer server("basic", 30, "/h264", kUser, kPassword, {"--vivotek-status"});
  ASSERT_TRUE(server.WaitReady()) << server.Lines();
  m_cam.UseRtspServer("IP8161-VVTK-0100a", server.Port(), "h264");
  m_cam.Set("videoin_c0_s0_codectype", "h264");
  CIPCamMonitor monitor;
  g_pIPCamMonitor = &monitor;
  ConnectCameraMonitor();
  const long ch = 5;
  CVivoProbe cam;
  LITE_CONNECT_PARAM p = CamRecord("IP8161", m_cam.Port());
  p.ID = ch;
  ASSERT_TRUE(cam.OnConnect(&p)) << server.Lines();
  g_statInfo.g_dwDIAlert[ch] = 0xDEAD;
  ASSERT_TRUE(WaitUntil([&] { return g_statInfo.g_dwDIAlert[ch] == 0; }, 15000)) << server.Lines();
  EXPECT_FALSE(monitor.GetMotionValue(ch));
  struct Step {
    DWORD inputs;
    bool motion;
  } steps[] = {{0x5, true}, {0x2, true}, {0x0, false}};
  for (const Step& step : steps) {
    ASSERT_TRUE(server.Say("STATUS " + std::to_string(step.inputs) + " " + (step.motion ? "1" : "0")));
    EXPECT_TRUE(WaitUntil(
        [&] {
          return g_statInfo.g_dwDIAlert[ch] == step.inputs &&
                 monitor.GetMotionValue(ch) == (step.motion ? TRUE : FALSE);
        },
        10000))
        << step.inputs << " " << g_statInfo.g_dwDIAlert[ch] << "\n"
        << server.Lines();
  }
  EXPECT_TRUE(cam.OnDisconnect());
  g_pIPCamMonitor = nullptr;
  ConnectCameraMonitor();
}

}  // namespace
