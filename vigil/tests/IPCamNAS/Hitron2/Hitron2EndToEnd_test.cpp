// Hitron2 cameras through the camera monitor with the family's test
// registration: a model A camera over RTSP with its sub-streams, inputs and
// motion from the event stream, the keep-alive, and supervision
// reconnecting it; an NX camera on its own stream number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Hitron2/Hitron2Fake.h"
#include "IPCamNAS/Hitron2/Hitron2IPCam.h"
#include "IPCamNAS/Hitron2/Hitron2IPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace hitron2test {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// The test server's pictures, 25 a second.
constexpr DWORD kServerFramePeriodMs = 40;

// Packets the frame path put into a sub-stream pool of channel 0.
DWORD Puts(eLiveSourceType source) { return g_pQvspServer->GetLiveSource(source)->PutCount(0); }

const ManufactorModuleItem kHitron2FactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_HITRON2, CHitron2IPCam);

class Hitron2CameraBase : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHitron2FakeCamera m_cam;
  CHitron2FakeCamera m_nx;
};

class Hitron2MonitorTest : public camkittest::MonitorTestOn<Hitron2CameraBase> {
 protected:
  void Create(long ch, const char* model, long port) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_HITRON2, LITE_PROTOCOL_UDP);
    p.Brand = LITE_BRAND_ENEO;
    p.ID = ch;
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  camkittest::CFamilyRegistration m_family{kHitron2InfoRow, &kHitron2FactoryRow, {LITE_BRAND_ENEO}};
};

TEST_F(Hitron2MonitorTest, StreamsWithSubStreamsEventsAndKeepAlive) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 120, "/h264,/av", "admin", "secret",
                            {"--alias", "1/stream0=/h264", "--alias", "1/stream1=/av", "--alias", "1/stream2=/h264"});
  ASSERT_TRUE(server.WaitReady());
  const std::string port = std::to_string(server.Port());
  m_cam.Page("config", "rtsp_port=" + port + "\r\nch1_strm1_codec=H264\r\noptions=PTZ\r\n");
  m_nx.Page("config", "rtsp_port=" + port + "\r\nch1_strm1_codec=H264\r\n");
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, "NLD-1401", m_cam.Port());
  Create(1, "NXC-1301M", m_nx.Port());
  for (long ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_TRUE(WaitUntil([ch] { return RecordedTypes(ch).size() >= 3; }, 20000));
    // Connected: the first key picture came through.
    EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(ch) == qvCamConnected; }, 20000));
    EXPECT_GT(camkittest::g_recordCalls[ch].load(), 0);
  }
  // Model A audio is typed by the camera's bit rate (24 kbit/s).
  EXPECT_TRUE(WaitUntil([] { return !RecordedTypes(0, true).empty(); }, 20000));
  const std::vector<int> audio = RecordedTypes(0, true);
  EXPECT_EQ(audio.empty() ? 0 : audio[0], kPACKET_TYPE_G726_24_B_RS3);
  EXPECT_TRUE(RecordedTypes(1, true).empty());
  EXPECT_EQ(monitor->GetPTZCapabilty(0), 0x7Fu);
  EXPECT_EQ(monitor->GetPTZCapabilty(1), 0u);

  // Inputs and motion from each camera's event stream, its own stream key.
  m_cam.PushEvent("alarm1=1\r\nmotion=1\r\nch1_strm1_motion=1\r\n");
  m_nx.PushEvent("alarm2=1\r\nmotion=1\r\nch1_strm0_motion=1\r\n");
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1 && monitor->GetDIStatus(1) == 2; }, 20000));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) && monitor->GetMotionValue(1); }, 20000));

  // Sub-streams on the next stream number. CIF takes every picture; QCIF
  // one per 500 ms of frame time. The recorder's clock is frozen here but
  // for the test's steps, and a picture's time follows the camera's pace
  // up to that clock, never past it: after a step it lags the clock by up
  // to one of the server's frame periods.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return Puts(kLiveSourceCIF) >= 10 && Puts(kLiveSourceQCIF) == 1; }, 20000));
  const DWORD cif = Puts(kLiveSourceCIF);
  m_clock.Advance(499);
  EXPECT_TRUE(WaitUntil([&] { return Puts(kLiveSourceCIF) >= cif + 10; }, 20000));
  EXPECT_EQ(Puts(kLiveSourceQCIF), 1u);
  m_clock.Advance(1 + kServerFramePeriodMs);
  EXPECT_TRUE(WaitUntil([] { return Puts(kLiveSourceQCIF) == 2; }, 20000));
  EXPECT_GT(LivePackets(kLiveSourceCIF, 0), 0u);

  // A keep-alive per model A client (main and both sub-streams) once the
  // interval has passed; none from the NX camera's.
  const size_t asked = server.Count("REQUEST GET_PARAMETER");
  m_clock.Advance(CHitron2IPCam::kReplyIntervalMs + 1);
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST GET_PARAMETER") >= asked + 3; }, 20000));
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(monitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(monitor->DestroyIPCam(1, TRUE));

  // Supervision reconnects a stream that went away.
  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace hitron2test
