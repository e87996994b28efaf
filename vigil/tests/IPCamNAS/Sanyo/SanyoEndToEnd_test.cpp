// The Sanyo family through the camera monitor with the test registration:
// an MJPEG camera over HTTP with its audio, inputs, motion and sub-streams
// under the monitor's supervision, and an H.264 camera over RTSP (the
// GStreamer test server), each with a fresh session cookie.
#include <gtest/gtest.h>

#include <string>

#include "IPCamNAS/Sanyo/SanyoFake.h"
#include "IPCamNAS/Sanyo/SanyoIPCam.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace sanyotest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kSanyoFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_SANYO, CSanyoIPCam);

class SanyoBase : public ::testing::Test {
 protected:
  void Camera(int codec, int rtspPort) {
    m_cam.Status("/cgi-bin/cam_set.cgi", {{"tv_format", "0"}});
    m_cam.Status("/cgi-bin/codec_stream.cgi", {{"stream1_codec", std::to_string(codec)},
                                               {"aspect_ratio", "0"},
                                               {"stream1_resol", "1"},
                                               {"stream1_picture_quality", "3"},
                                               {"stream1_frame_rate", "8"},
                                               {"stream1_picture_bitrate", "1000"},
                                               {"stream1_priority", "0"},
                                               {"audio_sw", "1"},
                                               {"rtsp_port", std::to_string(rtspPort)}});
    std::string block(48, '\0');
    block[33] = 0x01;  // input 1
    block[34] = 0x02;  // motion
    m_cam.StatusBlock(block);
  }
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_SANYO, protocol);
    p.Brand = LITE_BRAND_SANYO;
    strcpy(p.UserName, "user");
    return p;
  }
  static CamTimings Fast() {
    CamTimings t = camkittest::ShortTimings();
    t.ioPollMs = 50;
    return t;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{Fast()};
  CSanyoFakeCamera m_cam;
};

class SanyoMonitorTest : public camkittest::MonitorTestOn<SanyoBase> {
 protected:
  camkittest::CFamilyRegistration m_sanyo{kSanyoInfoRow, &kSanyoFactoryRow, {LITE_BRAND_SANYO}};
};

TEST_F(SanyoMonitorTest, MjpegWithAudioInputsMotionSubStreamsAndSupervision) {
  Camera(0, 554);
  // Each connection carries a few pictures, then falls silent.
  m_cam.ServeLive({3000, 3000, 3000}, 48, 20, false);
  LITE_CONNECT_PARAM p = Record("VCC-HD4600", LITE_PROTOCOL_HTTP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2 && !RecordedTypes(0, true).empty(); }, 10000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_EQ(RecordedTypes(0, true).at(0), kPACKET_TYPE_AG711_ALAW);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([&] {
    m_clock.Advance(60);
    return monitor->GetDIStatus(0) == 1 && monitor->GetMotionValue(0) != FALSE;
  }));
  // The next connections stream on.
  m_cam.ServeLive({3000}, 48, 20, true);
  const size_t sessions = static_cast<size_t>(m_cam.Sessions());
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 0,
                                                [&] { return static_cast<size_t>(m_cam.Sessions()) > sessions; }));
  // Both sub-streams from the camera's second MJPEG stream.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(
      WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) >= 3 && LivePackets(kLiveSourceQCIF, 0) >= 1; }, 15000));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

TEST_F(SanyoMonitorTest, H264OverRtspWithAFreshSession) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/av", "user", "secret", {"--alias", "VideoInput/1/h264/1=/av"});
  ASSERT_TRUE(server.WaitReady());
  Camera(1, server.Port());
  m_cam.ServeLive({3000}, 48, 20, true);
  LITE_CONNECT_PARAM p = Record("VCC-HD5600", LITE_PROTOCOL_TCP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3 && !RecordedTypes(0, true).empty(); }, 20000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_EQ(RecordedTypes(0, true).at(0), kPACKET_TYPE_AG711_ALAW);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_EQ(m_cam.Sessions(), 1);
  // The transport was set on the camera before the stream.
  EXPECT_EQ(m_cam.CountOf("/cgi-bin/client.cgi"), 1u);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace sanyotest
