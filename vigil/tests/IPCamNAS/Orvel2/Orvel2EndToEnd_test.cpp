// Orvel2 cameras through the camera monitor as the daemon runs it (the
// shipped registry and factory rows, no override): an HTTP-mode camera and
// RTSP-mode cameras over UDP and TCP deliver typed frames, audio, motion and
// inputs to the recorder; supervision on a moved clock reconnects a dropped
// ACVS stream; destroying leaves nothing running; and one daemon run shows
// an Orvel2 channel connected in its STATUS reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Orvel2/Orvel2Fake.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "support/camkit/MonitorHarness.h"

namespace orvel2test {
namespace {

const std::string kVos = AsString(Mpeg4Header());
const std::string kIVop = AsString(Mpeg4Vop(0, 200, 1));
const std::string kPVop = AsString(Mpeg4Vop(1, 100, 2));

void BasicPages(COrvel2FakeCamera& cam, const std::string& codec) {
  cam.Page("/config/video.cgi?profileid=1", "codec=" + codec + "\r\nresolution=320x240\r\nframerate=25\r\n");
  cam.Page("/config/audio.cgi?profileid=1", "codec=G.711\r\nsamplerate=8000\r\nbitrate=64000\r\nchannel=1\r\n");
  cam.Page("/config/mic.cgi", "enable=no\r\n");
  cam.Page("/common/info.cgi", "ptz=\r\n");
  cam.Page("/config/rs485.cgi", "enable=0\r\n");
  cam.Page("/config/io.cgi", "in1=on\r\nout1=off\r\n");
  cam.Page("/config/stream_info.cgi", "profileurl1=av\r\n");
  cam.Page("/config/rtspurl.cgi?profileid=1", "urlentry=h264\r\n");
}

class Orvel2MonitorTest : public MonitorTestOn<Orvel2Test> {
 protected:
  void SetUp() override {
    MonitorTestOn::SetUp();
    m_monitor = m_harness.Monitor();
    BasicPages(m_cam, "MPEG4");
  }
  void Create(long ch, const char* model, COrvel2FakeCamera& cam, LITE_PROTOCOL protocol) {
    LITE_CONNECT_PARAM p = Record(model, cam.Port(), protocol, ch);
    ASSERT_TRUE(m_monitor->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }

  CIPCamMonitor* m_monitor = nullptr;
};

TEST_F(Orvel2MonitorTest, HttpAndRtspCamerasReachTheRecorder) {
  Create(0, "TC-108", m_cam, LITE_PROTOCOL_HTTP);
  m_cam.Script(kAcvs).Push(kVos + kIVop + kPVop + kPVop + kIVop);
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 10000));
  EXPECT_EQ((std::vector<int>{kPACKET_TYPE_I, kPACKET_TYPE_P, kPACKET_TYPE_P}), RecordedTypes(0));
  EXPECT_EQ(qvCamConnected, m_monitor->GetIPCamChStatus(0));
  EXPECT_TRUE(WaitUntil([] { return g_recordCalls[0].load() >= 4; }));
  // Audio of the table's codec, once the channel has video.
  for (int i = 0; i < 250 && RecordedTypes(0, true).empty(); ++i) {
    m_cam.Script(kAcas).Push(AcasBlock(std::string(320, 'a')));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(RecordedTypes(0, true).empty());
  EXPECT_EQ(kPACKET_TYPE_A8KPCM, RecordedTypes(0, true)[0]);
  // Motion from the event text, the input from the io page.
  m_cam.Script(kNotify).Push("md1=on\r\n");
  EXPECT_TRUE(WaitUntil([this] { return m_monitor->GetMotionValue(0) != FALSE; }));
  // Inputs come from the io page on the poll interval.
  EXPECT_TRUE(WaitUntil([this] {
    m_clock.Advance(2001);
    return m_monitor->GetDIStatus(0) == 1u;
  }));

  // The camera drops the ACVS stream: supervision reconnects it.
  m_cam.Script(kAcvs).Drop();
  m_clock.Advance(20001);
  m_monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_NE(qvCamConnected, m_monitor->GetIPCamChStatus(0));
  m_clock.Advance(50000);
  m_monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(m_cam.WaitCount(kAcvs, 2, 5000));
  const int before = g_recordCalls[0].load();
  m_cam.Script(kAcvs).Push(kVos + kIVop + kPVop + kIVop);
  EXPECT_TRUE(WaitUntil([&] { return g_recordCalls[0].load() >= before + 2; }));
  EXPECT_TRUE(WaitUntil([this] { return m_monitor->GetIPCamChStatus(0) == qvCamConnected; }));

  // Destroyed: nothing of the camera runs any more.
  ASSERT_TRUE(m_monitor->DestroyIPCam(0, TRUE));
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  const int recorded = g_recordCalls[0].load();
  m_cam.Script(kAcvs).Push(kPVop);
  m_clock.Advance(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(asked, m_cam.Log().size());
  EXPECT_EQ(recorded, g_recordCalls[0].load());
}

TEST_F(Orvel2MonitorTest, RtspCamerasOverUdpAndTcp) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264,/jpeg", "user", "secret", {"--alias", "play1.sdp=/jpeg"});
  ASSERT_TRUE(server.WaitReady());
  COrvel2FakeCamera second;
  BasicPages(m_cam, "H264");
  BasicPages(second, "MJPEG");
  for (COrvel2FakeCamera* cam : {&m_cam, &second}) {
    cam->Page("/config/network.cgi", "rtspport=" + std::to_string(server.Port()) + "\r\n");
  }
  Create(1, "TC-110", m_cam, LITE_PROTOCOL_UDP);
  Create(2, "TC-129", second, LITE_PROTOCOL_TCP);
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(1).size() >= 3 && RecordedTypes(2).size() >= 3; }, 15000));
  // Connected means the frame path typed an I-frame; every packet is typed.
  for (long ch : {1L, 2L}) {
    for (int type : RecordedTypes(ch)) EXPECT_TRUE(type == kPACKET_TYPE_I || type == kPACKET_TYPE_P) << type;
  }
  EXPECT_EQ(qvCamConnected, m_monitor->GetIPCamChStatus(1));
  EXPECT_EQ(qvCamConnected, m_monitor->GetIPCamChStatus(2));

  // The RTSP server goes away and comes back: supervision reconnects.
  server.Stop();
  rtspgst::GstServer again("none", 60, "/h264", "user", "secret");
  ASSERT_TRUE(again.WaitReady());
  m_cam.Page("/config/network.cgi", "rtspport=" + std::to_string(again.Port()) + "\r\n");
  m_clock.Advance(20001);
  m_monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(1));
  m_clock.Advance(50000);
  m_monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(1));
  const int before = g_recordCalls[1].load();
  EXPECT_TRUE(WaitUntil([&] { return g_recordCalls[1].load() > before + 2; }, 15000));
  EXPECT_TRUE(WaitUntil([this] { return m_monitor->GetIPCamChStatus(1) == qvCamConnected; }, 15000));
}

TEST_F(Orvel2Test, DaemonShowsTheOrvel2ChannelConnected) {
  BasicPages(m_cam, "MJPEG");
  vigiltest::WriteFile(m_root.Path("/etc/nvr/camera.ini"),
                       "[Camera01]\nCameraName=Hall\nHostIP=127.0.0.1\nPort=" + std::to_string(m_cam.Port()) +
                           "\nUserName=admin\nPassword=secret\nBrand=5\nManufacturer=12\nModelName=TC-108\n"
                           "Protocol=3\n");
  coretest::CDaemonProcess daemon(m_root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  const std::string jpeg = AsString(MakeJpeg(64, 48, 5));
  const bool connected =
      DaemonShowsFirstChannelConnected(daemon, [&] { m_cam.Script(kMjpg).Push(MjpegPart("image/jpeg", jpeg)); });
  EXPECT_TRUE(connected) << daemon.Output();
  EXPECT_GE(m_cam.CountOf(kMjpg), 1u);
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit(10000)) << daemon.Output();
}

}  // namespace
}  // namespace orvel2test
