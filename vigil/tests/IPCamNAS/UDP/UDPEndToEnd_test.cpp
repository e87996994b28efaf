// The UDP family through the camera monitor with the test registration: an
// H.264 camera over RTSP (the GStreamer test server) with motion from its
// metadata stream and its inputs and outputs, supervision after its server
// went away, sub-streams from its second session and, when that cannot be
// set up, from snapshots that end with the CIF tile. The second session
// stays while either tile uses it; the snapshots take the QCIF tile along.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/UDP/UDPFake.h"
#include "IPCamNAS/UDP/UDPIPCam.h"
#include "IPCamNAS/UDP/UDPIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace udptest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kUDPFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_UDP, CUDPIPCam);
const char kSnapshot[] = "/nvc-cgi/operator/snapshot.fcgi";

// Pictures the frame path put into a live pool of channel 0 so far.
DWORD Puts(eLiveSourceType source) { return g_pQvspServer->GetLiveSource(source)->PutCount(0); }

class UDPBase : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CUDPFakeCamera m_cam;
};

class UDPMonitorTest : public camkittest::MonitorTestOn<UDPBase> {
 protected:
  camkittest::CFamilyRegistration m_udp{kUDPInfoRow, &kUDPFactoryRow, {LITE_BRAND_UDP}};
};

TEST_F(UDPMonitorTest, H264WithMotionInputsSupervisionAndSubStreams) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/h264,/jpeg", "admin", "secret",
                            {"--alias", "ch0_unicast_first=/h264", "--alias", "ch0_unicast_second=/jpeg"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.ConnectGroups(server.Port());
  m_cam.Group("DIDO", "DIDO.DI.Ch0.trig=close\r\nDIDO.DO.Ch0.trig=on\r\n");
  m_cam.MetaLines({MetaFrame('D', 100, 1), MetaFrame('X', 10, 0)}, 5);
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("IPE5500", m_cam.Port(), LITE_MANUFACTORER_UDP, LITE_PROTOCOL_TCP);
  p.Brand = LITE_BRAND_UDP;
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 20000));
  EXPECT_TRUE(camkittest::SeesKeyPicture(0));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }, 10000));
  // The poller's turns come on the recorder's clock.
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        return monitor->GetDIStatus(0) == 1 && monitor->GetDOStatus(0) == 1;
      },
      20000));

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));

  // The second stream is already MJPEG QVGA at 6 fps: its session feeds
  // both tiles.
  m_cam.Group("VideoCodec",
              "VideoCodec.Ch0.St0.standard=h264\r\nVideoCodec.Ch0.St1.standard=mjpeg\r\n"
              "VideoCodec.Ch0.St1.mjpeg.resolution=qvga\r\nVideoCodec.Ch0.St1.mjpeg.maxfps=6\r\n");
  const size_t before = server.Count("REQUEST PLAY");
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(
      WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 3 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 20000));
  // The server's lines are read on a thread of their own: its line of a
  // request may come after the stream it started.
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST PLAY") > before; }, 10000));
  EXPECT_EQ(server.Count("REQUEST PLAY"), before + 1);
  EXPECT_EQ(m_cam.CountOf(kSnapshot), 0u);
  // The CIF tile goes first: the session stays for QCIF, which keeps its
  // pictures, and stops with it.
  const size_t teardowns = server.Count("REQUEST TEARDOWN");
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  const DWORD qcifAfterCif = Puts(kLiveSourceQCIF);
  EXPECT_TRUE(WaitUntil([&] { return Puts(kLiveSourceQCIF) > qcifAfterCif + 2; }, 20000));
  EXPECT_EQ(monitor->GetDualStreamingConnectionStatus(kDUAL_STREAM_QCIF, 0), qvCamConnected);
  EXPECT_EQ(server.Count("REQUEST TEARDOWN"), teardowns);
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST TEARDOWN") > teardowns; }, 10000));

  // A camera that refuses to set its second stream: snapshots feed the
  // tiles until the CIF tile ends.
  m_cam.Group("VideoCodec",
              "VideoCodec.Ch0.St0.standard=h264\r\nVideoCodec.Ch0.St1.standard=h264\r\n"
              "VideoCodec.Ch0.St1.mjpeg.resolution=vga\r\nVideoCodec.Ch0.St1.mjpeg.maxfps=30\r\n");
  camkittest::FakeFault refused;
  refused.statusLine = "HTTP/1.0 500 Internal Server Error";
  m_cam.SetFault("/nvc-cgi/admin/param.cgi", refused);
  const DWORD cif = Puts(kLiveSourceCIF);
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  const DWORD qcif = Puts(kLiveSourceQCIF);
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        return Puts(kLiveSourceCIF) > cif + 2 && Puts(kLiveSourceQCIF) > qcif;
      },
      20000));
  EXPECT_GT(m_cam.CountOf(kSnapshot), 0u);
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  // QCIF ended with the snapshots and says so...
  EXPECT_EQ(monitor->GetDualStreamingConnectionStatus(kDUAL_STREAM_QCIF, 0), qvCamDisconnect);
  // No snapshot is fetched any more, however late it gets.
  auto snapshotsStopped = [&] {
    const size_t settled = camkittest::SettledCount([&] { return m_cam.CountOf(kSnapshot); });
    m_clock.Advance(20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return m_cam.CountOf(kSnapshot) == settled;
  };
  EXPECT_TRUE(snapshotsStopped());
  const size_t snaps = m_cam.CountOf(kSnapshot);
  // ...so it connects again and gets pictures until it, the last, ends.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  const DWORD again = Puts(kLiveSourceQCIF);
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        return Puts(kLiveSourceQCIF) > again;
      },
      20000));
  EXPECT_GT(m_cam.CountOf(kSnapshot), snaps);
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(snapshotsStopped());

  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Nothing of the camera's is left asking.
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  m_clock.Advance(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

}  // namespace
}  // namespace udptest
