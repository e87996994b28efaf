// Axis cameras through the camera monitor as the daemon runs it. With the
// shipped tables an Axis record gets no driver and no request; with a test
// registration of the family, frames, motion, inputs and sub-stream
// pictures reach the recorder over MJPEG and over RTSP (UDP, TCP and the
// web-port tunnel), supervision on a moved clock reconnects a dropped
// stream, and nothing is asked after the channel is destroyed.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Axis/AxisFake.h"
#include "IPCamNAS/Axis/AxisIPCam.h"
#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace axistest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// Lives at namespace scope because the registration below is given its address.
const ManufactorModuleItem kAxisFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_AXIS, CAxisIPCam);

// Sets up both cameras alike before a test body runs: main and sub-stream pictures, motion,
// inputs, outputs and the list of resolutions. A test that needs other behaviour sets it before it
// creates the channel.
class AxisCameraBase : public ::testing::Test {
 protected:
  AxisCameraBase() {
    const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 5));
    for (CAxisFakeCamera* cam : {&m_cam, &m_other}) {
      cam->Push("/mjpg/1/video.mjpg", {CAxisFakeCamera::Part("image/jpeg", jpeg)}, 40, true);
      cam->Push("/axis-cgi/mjpg/video.cgi", {CAxisFakeCamera::Part("image/jpeg", jpeg)}, 40, true);
      cam->Answer("/axis-cgi/operator/param.cgi", camkittest::HttpAnswer(200, "OK", "root.Motion.M0.ImageSource=0\n"));
      // Motion data is a push stream of its own with its own delimiter. Its level of 60 lies above
      // the threshold of 20, and the recorder test expects that to show as motion.
      cam->Push("/axis-cgi/motion/motiondata.cgi",
                {CAxisFakeCamera::Part("text/plain", "group=0;level=60;threshold=20;\r\n")}, 40, true, "--axismdb");
      cam->Answer("/axis-cgi/io/input.cgi", camkittest::HttpAnswer(200, "OK", "input1=1\r\n"));
      cam->Answer("/axis-cgi/io/output.cgi", camkittest::HttpAnswer(200, "OK", "output1=1\r\n"));
      cam->SetParam("Properties.Image.Resolution", "640x480,320x240,160x120");
    }
  }
  // The record's ID is the monitor channel, so the same number must be used for the monitor calls
  // and the recorder's packet lists.
  LITE_CONNECT_PARAM Record(long ch, CAxisFakeCamera& cam, LITE_PROTOCOL protocol = LITE_PROTOCOL_HTTP,
                            const char* model = "P1344") {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, cam.Port(), LITE_MANUFACTORER_AXIS, protocol);
    p.Brand = LITE_BRAND_AXIS;
    p.ID = ch;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CAxisFakeCamera m_cam;
  CAxisFakeCamera m_other;
};

class AxisMonitorTest : public camkittest::MonitorTestOn<AxisCameraBase> {
 protected:
  // The record is a copy because CreateIPCam takes its address. A failed ASSERT here leaves just
  // this helper; the test body goes on.
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
};

TEST_F(AxisMonitorTest, ShippedTablesGiveAnAxisRecordNoDriver) {
  InstallShippedFamilies();
  Create(0, Record(0, m_cam));
  EXPECT_EQ(m_harness.Monitor()->Driver(0), nullptr);
  EXPECT_NE(m_harness.Monitor()->GetIPCamChStatus(0), qvCamConnected);
  // Proving that no request comes needs some real time in which a late one could still arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(m_cam.Log().empty());
}

// The registration is a member of the derived fixture, so it is made after the monitor harness,
// before the test body creates a channel, and is taken back before the harness is destroyed.
class AxisRegisteredTest : public AxisMonitorTest {
 protected:
  camkittest::CFamilyRegistration m_axis{kAxisInfoRow, &kAxisFactoryRow, {LITE_BRAND_AXIS, LITE_BRAND_VIDEOSEC}};
};

TEST_F(AxisRegisteredTest, MjpegFramesSignalsAndSubStreamsReachTheRecorder) {
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, m_cam));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  // The recorder must be able to start at the first packet, so that one has to be a key picture.
  EXPECT_EQ(RecordedTypes(0)[0], kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([] { return camkittest::g_recordCalls[0].load() >= 3; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  // Inputs and outputs come on the poll interval.
  m_clock.Advance(2001);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1 && monitor->GetDOStatus(0) == 1; }));

  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }));
  std::vector<std::string> subStreams;
  for (const FakeRequest& r : m_cam.LogOf("/axis-cgi/mjpg/video.cgi")) subStreams.push_back(r.target);
  // Both sub-streams ask on the same path and their order is not fixed, so each target is searched
  // for. CIF asks for 320x240 and QCIF for 160x120, both in the camera's resolution list.
  EXPECT_NE(std::find(subStreams.begin(), subStreams.end(),
                      "/axis-cgi/mjpg/video.cgi?camera=1&resolution=320x240&compression=50&fps=5"),
            subStreams.end());
  EXPECT_NE(std::find(subStreams.begin(), subStreams.end(),
                      "/axis-cgi/mjpg/video.cgi?camera=1&resolution=160x120&compression=50&fps=5"),
            subStreams.end());

  // Destroyed: no stream, poll or sub-stream is asked for any more.
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  // Requests already under way at the destroy may still be logged, so the count is taken once it
  // has stopped growing.
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  const int recorded = camkittest::g_recordCalls[0].load();
  // Moves the clock 40 s on, far past the poll step of 2001 ms used above, then gives the threads
  // real time to react. A poll or reconnect left behind would show as a higher count.
  m_clock.Advance(40000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.Log().size(), asked);
  EXPECT_EQ(camkittest::g_recordCalls[0].load(), recorded);
}

TEST_F(AxisRegisteredTest, RtspOverUdpTcpAndTheTunnel) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret", {"--alias", "axis-media/media.amp=/h264"});
  ASSERT_TRUE(server.WaitReady());
  CAxisFakeCamera third;
  // The two arrays are read by channel: 0 is UDP, 1 is TCP and 2 is the tunnel. The channels are
  // all created before the first wait, so the three sessions run side by side against one server.
  const LITE_PROTOCOL protocols[] = {LITE_PROTOCOL_UDP, LITE_PROTOCOL_TCP, LITE_PROTOCOL_HTTP};
  CAxisFakeCamera* cams[] = {&m_cam, &m_other, &third};
  for (long ch = 0; ch < 3; ++ch) {
    cams[ch]->SetParam("Layout.DefaultVideoFormat", "h264");
    cams[ch]->SetParam("Network.RTSP.Port", std::to_string(server.Port()));
    cams[ch]->RelayTunnels(server.Port());
    Create(ch, Record(ch, *cams[ch], protocols[ch]));
  }
  for (long ch = 0; ch < 3; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_TRUE(WaitUntil([ch] { return RecordedTypes(ch).size() >= 3; }, 15000));
    EXPECT_TRUE(camkittest::BecomesConnected(m_harness.Monitor(), ch));
    // No MJPEG request shows that the recorded packets came over RTSP, although the camera would
    // have served MJPEG as well.
    EXPECT_EQ(cams[ch]->CountOf("/mjpg/1/video.mjpg"), 0u);
  }
  // The third camera and the server are locals and end before the fixture's monitor does, so the
  // channels must be stopped here first.
  for (long ch = 0; ch < 3; ++ch) ASSERT_TRUE(m_harness.Monitor()->DestroyIPCam(ch, TRUE));
}

TEST_F(AxisRegisteredTest, SupervisionReconnectsADroppedStream) {
  // Each stream connection carries a few pictures, then falls silent.
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(64, 48, 6));
  // Three pictures 20 ms apart, then nothing, with the connection held open. The driver thus sees
  // silence and not a closed connection, so it is left to supervision to notice.
  m_cam.Push("/mjpg/1/video.mjpg", std::vector<std::string>(3, CAxisFakeCamera::Part("image/jpeg", jpeg)), 20, false);
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, m_cam));
  ASSERT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  // Exactly one stream request so far, so a count of 2 below can come only from a reconnect.
  ASSERT_EQ(m_cam.CountOf("/mjpg/1/video.mjpg"), 1u);
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 0,
                                                [&] { return m_cam.CountOf("/mjpg/1/video.mjpg") >= 2; }));
}

}  // namespace
}  // namespace axistest
