// The Pixord family through the camera monitor with the test registration:
// an H.264 camera over RTSP (the GStreamer test server) with its inputs and
// outputs, supervision after its server went away, and the JPEG second
// channel feeding both sub-streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Pixord/PixordFake.h"
#include "IPCamNAS/Pixord/PixordIPCam.h"
#include "IPCamNAS/Pixord/PixordIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace pixordtest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kPixordFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_PIXORD, CPixordIPCam);

class PixordBase : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPixordFakeCamera m_cam;
};

class PixordMonitorTest : public camkittest::MonitorTestOn<PixordBase> {
 protected:
  camkittest::CFamilyRegistration m_pixord{kPixordInfoRow, &kPixordFactoryRow, {LITE_BRAND_PIXORD}};
};

TEST_F(PixordMonitorTest, H264WithInputsSupervisionAndJpegSubStreams) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/h264,/jpeg", "admin", "secret");
  ASSERT_TRUE(server.WaitReady());
  m_cam.Param("Audio.A00.Enabled", "no");
  m_cam.Param("Network.RTSP.Port", std::to_string(server.Port()));
  m_cam.Param("Image.I00.G00.Stream.Format", "h264");
  m_cam.Param("Image.I00.G00.Stream.SessionPath", "h264");
  m_cam.Param("Image.I01.G00.Stream.Format", "mjpeg");
  m_cam.Param("Image.I01.G00.Stream.SessionPath", "jpeg");
  m_cam.Answer("/cgi-bin/admin/gpiostatus.cgi",
               camkittest::HttpAnswer(200, "OK", "Input.I01.Status=high\r\nOutput.O00.Status=high\r\n"));
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("P600", m_cam.Port(), LITE_MANUFACTORER_PIXORD, LITE_PROTOCOL_TCP);
  p.Brand = LITE_BRAND_PIXORD;
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 20000));
  EXPECT_TRUE(camkittest::SeesKeyPicture(0));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  // The poller's turns come on the recorder's clock.
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        return monitor->GetDIStatus(0) == 2 && monitor->GetDOStatus(0) == 1;
      },
      20000));

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));

  // The server's PLAY line comes through its output after it has started
  // sending, so packets can come first: wait for the line, then for the
  // count to hold still.
  auto playsOnceLogged = [&](size_t earlier) {
    WaitUntil([&] { return server.Count("REQUEST PLAY") > earlier; }, 10000);
    return camkittest::SettledCount([&] { return server.Count("REQUEST PLAY"); });
  };

  // A CIF tile alone: QCIF gets nothing, and the session ends with CIF.
  const size_t alone = server.Count("REQUEST PLAY");
  const size_t teardowns = server.Count("REQUEST TEARDOWN");
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0; }, 20000));
  EXPECT_EQ(playsOnceLogged(alone), alone + 1);
  EXPECT_EQ(LivePackets(kLiveSourceQCIF, 0), 0u);
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST TEARDOWN") > teardowns; }, 10000));

  // The second image channel serves both tiles through one session.
  const size_t before = server.Count("REQUEST PLAY");
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(
      WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 3 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 20000));
  EXPECT_EQ(playsOnceLogged(before), before + 1);
  // The QCIF tile keeps its pictures when the CIF tile goes.
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  auto qcifPut = [] { return g_pQvspServer->GetLiveSource(kLiveSourceQCIF)->PutCount(0); };
  const DWORD qcif = qcifPut();
  EXPECT_TRUE(WaitUntil([&] { return qcifPut() > qcif; }, 20000));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace pixordtest
