// Hunt cameras through the camera monitor as the daemon runs it (the
// shipped registry and factory rows): frames, motion, inputs, outputs and
// sub-stream pictures reach the recorder; supervision on a moved clock
// reconnects a dropped stream; and one daemon run shows a Hunt channel
// connected in its STATUS reply.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Hunt/HuntTestUtil.h"
#include "base/Globals.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/CamMsg.h"
#include "core/DaemonProcess.h"
#include "core/DataCallback.h"
#include "daemon/IPCamMonitor.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"
#include "support/camkit/MonitorHarness.h"

namespace hunttest {
namespace {

class HuntMonitorTest : public MonitorTestOn<HuntTest> {
 protected:
  void SetUp() override {
    MonitorTestOn::SetUp();
    m_monitor = m_harness.Monitor();
    m_cam.Set("status.mode", "mjpeg");
    m_cam.Set("mm.Audio", "1");
    m_cam.Set("gpio", "Output1=1\r\nOutput2=0\r\n");
    m_h264.Set("status.mode", "h264");
    m_h264.Set("mm.Audio", "0");
    m_h264.Set("gpio", "Output1=0\r\nCOM2OUT=1\r\n");
  }

  void Barrier(long ch) { ASSERT_TRUE(m_harness.Barrier(ch)); }

  void Create(long ch, const char* model, CHuntFakeCamera& cam) {
    LITE_CONNECT_PARAM p = Record(model, cam.web.Port(), 1, ch);
    ASSERT_TRUE(m_monitor->CreateIPCam(&p, FALSE, FALSE));  // create, then connect
    Barrier(ch);
  }

  CHuntFakeCamera m_h264;
  CIPCamMonitor* m_monitor = nullptr;
};

const std::string kJpeg = AsString(MakeJpeg(64, 48, 5));
const std::string kIdr = AsString(Cat({H264Sps(), H264Pps(), H264Idr()}));
const std::string kSlice = AsString(H264Slice());

TEST_F(HuntMonitorTest, FramesSignalsAndSubStreamsReachTheRecorder) {
  Create(0, "TC-170", m_cam);
  Create(1, "TV-204", m_h264);
  m_cam.videoScript.Push(DataFrame(4, kJpeg) + DataFrame(6, "mark") + DataFrame(7, EventPayload(1, 1)) +
                         DataFrame(4, kJpeg));
  m_h264.videoScript.Push(VideoFrame(kIdr) + DataFrame(1, kSlice) + DataFrame(4, kJpeg) + DataFrame(2, kSlice));

  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2 && RecordedTypes(1).size() >= 3; }, 10000));
  EXPECT_EQ((std::vector<int>{kPACKET_TYPE_I, kPACKET_TYPE_I}), RecordedTypes(0));
  EXPECT_EQ((std::vector<int>{kPACKET_TYPE_I, kPACKET_TYPE_P, kPACKET_TYPE_P}), RecordedTypes(1))
      << "the JPEG frame of the H.264 stream is dropped";
  EXPECT_EQ(qvCamConnected, m_monitor->GetIPCamChStatus(0));
  EXPECT_EQ(qvCamConnected, m_monitor->GetIPCamChStatus(1));
  // The record store takes each packet right after the live pool: the
  // stream header and every packet.
  EXPECT_TRUE(WaitUntil([] { return g_recordCalls[0].load() >= 3 && g_recordCalls[1].load() >= 4; }));
  // Audio counts once the channel has video; frames until one is recorded.
  for (int i = 0; i < 250 && RecordedTypes(0, true).empty(); ++i) {
    m_cam.audioScript.Push(AudioFrame(std::string(320, 'a')));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(RecordedTypes(0, true).empty());
  EXPECT_EQ(kPACKET_TYPE_ADPCM_HUNT, RecordedTypes(0, true)[0]);
  EXPECT_TRUE(m_monitor->GetMotionValue(0));
  EXPECT_FALSE(m_monitor->GetMotionValue(1));
  EXPECT_EQ(2u, m_monitor->GetDIStatus(0));
  EXPECT_EQ(0x5Du, m_monitor->GetPTZCapabilty(1));

  // Outputs come from the GPIO pages on the poll interval.
  m_clock.Advance(2001);
  EXPECT_TRUE(WaitUntil([this] { return m_monitor->GetDOStatus(0) == 1 && m_monitor->GetDOStatus(1) == 2; }));

  // Sub-streams: one receiver feeds both pools once its first turn is due.
  ASSERT_TRUE(m_monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(m_monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  Barrier(0);
  // The receiver's first turn is due a second after its thread began.
  EXPECT_TRUE(WaitUntil([this] {
    m_clock.Advance(101);
    return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0;
  }));
  EXPECT_EQ(qvCamConnected, m_monitor->GetDualStreamingConnectionStatus(kDUAL_STREAM_CIF, 0));

  // Destroyed: no receiver, poller or sub-stream turn is left.
  ASSERT_TRUE(m_monitor->DestroyIPCam(0, TRUE));
  // A request sent just before the destroy may still be on its way into the
  // fake's log: count once the log stands still.
  size_t polls = m_cam.web.CountOf("/GetGPIO.cgi");
  size_t pictures = m_cam.web.CountOf("/GetImage.cgi");
  for (int settle = 0; settle < 50; ++settle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t p = m_cam.web.CountOf("/GetGPIO.cgi"), g = m_cam.web.CountOf("/GetImage.cgi");
    if (p == polls && g == pictures) break;
    polls = p;
    pictures = g;
  }
  const int recorded = g_recordCalls[0].load();
  m_cam.videoScript.Push(DataFrame(4, kJpeg));
  m_clock.Advance(20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(polls, m_cam.web.CountOf("/GetGPIO.cgi"));
  EXPECT_EQ(pictures, m_cam.web.CountOf("/GetImage.cgi"));
  EXPECT_EQ(recorded, g_recordCalls[0].load());
}

TEST_F(HuntMonitorTest, SupervisionReconnectsADroppedStream) {
  Create(0, "TC-170", m_cam);
  ASSERT_TRUE(m_monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  Barrier(0);
  m_cam.videoScript.Push(DataFrame(4, kJpeg));
  ASSERT_TRUE(WaitUntil([this] { return m_monitor->GetIPCamChStatus(0) == qvCamConnected; }));
  ASSERT_EQ(1u, m_cam.video.CountOf("/GetStream.cgi"));

  m_cam.videoScript.Drop();  // the camera drops the stream
  m_clock.Advance(20001);
  m_monitor->CheckIPCam();  // silent too long: lost, disconnected
  Barrier(0);
  EXPECT_NE(qvCamConnected, m_monitor->GetIPCamChStatus(0));
  m_clock.Advance(50000);
  m_monitor->CheckIPCam();  // long enough after the disconnect: connect again
  Barrier(0);
  ASSERT_TRUE(m_cam.video.WaitCount("/GetStream.cgi", 2, 5000));
  const size_t before = RecordedTypes(0).size();
  m_cam.videoScript.Push(DataFrame(4, kJpeg) + DataFrame(4, kJpeg));
  EXPECT_TRUE(WaitUntil([&] { return RecordedTypes(0).size() >= before + 2; }));
  EXPECT_TRUE(WaitUntil([this] { return m_monitor->GetIPCamChStatus(0) == qvCamConnected; }));

  // The sub-stream went on through all of it.
  const size_t cif = LivePackets(kLiveSourceCIF, 0);
  EXPECT_TRUE(WaitUntil([&] {
    m_clock.Advance(101);
    return LivePackets(kLiveSourceCIF, 0) > cif;
  }));
}

TEST_F(HuntTest, DaemonShowsTheHuntChannelConnected) {
  m_cam.Set("status.mode", "mjpeg");
  m_cam.Set("gpio", "Output1=0\r\n");
  vigiltest::WriteFile(m_root.Path("/etc/nvr/camera.ini"),
                       "[Camera01]\nCameraName=Hall\nHostIP=127.0.0.1\nPort=" + std::to_string(m_cam.web.Port()) +
                           "\nUserName=admin\nPassword=secret\nBrand=5\nManufacturer=15\nModelName=TC-170\n"
                           "Protocol=3\n");
  coretest::CDaemonProcess daemon(m_root);
  ASSERT_TRUE(daemon.StartServing()) << daemon.Output();
  const bool connected = DaemonShowsFirstChannelConnected(daemon, [&] { m_cam.videoScript.Push(DataFrame(4, kJpeg)); });
  EXPECT_TRUE(connected) << daemon.Output();
  EXPECT_GE(m_cam.video.CountOf("/GetStream.cgi"), 1u);
  daemon.Send(CAMMSG_TYPE_ALL_CHANNELS, "RESTART");
  EXPECT_EQ(0, daemon.WaitExit(10000)) << daemon.Output();
}

}  // namespace
}  // namespace hunttest
