// The Dahua family through the camera monitor with the test registration:
// an H.264 camera with G.711 audio over RTSP (the GStreamer test server),
// its input, output and motion from the event handler, both sub-streams
// from the camera's other stream, and supervision after its server went
// away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IPCamNAS/Dahua/DahuaFake.h"
#include "IPCamNAS/Dahua/DahuaIPCam.h"
#include "IPCamNAS/Dahua/DahuaIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace dahuatest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// The driver on the test server's port: the cameras serve RTSP on 554.
class CDahuaOnTestPort : public CDahuaIPCam {
 public:
  static inline long s_port = kRtspPort;
  CDahuaOnTestPort() { m_RTSPPort = s_port; }
  static CIPCamBaseLite* Create() { return new CDahuaOnTestPort; }
};

const ManufactorModuleItem kDahuaFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_DAHUA, CDahuaOnTestPort);

class DahuaBase : public ::testing::Test {
 protected:
  ~DahuaBase() override { CDahuaOnTestPort::s_port = CDahuaIPCam::kRtspPort; }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CDahuaFakeCamera m_cam;
};

class DahuaMonitorTest : public camkittest::MonitorTestOn<DahuaBase> {
 protected:
  camkittest::CFamilyRegistration m_dahua{kDahuaInfoRow, &kDahuaFactoryRow, {LITE_BRAND_DAHUA}};
};

TEST_F(DahuaMonitorTest, H264WithAudioSignalsSubStreamsAndSupervision) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/av", "admin", "secret", {"--alias", "cam/realmonitor=/av"});
  ASSERT_TRUE(server.WaitReady());
  CDahuaOnTestPort::s_port = server.Port();
  m_cam.Line("table.VideoStandard", "PAL");
  m_cam.EncodeStream("Main", {{"AudioEnable", "true"},
                              {"Audio.Compression", "G.711Mu"},
                              {"Video.Compression", "H.264"},
                              {"Video.Height", "240"},
                              {"Video.Width", "320"}});
  m_cam.InStates("result=1\r\n");
  m_cam.OutStates("result=1\r\n");
  m_cam.MotionText("channels[0]=0\r\n");
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("HF3300", m_cam.Port(), LITE_MANUFACTORER_DAHUA, LITE_PROTOCOL_TCP);
  p.Brand = LITE_BRAND_DAHUA;
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3 && !RecordedTypes(0, true).empty(); }, 20000));
  const std::vector<int> types = RecordedTypes(0);
  EXPECT_NE(std::find(types.begin(), types.end(), kPACKET_TYPE_I), types.end());
  EXPECT_EQ(RecordedTypes(0, true).at(0), kPACKET_TYPE_AG711_MULAW_LOUD);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  // The handler's turns come on the recorder's clock.
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        return monitor->GetDIStatus(0) == 1 && monitor->GetDOStatus(0) == 1 && monitor->GetMotionValue(0);
      },
      20000));
  EXPECT_EQ(monitor->GetPTZCapabilty(0), 0x7Du);

  // A CIF tile alone: QCIF is not marked, so the session ends with CIF.
  const size_t alone = server.Count("REQUEST PLAY");
  const size_t teardowns = server.Count("REQUEST TEARDOWN");
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0; }, 20000));
  // The server's lines are read on a thread of their own: its line of a
  // request may come after the stream it started.
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST PLAY") > alone; }, 10000));
  EXPECT_EQ(server.Count("REQUEST PLAY"), alone + 1);
  EXPECT_EQ(LivePackets(kLiveSourceQCIF, 0), 0u);
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST TEARDOWN") > teardowns; }, 10000));

  // The other camera stream serves both tiles through one session, set to
  // JPEG first.
  const size_t before = server.Count("REQUEST PLAY");
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(
      WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 3 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 20000));
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST PLAY") > before; }, 10000));
  EXPECT_EQ(server.Count("REQUEST PLAY"), before + 1);
  EXPECT_EQ(m_cam.LineOf("table.Encode[0].ExtraFormat[0].Video.Compression"), "MJPG");
  // The QCIF tile keeps its pictures when the CIF tile goes.
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  auto qcifPut = [] { return g_pQvspServer->GetLiveSource(kLiveSourceQCIF)->PutCount(0); };
  const DWORD qcif = qcifPut();
  const int mainCalls = camkittest::g_recordCalls[0].load();
  // The server's own lines tell a session it dropped or a server that died
  // from a tile the driver stopped; the tile's status an ended tile from a
  // session whose pictures stopped; the main stream's packets meanwhile a
  // stalled server or machine from a stalled session.
  EXPECT_TRUE(WaitUntil([&] { return qcifPut() > qcif; }, 20000))
      << "QCIF tile status " << monitor->GetDualStreamingConnectionStatus(kDUAL_STREAM_QCIF, 0)
      << ", main stream packets meanwhile " << camkittest::g_recordCalls[0].load() - mainCalls << "\n"
      << server.Lines();
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace dahuatest
