// The Etrovision2 family through the camera monitor with the test
// registration and the test rows: an H.264 device over RTSP (the GStreamer
// test server) with its inputs and motion, supervision after its server went
// away, and no thread left once the channel is gone.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "IPCamNAS/Etrovision2/Etrovision2Fake.h"
#include "IPCamNAS/Etrovision2/Etrovision2IPCam.h"
#include "IPCamNAS/Etrovision2/Etrovision2IPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace etrovision2test {
namespace {

using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kEtrovision2FactoryRow =
    CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_ETROVISION2, CEtrovision2IPCam);

// The threads of this process.
size_t ThreadCount() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) count += e->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
  }
  return count;
}

class Etrovision2Base : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CEtrovision2ModelsOverride m_rows{kTestRows, 2};
  CEtrovision2FakeCamera m_cam;
};

class Etrovision2MonitorTest : public camkittest::MonitorTestOn<Etrovision2Base> {
 protected:
  camkittest::CFamilyRegistration m_family{kEtrovision2InfoRow, &kEtrovision2FactoryRow, {LITE_BRAND_TOLMO}};
};

TEST_F(Etrovision2MonitorTest, H264WithInputsMotionSupervisionAndNoThreadLeft) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  // The device serves its stream at the root.
  rtspgst::GstServer server("basic", 60, "/h264", "admin", "secret", {"--alias", "=/h264"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Settings(
      "resolution=720x480\r\nbitrate=2000\r\ncodec=H264\r\nframerate=30\r\nformat=RTP\r\nmulticast_port=5000"
      "\r\nport=" +
      std::to_string(server.Port()) + "\r\n");
  m_cam.IoText("in1=off\r\nin2=on\r\nout1=on\r\n");
  m_cam.NotifyChunks({"md1=on\r\n"}, 0);
  LITE_CONNECT_PARAM p =
      camkittest::LoopbackCamera("TV-202-1", m_cam.Port(), LITE_MANUFACTORER_ETROVISION2, LITE_PROTOCOL_TCP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  const size_t threads = ThreadCount();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 20000));
  EXPECT_TRUE(camkittest::SeesKeyPicture(0));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_GT(camkittest::g_recordCalls[0].load(), 0);
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }, 10000));
  // The poller's turns come on the recorder's clock.
  EXPECT_TRUE(WaitUntil(
      [&] {
        m_clock.Advance(100);
        return monitor->GetDIStatus(0) == 2 && monitor->GetDOStatus(0) == 1;
      },
      20000));

  const size_t plays = server.Count("REQUEST PLAY");
  ASSERT_TRUE(server.Restart());  // the device's RTSP server goes away and comes back
  EXPECT_TRUE(
      camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return server.Count("REQUEST PLAY") > plays; }));

  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threads; }, 10000)) << ThreadCount() << " > " << threads;
}

// The family's default transport, RTP over UDP, with an MPEG-4 device: its
// key pictures start with a header and reach the store as I frames.
TEST_F(Etrovision2MonitorTest, Mpeg4OverUdp) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("basic", 60, "/mpeg4", "admin", "secret", {"--alias", "=/mpeg4"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Settings("resolution=352x288\r\nbitrate=1000\r\ncodec=MPEG4\r\nframerate=25\r\nformat=RTP\r\nport=" +
                 std::to_string(server.Port()) + "\r\n");
  LITE_CONNECT_PARAM p =
      camkittest::LoopbackCamera("TV-202-1", m_cam.Port(), LITE_MANUFACTORER_ETROVISION2, LITE_PROTOCOL_UDP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil(
      [] {
        const std::vector<int> types = RecordedTypes(0);
        return std::count(types.begin(), types.end(), kPACKET_TYPE_I) >= 1 &&
               std::count(types.begin(), types.end(), kPACKET_TYPE_P) >= 3;
      },
      20000));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  // The server's log line is read on its own and may come after the pictures.
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST PLAY") != 0; }, 5000));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  ASSERT_TRUE(m_harness.Barrier(0));
}

}  // namespace
}  // namespace etrovision2test
