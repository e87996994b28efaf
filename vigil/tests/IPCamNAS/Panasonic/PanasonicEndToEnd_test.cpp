// Panasonic cameras through the camera monitor as the daemon runs it, with a
// test registration of the family: MJPEG with G.726 audio, H.264 by RTP and
// MPEG-4 over RTSP record; motion, inputs and sub-stream pictures reach the
// recorder; the keep-alives come every 30 s of the recorder's clock and the
// stop request at disconnect; supervision on a moved clock reconnects a
// dropped stream; nothing is asked after the channel is destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Panasonic/PanasonicFake.h"
#include "IPCamNAS/Panasonic/PanasonicIPCam.h"
#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"
#include "IPCamNAS/Panasonic/PanasonicTestUtil.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace panasonictest {
namespace {

using camkittest::AsString;
using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

// Runs the Panasonic driver under a camera monitor, from channel creation to the packets that
// reach the recorder. This row lets the monitor build the driver once the fixture has registered
// it. The fixture prepares two fake cameras, one for MJPEG or MPEG-4 and one for H.264; tests
// create channels on them and wait for recorded packets. Streams run in real time, while
// keep-alives and supervision follow a test clock that a test moves by hand. Results by channel
// number lie in globals, so what a test switches on there must be switched off again.
const ManufactorModuleItem kPanasonicFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_PANASONIC, CPanasonicIPCam);

// Pictures as the camera sends them by RTP: a key picture (parameter sets
// and an IDR) every fifth, slices between.
std::vector<std::string> RtpStream(int pictures) {
  std::vector<std::string> out;
  // Numbers must run on without a gap or a repeat. A key picture takes five and a slice one, so
  // 400 pictures use 80 x 5 + 320 = 720, far from where 16 bits wrap.
  uint16_t seq = 1;
  for (int i = 0; i < pictures; ++i) {
    if (i % 5 == 0) {
      out.push_back(Rtp(seq++, false, Nal(camkittest::H264Sps())));
      out.push_back(Rtp(seq++, false, Nal(camkittest::H264Pps())));
      for (const std::string& d : FuAIdr(seq, Nal(camkittest::H264Idr(300)))) out.push_back(d);
      // Passes over the numbers the fragments of the key picture have used. The 3 must match what
      // FuAIdr makes of this 300-byte picture, so the two have to change together.
      seq += 3;
    } else {
      // The flag is true because one slice is a whole picture; the parameter sets above carry
      // false, as their picture is still to come.
      out.push_back(Rtp(seq++, true, Nal(camkittest::H264Slice())));
    }
  }
  return out;
}

class PanasonicCameraBase : public ::testing::Test {
 protected:
  // Sets up pages and streams before a channel exists, since the driver reads them as it connects.
  // A test that wants another model or stream replaces them before Create.
  PanasonicCameraBase() {
    const std::string jpeg = AsString(camkittest::MakeJpeg(64, 48, 5));
    m_cam.PushPictures({jpeg}, 40, true);
    m_cam.PushAudio({CPanasonicFakeCamera::AudioPart(std::string(480, '\x33'))}, 60, true);
    m_cam.Page("Func=Model&Kind=1", "ModelName=BB-HCM100\r\nFunction=0F0001000\r\n");
    m_cam.Page("Func=Sensor&Kind=4", "Data=1\r\n");
    m_cam.Page("Func=Sensor&Kind=1", "Data=1\r\n");
    m_cam.Page("Func=Sensor&Kind=2", "Data=0\r\n");
    // The output reads 1 when it is off, so the monitor is expected to report a status of 0.
    m_cam.Page("Func=Doutput&Kind=1", "Data=1\r\n");
    m_h264.Page("Func=Model&Kind=1", "ModelName=BB-HCM701\r\n");
    m_h264.Page("Func=VDelivery&Kind=1", "Format=H.264\r\nMaxResolution=640x480\r\n");
    // The camera sends to the port named by my_port in the stream request, so no packet can go out
    // before the driver has asked.
    m_h264.SendRtpToAnnouncedPort("/cgi-bin/h264", "my_port", RtpStream(400), 25);
    m_h264.PushAudio({CPanasonicFakeCamera::AudioPart(std::string(480, '\x44'))}, 60, true);
  }
  ~PanasonicCameraBase() override {
    // These globals outlive the fixture; left TRUE they would carry over into the next test.
    g_statInfo.g_bMotionOnEdgeStartedForEvent[0] = FALSE;
    g_statInfo.g_bDigitalInputStartedForEvent[0] = FALSE;
  }
  LITE_CONNECT_PARAM Record(long ch, CPanasonicFakeCamera& cam, const char* model,
                            LITE_PROTOCOL protocol = LITE_PROTOCOL_HTTP) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, cam.Port(), LITE_MANUFACTORER_PANASONIC, protocol);
    p.Brand = LITE_BRAND_PANASONIC;
    // The ID is the monitor's channel number, and the recorder's results are looked up by it.
    p.ID = ch;
    return p;
  }
  void Save(LITE_CONNECT_PARAM p, eCompressType format) {
    CAMERA_VIDEO_PARAM video;
    video.VideoFormatValue = format;
    video.ResolutionValue = "640x480";
    video.FramerateValue = "30";
    video.QualityValue = "1024";
    video.bEnableAudio = TRUE;
    CAMERA_PARAM_INI flags{TRUE, TRUE, TRUE, TRUE, TRUE};
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &video, &flags));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPanasonicFakeCamera m_cam;
  CPanasonicFakeCamera m_h264;
};

class PanasonicRegisteredTest : public camkittest::MonitorTestOn<PanasonicCameraBase> {
 protected:
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    // Waits for the channel to work through the creation, so a test does not look at it too early.
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  // Waits until nothing more is asked of the cameras; the count asked.
  size_t Settled() {
    // Counts both cameras together and ends when 200 ms pass without a new request. After 50
    // rounds, about 10 s, it returns the latest count even if requests still come.
    size_t asked = m_cam.Log().size() + m_h264.Log().size();
    for (int settle = 0; settle < 50; ++settle) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const size_t now = m_cam.Log().size() + m_h264.Log().size();
      if (now == asked) break;
      asked = now;
    }
    return asked;
  }
  camkittest::CFamilyRegistration m_panasonic{kPanasonicInfoRow, &kPanasonicFactoryRow, {LITE_BRAND_PANASONIC}};
};

TEST_F(PanasonicRegisteredTest, MjpegAndH264RecordWithTheirSignals) {
  CIPCamMonitor* monitor = m_harness.Monitor();
  // Raised before the channel is created, so both signals are wanted from its first connection on.
  g_statInfo.g_bMotionOnEdgeStartedForEvent[0] = TRUE;
  g_statInfo.g_bDigitalInputStartedForEvent[0] = TRUE;
  Create(0, Record(0, m_cam, "BB-HCM100"));
  LITE_CONNECT_PARAM h264 = Record(1, m_h264, "BB-HCM701");
  Save(h264, COMPRESS_H264);
  Create(1, h264);
  // Six H.264 pictures in a row hold a key picture and slices, as every fifth one is a key
  // picture; the checks for both types rely on this.
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2 && RecordedTypes(1).size() >= 6; }, 15000));
  EXPECT_EQ(kPACKET_TYPE_I, RecordedTypes(0)[0]);
  // Recording goes on meanwhile, so one copy is taken and both searches run on it.
  const std::vector<int> h264Types = RecordedTypes(1);
  EXPECT_NE(h264Types.end(), std::find(h264Types.begin(), h264Types.end(), kPACKET_TYPE_I));
  EXPECT_NE(h264Types.end(), std::find(h264Types.begin(), h264Types.end(), kPACKET_TYPE_P));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 1));
  EXPECT_TRUE(WaitUntil([] { return !RecordedTypes(0, true).empty() && !RecordedTypes(1, true).empty(); }));
  EXPECT_EQ(kPACKET_TYPE_AG726_32_L, RecordedTypes(0, true)[0]);
  EXPECT_TRUE(WaitUntil([] { return camkittest::g_recordCalls[0].load() >= 3 && camkittest::g_recordCalls[1] >= 3; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }));
  EXPECT_EQ(0u, monitor->GetDOStatus(0));

  // Sub-streams: MJPEG receivers of their own.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }));
  EXPECT_GE(m_cam.CountOf("/nphMotionJpeg"), 3u);

  // The H.264 keep-alive every 30 s of the recorder's clock.
  const size_t kept = m_h264.CountOf("/cgi-bin/keep_alive");
  m_clock.Advance(30001);
  // Waiting before the clock moves again gives each step a keep-alive of its own; two steps at
  // once could end in a single request.
  EXPECT_TRUE(m_h264.WaitCount("/cgi-bin/keep_alive", kept + 1, 5000));
  m_clock.Advance(30001);
  EXPECT_TRUE(m_h264.WaitCount("/cgi-bin/keep_alive", kept + 2, 5000));

  // Destroyed: the stop request, then nothing is asked any more.
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  ASSERT_TRUE(monitor->DestroyIPCam(1, TRUE));
  const std::vector<std::string> stops = m_h264.TargetsOf("/cgi-bin/h264");
  // Start and stop make two; the assertion also protects the index below. The port number differs
  // from run to run, so just the text up to it is compared.
  ASSERT_EQ(2u, stops.size());
  EXPECT_EQ(0u, stops[1].find("/cgi-bin/h264?connect=stop&protocol=rtp&UID=4321&my_port="));
  // Requests still under way at the destroy have to be logged before the count is taken, or they
  // would look like new ones.
  const size_t asked = Settled();
  const int recorded = camkittest::g_recordCalls[0].load() + camkittest::g_recordCalls[1].load();
  // 40 s is longer than the keep-alive interval, so a timer that survived the destroy would send
  // within the pause below.
  m_clock.Advance(40000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(asked, m_cam.Log().size() + m_h264.Log().size());
  EXPECT_EQ(recorded, camkittest::g_recordCalls[0].load() + camkittest::g_recordCalls[1].load());
}

TEST_F(PanasonicRegisteredTest, Mpeg4OverRtspWithItsKeepAlive) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  // The alias is the path the driver is expected to ask for: g726 fits the function code set below
  // and 640x480 the saved resolution.
  rtspgst::GstServer server("basic", 60, "/mpeg4", "admin", "secret", {"--alias", "nphMpeg4/g726-640x480=/mpeg4"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Page("Func=Model&Kind=1", "ModelName=BB-HCM511\r\nFunction=000001\r\n");
  // The server has to be up first, because the camera's page announces its port to the driver.
  m_cam.Page("Func=VDelivery&Kind=1", "RTSPPortNo=" + std::to_string(server.Port()) + "\r\n");
  LITE_CONNECT_PARAM p = Record(0, m_cam, "BB-HCM511", LITE_PROTOCOL_TCP);
  Save(p, COMPRESS_MPEG4);
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, p);
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  const std::vector<int> types = RecordedTypes(0);
  EXPECT_NE(types.end(), std::find(types.begin(), types.end(), kPACKET_TYPE_I));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }));
  EXPECT_EQ(0u, m_cam.CountOf("/nphMotionJpeg"));
  EXPECT_EQ(0u, m_cam.CountOf("/nphAudio"));  // audio comes with the RTSP session

  // Taken once connected, as setting up a session can itself use OPTIONS; a later rise then
  // belongs to the keep-alive.
  const size_t options = server.Count("REQUEST OPTIONS");
  m_clock.Advance(30001);
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST OPTIONS") > options; }, 5000));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

TEST_F(PanasonicRegisteredTest, SupervisionReconnectsADroppedStream) {
  // Each stream connection carries a few pictures, then falls silent.
  const std::string jpeg = AsString(camkittest::MakeJpeg(64, 48, 6));
  // Replaces the fixture's repeating stream before the channel connects. With three pictures a
  // connection still counts as connected but has nothing more to deliver.
  m_cam.PushPictures(std::vector<std::string>(3, jpeg), 20, false);
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, m_cam, "BB-HCM100"));
  ASSERT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  ASSERT_EQ(1u, m_cam.CountOf("/nphMotionJpeg"));
  const size_t before = RecordedTypes(0).size();
  // Longer than three pictures 20 ms apart, so the stream is silent before the clock moves.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // Moving the clock stands for 20 s of silence, and calling the check by hand settles when that
  // silence is judged.
  m_clock.Advance(20001);
  monitor->CheckIPCam();  // silent too long: lost, disconnected
  // The status is read after the channel has worked through the disconnect, not while it is still
  // under way.
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_NE(qvCamConnected, monitor->GetIPCamChStatus(0));
  m_clock.Advance(50000);
  monitor->CheckIPCam();  // long enough after the disconnect: connect again
  ASSERT_TRUE(m_harness.Barrier(0));
  // The second stream request is the reconnect itself; the checks after it make sure that the new
  // connection also records and is reported as connected.
  EXPECT_TRUE(m_cam.WaitCount("/nphMotionJpeg", 2, 5000));
  EXPECT_TRUE(WaitUntil([&] { return RecordedTypes(0).size() > before; }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
}

}  // namespace
}  // namespace panasonictest
