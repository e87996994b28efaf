// A Vivotek camera of the newer series streaming over RTSP into the
// recorder, with the RTSP client tests' GStreamer server as the camera's
// RTSP side: the fake camera reports the server's port and mount as its
// RTSP port and access name; the driver connects over interleaved TCP and
// over UDP, and H.264 frames arrive typed and counted.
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
#include "core/ZyloHeader.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"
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
    g_pRecordFileManager = new CRecordFileManager;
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
    delete record;
    delete live;
    delete table;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CVivoFakeCamera m_cam;
};

TEST_F(VivoRtspTest, H264OverTcpAndUdp) {
  rtspgst::GstServer server("basic", 30, "/h264", kUser, kPassword);
  ASSERT_TRUE(server.WaitReady()) << server.Lines();
  m_cam.Answer("/cgi-bin/sysinfo.cgi", HttpAnswer(200, "OK", "Model=IP8161-VVTK-0100a\r\nRTSPPort=" +
                                                                  std::to_string(server.Port()) + "\r\n"));
  m_cam.Set("videoin_c0_s0_codectype", "h264");
  m_cam.Set("network_rtsp_s0_accessname", "h264");
  m_cam.Set("network_rtsp_s1_accessname", "h264s");
  for (LITE_PROTOCOL protocol : {LITE_PROTOCOL_TCP, LITE_PROTOCOL_UDP}) {
    DataCallbackInitial();
    const long ch = protocol == LITE_PROTOCOL_TCP ? 1 : 2;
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
}

}  // namespace
