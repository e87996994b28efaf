// An Orvel MPEG-4 camera (TC-163) through the camera monitor as the daemon
// runs it, on the fake's HTTP pages and KESTRAN servers: typed frames, UDP
// audio and header motion reach the recorder; a dropped stream is
// reconnected by supervision with a new login and cookie; no receiver (UDP
// audio included) is left after a disconnect, even one that meets the first
// frame; and one daemon run shows the channel connected in STATUS.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Orvel/OrvelIPCam.h"
#include "IPCamNAS/Orvel/OrvelKestranFake.h"
#include "IPCamNAS/Orvel/OrvelTestUtil.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/DaemonProcess.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace {

using namespace orveltest;

const std::string kKey = AsString(Cat({Mpeg4Header(), Mpeg4Vop(0)}));
const std::string kPredicted = AsString(Mpeg4Vop(1));

// The MPEG-4 model these tests drive.
LITE_CONNECT_PARAM Record(long port, long id) { return orveltest::Record("TC-163", port, id); }

// True when nothing holds the local UDP port any more.
bool UdpPortFree(int port) {
  CFakeUdp probe("127.0.0.1", port);
  return probe.Port() == port;
}

class OrvelMpeg4CameraTest : public ::testing::Test {
 protected:
  OrvelMpeg4CameraTest() {
    m_cam.Answer("/system.cgi", HttpAnswer(404, "Not Found", ""));
    m_cam.Answer("/getDeviceInfo.asp",
                 HttpAnswer(200, "OK",
                            "MD-CONTROL-PORT=" + std::to_string(m_kestran.ControlPort()) +
                                "&MD-STREAM-PORT=" + std::to_string(m_kestran.StreamPort()) +
                                "&IPV-SERVER-PORT=" + std::to_string(m_kestran.CommandPort()) + "\r\n"));
    m_kestran.RequireLogin("admin:secret");
  }
  ~OrvelMpeg4CameraTest() override {
    m_kestran.Stop();
    m_cam.Stop();
  }
  size_t Count(const std::vector<std::string>& seq, const std::string& what) {
    size_t n = 0;
    for (const std::string& s : seq) n += s == what ? 1 : 0;
    return n;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{[] {
    CamTimings t = ShortTimings();
    t.recvMs = 5000;
    t.loginSettleMs = 10;
    t.datagramWaitMs = 150;
    return t;
  }()};
  CKestranFake m_kestran;
  COrvelCamera m_cam;
};

TEST_F(OrvelMpeg4CameraTest, DisconnectMeetingTheFirstFrameLeavesNoAudio) {
  COrvelIPCam driver;
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    LITE_CONNECT_PARAM p = Record(m_cam.Port(), 0);
    ASSERT_TRUE(driver.OnConnectBase(&p));
    ASSERT_TRUE(WaitUntil([&] { return m_kestran.StreamRequests().size() == static_cast<size_t>(round); }));
    m_kestran.Push(VideoFrame(kKey, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(round - 1));
    ASSERT_TRUE(driver.OnDisconnectBase());
    // A request sent before the disconnect may still wait in the fake's
    // socket; count it as asked before watching for new ones.
    const int turns = m_kestran.UdpTurns();
    ASSERT_TRUE(WaitUntil([&] { return m_kestran.UdpTurns() >= turns + 2; }));
    const size_t asked = m_kestran.AudioRequests().size();
    const int port = m_kestran.LastAudioPort();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(asked, m_kestran.AudioRequests().size());
    if (port != 0) {
      EXPECT_TRUE(UdpPortFree(port));
    }
    m_kestran.Drop();
  }
}

class OrvelMpeg4MonitorTest : public camkittest::MonitorTestOn<OrvelMpeg4CameraTest> {};

TEST_F(OrvelMpeg4MonitorTest, Tc163FramesAudioMotionAndReconnect) {
  CIPCamMonitor* monitor = m_harness.Monitor();
  LITE_CONNECT_PARAM p = Record(m_cam.Port(), 0);
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([&] { return m_kestran.StreamRequests().size() == 1; }));
  EXPECT_EQ((std::vector<std::string>{"command:0:1", "login", "stream"}), m_kestran.Sequence());

  m_kestran.Push(VideoFrame(kKey, 0, 0) + VideoFrame(kPredicted, 1, 1));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ((std::vector<int>{kPACKET_TYPE_I, kPACKET_TYPE_P}), RecordedTypes(0));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  // UDP audio, asked with the session's cookie once video flowed.
  ASSERT_TRUE(WaitUntil([&] { return m_kestran.AudioRequests().size() == 1; }));
  const std::string cookie = CookieOf(m_kestran.StreamRequests()[0]);
  EXPECT_EQ("KESTRAN_AUDIO_INIT#" + cookie, m_kestran.AudioRequests()[0].text);
  for (int i = 0; i < 250 && RecordedTypes(0, true).empty(); ++i) {
    m_kestran.SendAudio(AudioDatagram(std::string(256, 'a')));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(RecordedTypes(0, true).empty());
  EXPECT_EQ(kPACKET_TYPE_ADPCM8K8bit, RecordedTypes(0, true)[0]);
  const int audioPort = m_kestran.LastAudioPort();

  // The camera drops the stream: lost, disconnected; the audio port is let go.
  m_kestran.Drop();
  m_clock.Advance(20001);
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_NE(qvCamConnected, monitor->GetIPCamChStatus(0));
  EXPECT_TRUE(UdpPortFree(audioPort));
  const size_t audioBefore = RecordedTypes(0, true).size();
  m_kestran.SendAudio(AudioDatagram(std::string(256, 'z')));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(audioBefore, RecordedTypes(0, true).size());

  // Supervision connects again: a new motion command, login and cookie; frames resume.
  m_clock.Advance(50000);
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([&] { return m_kestran.StreamRequests().size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"command:0:1", "login", "stream", "command:0:1", "login", "stream"}),
            m_kestran.Sequence());
  EXPECT_EQ(2u, m_kestran.Logins().size());
  const std::string cookie2 = CookieOf(m_kestran.StreamRequests()[1]);
  EXPECT_NE(cookie, cookie2);
  const int before = g_recordCalls[0].load();
  m_kestran.Push(VideoFrame(kKey, 0) + VideoFrame(kPredicted, 1));
  EXPECT_TRUE(WaitUntil([&] { return g_recordCalls[0].load() >= before + 2; }));
  ASSERT_TRUE(WaitUntil([&] { return m_kestran.AudioRequests().size() == 2; }));
  EXPECT_EQ("KESTRAN_AUDIO_INIT#" + cookie2, m_kestran.AudioRequests()[1].text);

  // Destroyed: nothing runs, the audio port is free, frames go nowhere.
  const int audioPort2 = m_kestran.LastAudioPort();
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  EXPECT_TRUE(UdpPortFree(audioPort2));
  const int recorded = g_recordCalls[0].load();
  m_kestran.Push(VideoFrame(kKey, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(recorded, g_recordCalls[0].load());
}

TEST_F(OrvelMpeg4CameraTest, DaemonShowsTheTc163ChannelConnected) {
  vigiltest::WriteFile(m_root.Path("/etc/nvr/camera.ini"),
                       "[Camera01]\nCameraName=Yard\nHostIP=127.0.0.1\nPort=" + std::to_string(m_cam.Port()) +
                           "\nUserName=admin\nPassword=secret\nBrand=5\nManufacturer=6\nModelName=TC-163\n"
                           "Protocol=3\n");
  coretest::CDaemonProcess daemon(m_root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  const bool connected = DaemonShowsFirstChannelConnected(daemon, [&] { m_kestran.Push(VideoFrame(kKey, 0)); });
  EXPECT_TRUE(connected) << daemon.Output();
  EXPECT_GE(m_kestran.StreamRequests().size(), 1u);
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit(10000)) << daemon.Output();
}

}  // namespace
