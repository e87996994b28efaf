// The Qmik family through the camera monitor with the test registration: a
// MEGA camera over RTSP (the GStreamer test server) with its AMR audio and
// inputs, and a VGA camera over its HTTP viewer port.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "IPCamNAS/Qmik/QmikFake.h"
#include "IPCamNAS/Qmik/QmikIPCam.h"
#include "IPCamNAS/Qmik/QmikIPCamInfo.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace qmiktest {
namespace {

using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kQmikFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_QMIK, CQmikIPCam);

class QmikBase : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model, LITE_PROTOCOL protocol) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_QMIK, protocol);
    p.Brand = LITE_BRAND_QMIK;
    strcpy(p.UserName, "user");
    return p;
  }
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CQmikFakeCamera m_cam;
};

class QmikMonitorTest : public camkittest::MonitorTestOn<QmikBase> {
 protected:
  camkittest::CFamilyRegistration m_qmik{kQmikInfoRow, &kQmikFactoryRow, {LITE_BRAND_QMIK, LITE_BRAND_LEVELONE}};
};

TEST_F(QmikMonitorTest, MegaCameraStreamsOverRtspWithItsAudioTypeAndInputs) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret", {"--alias", "video.h264=/h264"});
  ASSERT_TRUE(server.WaitReady());
  m_cam.Platform(true);
  m_cam.Param("General.Network.RTSP.Port", std::to_string(server.Port()));
  m_cam.Param("Input.NbrOfInputs", "1");
  m_cam.Param("Output.NbrOfOutputs", "1");
  m_cam.Param("Audio.AudioSource.A0.AudioEncoding", "AMR Audio");
  m_cam.Param("Audio.AudioSource.A0.AudioCodecBitRate", "6.7k");
  m_cam.Answer("/cgi-bin/admin/input", camkittest::HttpAnswer(200, "OK", "input1:1\r\n"));
  m_cam.Answer("/cgi-bin/admin/output", camkittest::HttpAnswer(200, "OK", "output1:0\r\n"));
  LITE_CONNECT_PARAM p = Record("F5110", LITE_PROTOCOL_TCP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 15000));
  EXPECT_EQ(RecordedTypes(0).at(0), kPACKET_TYPE_I);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  // The poller's next turn comes on the recorder's clock.
  EXPECT_TRUE(WaitUntil([&] {
    m_clock.Advance(20);
    return monitor->GetDIStatus(0) == 1;
  }));
  auto* driver = dynamic_cast<CQmikIPCam*>(monitor->Driver(0).get());
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->Series(), QMIK_SERIES_MEGA);
  PacketType type = kPACKET_TYPE_NONE;
  EXPECT_TRUE(driver->GetAudioPacketType(&type));
  EXPECT_EQ(static_cast<int>(type), 20483);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_cam.Log().size(), asked);
}

TEST_F(QmikMonitorTest, VgaCameraStreamsMpeg4FromItsViewerPortAndSupervisionReconnects) {
  m_cam.Platform(false);
  m_cam.Param("General.Network.RTSP.Enabled", "0");
  m_cam.Param("Layout.DefaultVideoFormat", "mpeg4");
  CQmikFakeCamera viewer;
  const std::string i = std::string("\x00\x00\x01\xB0\x01\x02", 6), pf = std::string("\x00\x00\x01\xB6\x41\x02", 6);
  // Each connection carries a few frames, then falls silent.
  viewer.PushParts("/video.mp4", {{"video/mpeg", i}, {"video/mpeg", pf}, {"video/mpeg", pf}}, 20, false);
  m_cam.Param("General.System.HTTPViewerPort", std::to_string(viewer.Port()));
  LITE_CONNECT_PARAM p = Record("F210A", LITE_PROTOCOL_HTTP);
  CIPCamMonitor* monitor = m_harness.Monitor();
  ASSERT_TRUE(monitor->CreateIPCam(&p, FALSE, FALSE));
  ASSERT_TRUE(m_harness.Barrier(0));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 3; }, 10000));
  const std::vector<int> types = RecordedTypes(0);
  EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 3),
            (std::vector<int>{kPACKET_TYPE_I, kPACKET_TYPE_P, kPACKET_TYPE_P}));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  m_clock.Advance(20001);
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_NE(monitor->GetIPCamChStatus(0), qvCamConnected);
  m_clock.Advance(50000);
  monitor->CheckIPCam();
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(viewer.WaitCount("/video.mp4", 2, 5000));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
}  // namespace qmiktest
