// The Truen family through the camera monitor with the test registration:
// H.264 over RTSP (the GStreamer test server) with motion, inputs and
// outputs, supervision and the MJPEG sub-streams beside it; and the MJPEG
// main stream over HTTP feeding both sub-streams, whose end leaves the main
// stream running. No thread of the family is left once the camera is gone.
#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "IPCamNAS/Truen/TruenFake.h"
#include "IPCamNAS/Truen/TruenIPCam.h"
#include "IPCamNAS/Truen/TruenIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace truentest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kTruenFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_TRUEN, CTruenIPCam);

// Threads of this process.
size_t Threads() {
  size_t n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) n += e->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
  }
  return n;
}

class TruenBase : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(eCompressType format) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera("TCAM-570", m_cam.Port(),
                                                      LITE_MANUFACTURER(LITE_MANUFACTORER_TRUEN), LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_TRUEN;
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{};
    flags.VideoFormatInIni = TRUE;
    EXPECT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
    return p;
  }
  // Motion and both inputs and outputs of the camera.
  void Signals() {
    m_cam.State("GIS_MOTION1", {"1"});
    m_cam.State("GIS_SENSOR2", {"1"});
    m_cam.State("GIS_ALARM1", {"1"});
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CTruenFakeCamera m_cam;
};

class TruenMonitorTest : public camkittest::MonitorTestOn<TruenBase> {
 protected:
  void SignalsReachTheMonitor(CIPCamMonitor* monitor) {
    EXPECT_TRUE(WaitUntil([&] {
      m_clock.Advance(100);
      return monitor->GetMotionValue(0) != FALSE;
    }));
    EXPECT_TRUE(WaitUntil(
        [&] {
          m_clock.Advance(100);
          return monitor->GetDIStatus(0) == 2 && monitor->GetDOStatus(0) == 1;
        },
        20000));
  }
  // The camera is gone: its threads too (the fake's and the server's end
  // with them).
  void NoThreadLeft(size_t before) {
    m_cam.Stop();
    EXPECT_TRUE(WaitUntil([&] { return Threads() < before; }, 10000)) << Threads() << " of " << before;
  }

  camkittest::CFamilyRegistration m_truen{kTruenInfoRow, &kTruenFactoryRow, {LITE_BRAND_TRUEN}};
};

TEST_F(TruenMonitorTest, H264OverRtspWithSignalsSupervisionAndJpegSubStreams) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/h264", "admin", "secret", {"--alias", "video1=/h264"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Page("network", "NET_RTSPPORT=" + std::to_string(server.Port()) + "\r\n");
  m_cam.Page("audio", "AUD_AUDIOMODE=0\r\n");
  Signals();
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 3));
  m_cam.PushParts({CTruenFakeCamera::Part(jpeg)}, 20, true);
  LITE_CONNECT_PARAM p = Record(COMPRESS_H264);
  const size_t before = Threads();
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 20000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  SignalsReachTheMonitor(monitor);
  // Nothing of the MJPEG stream while no sub-stream is asked for.
  EXPECT_EQ(m_cam.CountOf("/capture/ch1.mjpg"), 0u);

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the camera's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));

  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(
      WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 3 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 20000));
  EXPECT_EQ(m_cam.CountOf("/capture/ch1.mjpg"), 1u);
  EXPECT_GE(m_cam.CountOf("/httpapi/WriteParam"), 4u);
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  ASSERT_TRUE(m_harness.Barrier(0));
  server.Stop();
  NoThreadLeft(before);
}

TEST_F(TruenMonitorTest, MjpegMainStreamFeedsSubStreamsUntilTheCifSideEnds) {
  m_cam.Page("network", "");
  m_cam.Page("audio", "");
  m_cam.Page("video", "VID_PREVIEWENABLE=1\r\n");
  Signals();
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 4));
  // The first connection carries a few pictures, then falls silent.
  m_cam.PushParts({CTruenFakeCamera::Part(jpeg), CTruenFakeCamera::Part(jpeg)}, 20, false);
  LITE_CONNECT_PARAM p = Record(COMPRESS_MJPEG);
  const size_t before = Threads();
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_EQ(m_cam.Writes(), (std::vector<std::string>{"VID_PREVIEWENABLE=0"}));
  SignalsReachTheMonitor(monitor);

  // The next connection streams on.
  m_cam.PushParts({CTruenFakeCamera::Part(jpeg)}, 20, true);
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 0,
                                                [&] { return m_cam.CountOf("/capture/ch1.mjpg") >= 2; }));

  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  bool fed = false;
  for (int i = 0; i < 60 && !fed; ++i) {
    m_clock.Advance(1001);
    fed = WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 1 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 250);
  }
  EXPECT_TRUE(fed);
  // The same stream carries them: no second request, no second-stream order.
  EXPECT_EQ(m_cam.CountOf("/capture/ch1.mjpg"), 2u);
  EXPECT_EQ(m_cam.Writes().size(), 2u);  // the preview switch of each connect

  // Ending the CIF side ends both sub-streams; the main stream goes on.
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  auto put = [](eLiveSourceType source) { return g_pQvspServer->GetLiveSource(source)->PutCount(0); };
  const DWORD cif = put(kLiveSourceCIF), qcif = put(kLiveSourceQCIF);
  const int recorded = camkittest::g_recordCalls[0].load();
  for (int i = 0; i < 12; ++i) {
    m_clock.Advance(1001);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  EXPECT_TRUE(WaitUntil([&] { return camkittest::g_recordCalls[0].load() > recorded + 5; }, 10000));
  {
    std::shared_ptr<CIPCamBaseLite> driver = monitor->Driver(0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetDualStreamingConnectStatus(kDUAL_STREAM_CIF), qvCamDisconnect);
    EXPECT_EQ(driver->GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamDisconnect);
  }
  EXPECT_EQ(put(kLiveSourceCIF), cif);
  EXPECT_EQ(put(kLiveSourceQCIF), qcif);
  EXPECT_EQ(m_cam.CountOf("/capture/ch1.mjpg"), 2u);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  ASSERT_TRUE(m_harness.Barrier(0));
  NoThreadLeft(before);
}

}  // namespace
}  // namespace truentest
