// The CNB family through the camera monitor with the test registration: a
// dual-stream camera over RTSP (the GStreamer test server) with its audio
// and both sub-streams, from the camera's second stream (H.264) or from the
// main stream's pictures (MJPEG), and a T platform's MJPEG with audio over
// HTTP under the monitor's supervision.
#include <gtest/gtest.h>

#include <string>

#include "IPCamNAS/CNB/CNBFake.h"
#include "IPCamNAS/CNB/CNBIPCam.h"
#include "IPCamNAS/CNB/CNBIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace cnbtest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kCNBFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_CNB, CCNBIPCam);

class CNBBase : public ::testing::Test {
 protected:
  void Camera(const std::string& platform, int codec, int rtspPort) {
    const std::string port = std::to_string(rtspPort);
    m_cam.Group("rtp", "rtspport = " + port + "\r\nmrtspport = " + port + "\r\n");
    m_cam.Group("audio", "audioflag = 1\r\nencoding = 3\r\n");
    m_cam.Group("sysinfo", "platform = " + platform + "\r\n");
    m_cam.Group("condition", "brightness = 50\r\nsaturation = 50\r\n");
    m_cam.Group("ptzcfg", "cameraid = 1\r\n");
    m_cam.Group("users", "count = 0\r\n");
    m_cam.Group("video", "codec = " + std::to_string(codec) + "\r\nresolution = 1\r\n");
  }
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_CNB, protocol);
    p.Brand = LITE_BRAND_CNB;
    strcpy(p.UserName, "user");
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CCNBFakeCamera m_cam;
};

class CNBMonitorTest : public camkittest::MonitorTestOn<CNBBase> {
 protected:
  camkittest::CFamilyRegistration m_cnb{kCNBInfoRow, &kCNBFactoryRow, {LITE_BRAND_CNB}};
};

TEST_F(CNBMonitorTest, RtspH264WithAudioAndSubStreamsFromTheSecondStream) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/av", "user", "secret", {"--alias", "live=/av"});
  ASSERT_TRUE(server.WaitReady());
  Camera("IGP1030", 3, server.Port());
  LITE_CONNECT_PARAM p = Record("IGP1030", LITE_PROTOCOL_TCP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3 && !RecordedTypes(0, true).empty(); }, 20000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_EQ(RecordedTypes(0, true).at(0), kPACKET_TYPE_AG711);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);

  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_EQ(m_cam.Orders().size(), 1u);  // the second stream's settings
  // Every frame of the second stream to CIF, every third to QCIF.
  // Counted as put: the pools keep only their latest pictures.
  auto put = [](eLiveSourceType source) { return g_pQvspServer->GetLiveSource(source)->PutCount(0); };
  EXPECT_TRUE(WaitUntil([&] { return put(kLiveSourceQCIF) >= 3; }, 20000));
  EXPECT_GT(put(kLiveSourceCIF), put(kLiveSourceQCIF));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

TEST_F(CNBMonitorTest, RtspMjpegFeedsTheSubStreamsFromItsPictures) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/jpeg", "user", "secret", {"--alias", "live=/jpeg"});
  ASSERT_TRUE(server.WaitReady());
  Camera("IVP4030VR", 1, server.Port());
  LITE_CONNECT_PARAM p = Record("IVP4030VR", LITE_PROTOCOL_UDP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 20000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(m_cam.Orders().empty());  // no second stream asked for
  // A picture passes once its interval went by on the recorder's clock.
  bool fed = false;
  for (int i = 0; i < 40 && !fed; ++i) {
    m_clock.Advance(2001);
    fed = WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 250);
  }
  EXPECT_TRUE(fed);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

TEST_F(CNBMonitorTest, TPlatformMjpegWithAudioOverHttpAndSupervision) {
  Camera("DM365-T1", 1, 554);
  // Each connection carries a few parts, then falls silent.
  m_cam.PushParts("/cgi-bin/mjpeg.cgi",
                  {{"image/jpeg", "jpeg-1"}, {"audio/g711", std::string(320, 'a')}, {"image/jpeg", "jpeg-2"}}, 20,
                  false);
  LITE_CONNECT_PARAM p = Record("IDP4000VR", LITE_PROTOCOL_HTTP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2 && !RecordedTypes(0, true).empty(); }, 10000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_EQ(RecordedTypes(0, true).at(0), kPACKET_TYPE_AG711);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/mpeg4.cgi"), 0u);
  // The next connection streams on.
  m_cam.PushParts("/cgi-bin/mjpeg.cgi", {{"image/jpeg", "jpeg-s"}}, 20, true);
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 0,
                                                [&] { return m_cam.CountOf("/cgi-bin/mjpeg.cgi") >= 2; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace cnbtest
