// The StarDot family through the camera monitor with the test registration:
// an MJPEG camera with its motion marks, thumbnail sub-streams and
// supervision, and an H.264 camera with its input.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "IPCamNAS/StarDot/StarDotFake.h"
#include "IPCamNAS/StarDot/StarDotIPCam.h"
#include "IPCamNAS/StarDot/StarDotIPCamInfo.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace stardottest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// Takes the StarDot family through the camera monitor, from a connection record to recorded
// packets, motion, input state and live sub-streams. The registration in the fixture ties the
// brand to the info row and to this factory row, through which the monitor can make the driver.
// Tests script the fake camera, call CreateIPCam, wait for packets or states on channel 0 and end
// with DestroyIPCam. The camera's request log shows what the monitor caused on the wire.
const ManufactorModuleItem kStarDotFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_STARDOT, CStarDotIPCam);

class StarDotBase : public ::testing::Test {
 protected:
  // LoopbackCamera is given a manufacturer but no brand, so the brand that the registration lists
  // is filled in here.
  LITE_CONNECT_PARAM Record(const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_STARDOT);
    p.Brand = LITE_BRAND_STARDOT;
    return p;
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CStarDotFakeCamera m_cam;
};

class StarDotMonitorTest : public camkittest::MonitorTestOn<StarDotBase> {
 protected:
  // As a member of the derived fixture it is built after everything in the bases, and so is in
  // place before a test body calls CreateIPCam.
  camkittest::CFamilyRegistration m_stardot{kStarDotInfoRow, &kStarDotFactoryRow, {LITE_BRAND_STARDOT}};
};

TEST_F(StarDotMonitorTest, MjpegWithMotionThumbnailsAndSupervision) {
  m_cam.Info("resolutions", "0,640,480\r\n");
  m_cam.Admin("quality=80\r\nresolution=0\r\n");
  // Each connection carries a few pictures, then falls silent.
  m_cam.PushJpegs({MarkedJpeg(100, 8), MarkedJpeg(100, 0)}, 20, false);
  LITE_CONNECT_PARAM p = Record("SD-300");
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  // No rate was saved for this camera, and the request carries 30. Channel 1 is asked for as 0.
  EXPECT_EQ(m_cam.LogOf("/nph-mjpeg.cgi").at(0).query, "0&fps=30");
  // The open connection has sent its two pictures and sits in its long pause. The repeating script
  // is for the connection that supervision makes next.
  m_cam.PushJpegs({MarkedJpeg(100, 0)}, 20, true);
  // No sub-stream is connected yet, so a second request on this path can only be the main stream
  // coming back.
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return m_cam.CountOf("/nph-mjpeg.cgi") >= 2; }));
  // The thumbnail stream serves both sub-streams.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }));
  size_t thumbs = 0;
  // Adds 1 for each thumbnail request. The main stream shares the path but asks "0&fps=30", so it
  // is not counted.
  for (const FakeRequest& r : m_cam.LogOf("/nph-mjpeg.cgi")) thumbs += r.query == "thumb&fps=3";
  EXPECT_EQ(thumbs, 1u);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Requests already under way may still be logged after the destroy. The count is taken once it
  // has settled, and must then hold for 300 ms.
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

TEST_F(StarDotMonitorTest, H264CameraWithItsInput) {
  m_cam.Info("resolutions&api=2", "0,1280,15,720\r\n");
  m_cam.Admin("resolution=0\r\nh264_framerate=5\r\n");
  m_cam.Io("trigger1=0\r\n");
  const std::string idr = std::string("\x00\x00\x00\x01\x65", 5) + std::string(1500, 'i');
  const std::string p = std::string("\x00\x00\x00\x01\x41\x9a", 6) + std::string(900, 'p');
  m_cam.PushH264({idr, p, p}, 5, true);
  LITE_CONNECT_PARAM rec = Record("SDH-130");
  CAMERA_VIDEO_PARAM saved;
  saved.VideoFormatValue = COMPRESS_H264;
  // The camera counts H.264 rates in halves, so the saved 10 agrees with its h264_framerate=5.
  saved.FramerateValue = "10";
  CAMERA_PARAM_INI flags{TRUE, FALSE, TRUE, FALSE, FALSE};
  ASSERT_TRUE(IPCamSaveVideoParamInIni(&rec, &saved, &flags));
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&rec, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 10000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  // Each try moves the test's clock on by 100 ms, so that work timed by it can fall due during the
  // wait. The input reads 1 because trigger1=0 means on.
  EXPECT_TRUE(WaitUntil([&] {
    m_clock.Advance(100);
    return monitor->GetDIStatus(0) == 1;
  }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace stardottest
