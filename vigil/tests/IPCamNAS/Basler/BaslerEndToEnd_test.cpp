// Basler cameras through the camera monitor with the family's test
// registration: an H.264 camera over RTSP (the GStreamer test server) with
// its input, a JPEG camera over HTTP with the motion text of its pictures,
// supervision reconnecting each once its stream went away, and no thread
// left once the camera is gone.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Basler/BaslerFake.h"
#include "IPCamNAS/Basler/BaslerIPCam.h"
#include "IPCamNAS/Basler/BaslerIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace baslertest {
namespace {

using camkittest::RecordedTypes;
using camkittest::WaitUntil;

int EndToEndThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A JPEG whose text block (marked 'F' at byte 116) carries text.
std::string TextJpeg(const std::string& text) {
  camkittest::Bytes payload(92, ' ');
  payload.push_back('F');
  payload.insert(payload.end(), text.begin(), text.end());
  return camkittest::AsString(
      camkittest::InsertJpegSegment(camkittest::MakeJpeg(64, 48), camkittest::JpegSegment(0xE1, payload), 1));
}

const ManufactorModuleItem kBaslerFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_BASLER, CBaslerIPCam);

class BaslerCameraBase : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CBaslerFakeCamera m_cam;
};

class BaslerMonitorTest : public camkittest::MonitorTestOn<BaslerCameraBase> {
 protected:
  void Create(long ch, long port) {
    LITE_CONNECT_PARAM p =
        camkittest::LoopbackCamera("BIP-1300c-dn", port, LITE_MANUFACTORER_BASLER, LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_BASLER;
    p.ID = ch;
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  camkittest::CFamilyRegistration m_family{kBaslerInfoRow, &kBaslerFactoryRow, {LITE_BRAND_BASLER}};
};

// The thread count once it is back at expected, waiting up to a second.
int EndToEndSettledThreadCount(int expected) {
  int now = EndToEndThreadCount();
  for (int i = 0; i < 100 && now != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = EndToEndThreadCount();
  }
  return now;
}

TEST_F(BaslerMonitorTest, H264CameraOverRtspWithItsInputAndSupervision) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 120, "/h264", "admin", "secret");
  ASSERT_TRUE(server.WaitReady());
  m_cam.Set("Streaming.RTSPPort", std::to_string(server.Port()));
  m_cam.Set("IOPins.InputPin0", "1");
  CIPCamMonitor* monitor = m_harness.Monitor();
  const int threads = EndToEndThreadCount();
  Create(0, m_cam.Port());
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 20000));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  // The server's lines are read on a thread of their own: its line of a
  // request may come after the stream it started.
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST PLAY") > 0; }, 10000));
  EXPECT_EQ(server.Count("REQUEST PLAY"), 1u);

  // The input from the poller, whose first poll comes once the recorder's
  // count is past its interval.
  m_clock.Advance(2001);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }, 20000));

  // Supervision reconnects the camera after its server went away and came
  // back.
  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  EXPECT_EQ(EndToEndSettledThreadCount(threads), threads);
}

TEST_F(BaslerMonitorTest, JpegCameraOverHttpWithMotionAndSupervision) {
  m_cam.Set("Stream.EncoderType", "JPEG");
  m_cam.PushJpegs({TextJpeg("Motion=(yes)")}, 20);
  CIPCamMonitor* monitor = m_harness.Monitor();
  const int threads = EndToEndThreadCount();
  Create(1, m_cam.Port());
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(1).size() >= 3; }, 20000));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 1));
  EXPECT_GT(camkittest::g_recordCalls[1].load(), 0);
  EXPECT_EQ(RecordedTypes(1).at(0), kPACKET_TYPE_I);
  // Motion from the pictures' text.
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(1) != FALSE; }, 20000));

  // Supervision reconnects the camera once its stream was refused until
  // the receiver gave up.
  m_cam.SetFault("/cgi-bin/mjpeg", camkittest::FakeFault{0, 0, 0, -1, -1, 0, "", -1, true, -1});
  const size_t asked = m_cam.CountOf("/cgi-bin/mjpeg");
  m_cam.DropStreams();
  const size_t refused = camkittest::SettledCount([&] { return m_cam.CountOf("/cgi-bin/mjpeg"); });
  // The broken stream is the first of the five failures.
  EXPECT_EQ(refused, asked + 4);
  m_cam.ClearFault("/cgi-bin/mjpeg");
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 1,
                                                [&] { return m_cam.CountOf("/cgi-bin/mjpeg") > refused; }));
  ASSERT_TRUE(monitor->DestroyIPCam(1, TRUE));
  EXPECT_EQ(EndToEndSettledThreadCount(threads), threads);
}

}  // namespace
}  // namespace baslertest
