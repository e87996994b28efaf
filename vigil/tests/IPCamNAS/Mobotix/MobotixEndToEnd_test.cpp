// Mobotix cameras through the camera monitor as the daemon runs it: with a
// test registration of the family, MJPEG and MxPEG pictures, MxPEG audio,
// the inputs carried in the pictures, motion events and the preview
// sub-streams reach the recorder; nothing is asked after the channel is
// destroyed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Mobotix/MobotixIPCam.h"
#include "IPCamNAS/Mobotix/MobotixIPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "IPCamNAS/Mobotix/MobotixFake.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace {

using camkittest::FakeRequest;
using camkittest::HttpAnswer;
using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kMobotixFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_MOBOTIX, CMobotixIPCam);

// A camera picture whose header carries the MxPEG tags with input A on.
std::string TaggedJpeg() {
  const std::string jpeg = camkittest::AsString(camkittest::MakeJpeg(32, 24, 2));
  const std::string tags = "M1IMG INA=0 INB=1 MXM";
  const std::string com = std::string("\xFF\xFE", 2) + char(0) + char(tags.size() + 2) + tags;
  return jpeg.substr(0, 2) + com + jpeg.substr(2);
}

class MobotixCameraBase : public ::testing::Test {
 protected:
  MobotixCameraBase() {
    const std::string picture = TaggedJpeg();
    const std::string audio = std::string("\xFF\xED", 2) + std::string(30, 'x') + std::string(160, 'a');
    m_cam.Stream("/control/faststream.jpg", [picture, audio](const FakeRequest& r, camkittest::CFakeConn& conn) {
      const bool mxpeg = r.query.find("MxPEG") != std::string::npos;
      conn.Send("HTTP/1.0 200 OK\r\nContent-type: multipart/x-mixed-replace;boundary=--mb\r\n\r\n");
      for (int i = 0; i < 500; ++i) {
        const std::string part = picture + (mxpeg ? audio : "");
        if (!conn.Send("--mb\r\nContent-type: image/jpeg\r\nContent-length: " + std::to_string(part.size()) +
                       "\r\n\r\n" + part + "\r\n") ||
            !conn.Pause(40)) {
          return;
        }
      }
    });
    m_cam.Stream("/control/event.jpg", [](const FakeRequest&, camkittest::CFakeConn& conn) {
      conn.Send("HTTP/1.0 200 OK\r\n\r\n");
      for (int i = 0; i < 100 && conn.Send("events=VM\r\n"); ++i) conn.Pause(300);
    });
  }
  LITE_CONNECT_PARAM Record(long ch, const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, m_cam.Port(), LITE_MANUFACTORER_MOBOTIX);
    p.Brand = LITE_BRAND_MOBOTIX;
    p.ID = ch;
    return p;
  }
  void Format(const char* value) {
    m_cam.Answer("/control/control", HttpAnswer(200, "OK", std::string("motionjpeg=") + value + "\r\n"));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  mobotixtest::CMobotixFakeCamera m_cam;
};

class MobotixRegisteredTest : public camkittest::MonitorTestOn<MobotixCameraBase> {
 protected:
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  camkittest::CFamilyRegistration m_mobotix{kMobotixInfoRow, &kMobotixFactoryRow, {LITE_BRAND_MOBOTIX}};
};

TEST_F(MobotixRegisteredTest, MjpegPicturesInputsMotionAndPreviews) {
  Format("disable");
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, "D22M-Sec"));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ(kPACKET_TYPE_I, RecordedTypes(0)[0]);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetDIStatus(0) == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE; }));
  EXPECT_TRUE(RecordedTypes(0, true).empty());
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }));
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  const size_t asked = camkittest::SettledCount([&] { return m_cam.Log().size(); });
  const int recorded = camkittest::g_recordCalls[0].load();
  m_clock.Advance(40000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(asked, m_cam.Log().size());
  EXPECT_EQ(recorded, camkittest::g_recordCalls[0].load());
}

TEST_F(MobotixRegisteredTest, MxpegWithAudio) {
  Format("enable");
  // The channel's stored audio switch turns the MxPEG audio on.
  std::ofstream(m_root.Path("/etc/nvr/cameraparam.ini")) << "[Camera01]\nManufacturer=9\nEnableAudio=1\n";
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, "D22M-Sec"));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2; }, 10000));
  EXPECT_EQ(kPACKET_TYPE_I, RecordedTypes(0)[0]);
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_NE(std::string::npos, m_cam.LogOf("/control/faststream.jpg").at(0).target.find("stream=MxPEG"));
  EXPECT_EQ(std::string::npos, m_cam.LogOf("/control/faststream.jpg").at(0).target.find("noaudio"));
  ASSERT_TRUE(WaitUntil([] { return !RecordedTypes(0, true).empty(); }, 10000));
  EXPECT_EQ(kPACKET_TYPE_AG711_ALAW, RecordedTypes(0, true)[0]);
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
}

}  // namespace
