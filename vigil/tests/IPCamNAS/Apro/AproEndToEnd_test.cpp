// The Apro family through the camera monitor with the test registration: a
// D1 camera's MJPEG over HTTP with its alarm inputs, motion and both
// sub-streams fed from the main stream, and the video server's H.264 over
// RTSP (the GStreamer test server) on the port the camera reports.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "IPCamNAS/Apro/AproFake.h"
#include "IPCamNAS/Apro/AproIPCam.h"
#include "IPCamNAS/Apro/AproIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace aprotest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// The registration below takes this row by address, so it has static storage and outlives each
// fixture that uses it.
const ManufactorModuleItem kAproFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_APRO, CAproIPCam);

// Supplies the record, the camera's answers and the isolated environment. The test kit wraps this
// class in its monitor fixture, which adds the harness and the clock that the tests drive.
class AproBase : public ::testing::Test {
 protected:
  // Returns a connect record pointing at the fake's port. It also saves format and resolution
  // under that record, because the connect parameters carry neither; the two leading flags match
  // the two values filled in.
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol, eCompressType format, const char* res) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_APRO, protocol);
    p.Brand = LITE_BRAND_SANTEC;
    strcpy(p.UserName, "user");
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    v.ResolutionValue = res;
    CAMERA_PARAM_INI flags{TRUE, TRUE, FALSE, FALSE, FALSE};
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in a function
    // returning void.
    EXPECT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
    return p;
  }
  // Fills the fake's store and has to run before CreateIPCam. A name left out here is answered
  // with a bare "OK", which carries no value.
  void Camera(const char* mode, const char* res) {
    for (auto kv : std::vector<std::pair<const char*, const char*>>{{"imagesource", "1"},
                                                                    {"videocodecmode", mode},
                                                                    {"videocodecres", res},
                                                                    {"jpegframerate", "3"},
                                                                    {"livequality", "2"},
                                                                    {"mpeg4cvalue", "4000"},
                                                                    {"mpeg4framerate", "0"},
                                                                    {"supportaudio", "1"},
                                                                    {"twoway", "2"},
                                                                    {"getalarmstatus", "0001"},
                                                                    {"giooutstate", "1"}})
      m_cam.Set(kv.first, kv.second);
  }

  // Members are destroyed in reverse order, so the camera stops first, while the timings and the
  // test root still exist.
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CAproFakeCamera m_cam;
};

class AproMonitorTest : public camkittest::MonitorTestOn<AproBase> {
 protected:
  // As a member of the derived class, the registration is built after the base's members and ends
  // before them.
  camkittest::CFamilyRegistration m_apro{kAproInfoRow, &kAproFactoryRow, {LITE_BRAND_SANTEC}};
};

TEST_F(AproMonitorTest, HttpMjpegWithInputsMotionSubStreamsAndSupervision) {
  Camera("1", "0");
  // Each connection carries a few pictures, then falls silent.
  m_cam.PushParts("/ipcam/mjpeg.cgi", "--apro", {{"image/jpeg", "jpeg-1"}, {"image/jpeg", "jpeg-2"}}, 20, false);
  LITE_CONNECT_PARAM p = Record("SNC-670ID/W", LITE_PROTOCOL_HTTP, COMPRESS_MJPEG, "0");
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  // One connection can supply both packets: the fake sends a closing delimiter after "jpeg-2",
  // which is what completes that picture.
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  // Each poll moves the test clock on, so the periodic status requests fall due without a real
  // wait. Here "0001" must read as input value 1 and giooutstate "1" as output value 1.
  EXPECT_TRUE(WaitUntil([&] {
    m_clock.Advance(60);
    return monitor->GetDIStatus(0) == 1 && monitor->GetDOStatus(0) == 1;
  }));
  // The same word carries inputs and motion: "0001" gave the input above, "0002" has to give
  // motion.
  m_cam.Set("getalarmstatus", "0002");
  EXPECT_TRUE(WaitUntil([&] {
    m_clock.Advance(60);
    return monitor->GetMotionValue(0) != FALSE;
  }));
  // The next connection streams on.
  m_cam.PushParts("/ipcam/mjpeg.cgi", "--apro", {{"image/jpeg", "jpeg-s"}}, 20, true);
  // The first connection already counts as one request, so a count of two proves that supervision
  // opened another.
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return m_cam.CountOf("/ipcam/mjpeg.cgi") >= 2; }));
  // Both sub-streams come from the main stream's pictures, after its first second.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  bool fed = false;
  // Each round passes a full second of test time and waits up to 250 ms of real time for both
  // sub-streams, so a failure ends after about ten seconds.
  for (int i = 0; i < 40 && !fed; ++i) {
    m_clock.Advance(1001);
    fed = WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }, 250);
  }
  EXPECT_TRUE(fed);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Requests under way at the destroy may still reach the log, so the count has to settle first. A
  // worker left polling would then raise it during the 300 ms pause.
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

// Takes the other transport: settings and status still come over HTTP from the fake, while video
// comes from a separate RTSP server.
TEST_F(AproMonitorTest, VideoServerStreamsH264OverRtspOnTheReportedPort) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264");
  ASSERT_TRUE(server.WaitReady());
  Camera("0", "0");
  // The server's port is known only at run time, so the camera has to report it before the driver
  // connects.
  m_cam.Set("rtsp_port", std::to_string(server.Port()));
  // Has to follow Camera(), which would put 4000 back.
  m_cam.Set("mpeg4cvalue", "2000");
  LITE_CONNECT_PARAM p = Record("SVS-1100", LITE_PROTOCOL_TCP, COMPRESS_H264, "2");
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  // The raw pointer is borrowed from the monitor's holder, so it is used only before DestroyIPCam.
  auto* driver = dynamic_cast<CAproIPCam*>(monitor->Driver(0).get());
  ASSERT_NE(driver, nullptr);
  // Proves that the reported port reached the URL, rather than a default or the HTTP port in the
  // record.
  EXPECT_EQ(std::string(driver->RtspUrl().c_str()), "rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/h264");
  // Video server inputs come from their own word.
  m_cam.Set("getalarminstatus", "01");
  // Camera() left getalarmstatus at "0001", which the D1 test reads as 1. Getting 2 therefore
  // shows that the value came from getalarminstatus.
  EXPECT_TRUE(WaitUntil([&] {
    m_clock.Advance(60);
    return monitor->GetDIStatus(0) == 2;
  }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace aprotest
