// ACTi cameras through the camera monitor as the daemon runs it. With the
// shipped tables an ACTi record gets no driver; with a test registration of
// the family, frames, motion and inputs reach the recorder over TCP 2.0 and
// over RTSP (the GStreamer test server naming its tracks as the cameras do
// and ending each picture with the frame block), sub-streams feed the CIF
// and QCIF pools, PTZ bytes reach the control port, a codec change stops the
// main stream, and supervision reconnects a dropped one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/ACTi/ACTiFake.h"
#include "IPCamNAS/ACTi/ACTiIPCam.h"
#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "IPCamNAS/ACTi/ACTiScripts.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace actitest {
namespace {

using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kACTiFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_ACTi, CACTiIPCam);

class ACTiCameraBase : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(long ch, const char* model, LITE_PROTOCOL protocol) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_ACTi, protocol);
    p.Brand = LITE_BRAND_ACTi;
    p.ID = ch;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CACTiFakeCamera m_cam;
  CFakeStreamPort m_stream;
  CFakeControlPort m_control;
};

class ACTiMonitorTest : public camkittest::MonitorTestOn<ACTiCameraBase> {
 protected:
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  // Destroyed: nothing more is asked or recorded.
  void DestroyQuietly(long ch) {
    ASSERT_TRUE(m_harness.Monitor()->DestroyIPCam(ch, TRUE));
    const int recorded = camkittest::g_recordCalls[ch].load();
    const int accepted = m_stream.Accepted() + m_control.Accepted();
    m_clock.Advance(40000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorded, camkittest::g_recordCalls[ch].load());
    EXPECT_EQ(accepted, m_stream.Accepted() + m_control.Accepted());
  }
};

TEST_F(ACTiMonitorTest, ShippedTablesGiveAnACTiRecordNoDriver) {
  InstallShippedFamilies();
  Create(0, Record(0, "TCM1231", LITE_PROTOCOL_TCP));
  EXPECT_EQ(m_harness.Monitor()->Driver(0), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(m_cam.Log().empty());
}

class ACTiRegisteredTest : public ACTiMonitorTest {
 protected:
  camkittest::CFamilyRegistration m_acti{kACTiInfoRow, &kACTiFactoryRow, {LITE_BRAND_ACTi}};
};

TEST_F(ACTiRegisteredTest, Tcp20FramesMotionInputsAndPtz) {
  WriteScript(m_root, "Pelco-D.ptz", PelcoD());
  std::ofstream(m_root.Path("/etc/nvr/actiptzaparam.ini")) << "[Camera01]\nPTZType=10\nBaudRateEnum=3\nAddress=1\n";
  DescribeDevice(m_cam, m_stream.Port(), m_control.Port(), "H264");
  m_cam.Put("DIO_STATUS", "0x11");
  const std::string idr =
      camkittest::AsString(camkittest::Cat({camkittest::H264Sps(), camkittest::H264Pps(), camkittest::H264Idr()}));
  m_stream.SetRecords({VideoRecord(5, idr, 0x04), MediaRecord(2, std::string(28, 'a') + "pcm-audio")}, 20, true);
  CIPCamMonitor* monitor = m_harness.Monitor();
  // A video server with a PTZ head and stream motion in H.264.
  Create(0, Record(0, "TCD2100", LITE_PROTOCOL_TCP));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ(kPACKET_TYPE_I, RecordedTypes(0)[0]);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  EXPECT_TRUE(WaitUntil([] { return !RecordedTypes(0, true).empty(); }));
  EXPECT_EQ(kPACKET_TYPE_A8KPCM, RecordedTypes(0, true).at(0));
  // Inputs and outputs come on the poll interval.
  m_clock.Advance(3001);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1 && monitor->GetDOStatus(0) == 1; }));
  EXPECT_EQ(0, m_control.Accepted());  // motion comes in the stream

  std::shared_ptr<CIPCamBaseLite> driver = monitor->Driver(0);
  ASSERT_NE(nullptr, driver);
  driver->GoToPreset(0);
  ASSERT_EQ(1u, m_control.Blocks().size());
  EXPECT_EQ(kACTiPTZCommand, m_control.Blocks()[0].command);
  EXPECT_EQ(std::string("\xFF\x01\x00\x07\x00\x01\x09", 7), m_control.Blocks()[0].data);
  DestroyQuietly(0);
}

TEST_F(ACTiRegisteredTest, SupervisionReconnectsADroppedStream) {
  DescribeDevice(m_cam, m_stream.Port(), m_control.Port(), "MJPEG");
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(32, 24, 4));
  // Each session carries a few pictures, then falls silent.
  m_stream.SetRecords(std::vector<std::string>(3, VideoRecord(4, jpeg)), 20, false);
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, "ACM4100", LITE_PROTOCOL_TCP));
  ASSERT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return m_control.Accepted() >= 1; }));  // the motion session
  ASSERT_EQ(1, m_stream.Accepted());
  const size_t before = RecordedTypes(0).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  m_clock.Advance(20001);
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_NE(qvCamConnected, monitor->GetIPCamChStatus(0));
  m_clock.Advance(50000);
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([&] { return m_stream.Accepted() == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return RecordedTypes(0).size() > before; }, 10000));
  DestroyQuietly(0);
}

TEST_F(ACTiRegisteredTest, RtspWithFrameBlocksAndSubStreams) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server(
      "none", 60, "/h264,/jpeg", "user", "secret",
      {"--alias", "track1=/h264", "--alias", "track2=/jpeg", "--control-as-mount", "--acti-block", "5,4"});
  ASSERT_TRUE(server.WaitReady());
  DescribeDevice(m_cam, m_stream.Port(), m_control.Port(), "H264");
  m_cam.Put("V2_PORT_RTSP", std::to_string(server.Port()));
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, "TCM1231", LITE_PROTOCOL_UDP));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_EQ(1u, m_cam.TargetsWith("RTP_B2=2").size());
  EXPECT_EQ(1u, m_cam.TargetsWith("V2_STREAMING_METHOD=3").size());
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));

  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceQCIF, 0) >= 2; }, 10000));
  EXPECT_GT(LivePackets(kLiveSourceCIF, 0), LivePackets(kLiveSourceQCIF, 0));

  // The block names MPEG-4 now: the main stream stops until a reconnect.
  ASSERT_TRUE(server.Say("BLOCK 1 0"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int recorded = camkittest::g_recordCalls[0].load();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(recorded, camkittest::g_recordCalls[0].load());
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace actitest
