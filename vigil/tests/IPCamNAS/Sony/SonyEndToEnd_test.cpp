// Sony cameras through the camera monitor as the daemon runs it, with a test
// registration of the family: a generation-5 MJPEG camera and a
// generation-2 MPEG-4 camera record, their motion, inputs, outputs, audio
// and sub-stream pictures reach the recorder, supervision on a moved clock
// reconnects a dropped stream, and nothing is asked after the channel is
// destroyed.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Sony/SonyFake.h"
#include "IPCamNAS/Sony/SonyIPCam.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FamilyRegistration.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/MonitorHarness.h"
#include "support/camkit/ShortTimings.h"

namespace sonytest {
namespace {

using camkittest::AsString;
using camkittest::Cat;
using camkittest::LivePackets;
using camkittest::RecordedTypes;
using camkittest::WaitUntil;

const ManufactorModuleItem kSonyFactoryRow = CAMKIT_FACTORY_ROW(LITE_MANUFACTORER_SONY, CSonyIPCam);

std::string CountedPart(const std::string& jpeg) { return CSonyFakeCamera::Part("image/jpeg", jpeg, "DataLen:"); }

class SonyCameraBase : public ::testing::Test {
 protected:
  SonyCameraBase() {
    const std::string jpeg = AsString(camkittest::MakeJpeg(64, 48, 5));
    // Generation 5, MJPEG with audio; its second stream answers too.
    m_new.Page("inq=camera", "ImageCodec1=jpeg&ImageCodec2=jpeg&AudInCodec=g711_64&AudioIn=on");
    m_new.Push("/mjpeg", {CountedPart(jpeg)}, 40, true);
    m_new.Push("/image2", {CountedPart(jpeg)}, 40, true);
    m_new.Pieces("/command/mddata.cgi", "HTTP/1.1 200 OK\r\n\r\n", {"Window1=1&Window2=0\r\n\r\n"}, 40);
    m_new.Stream("/audio", [](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\n\r\n")) return;
      while (conn.Send(std::string(480, '\x7f')) && conn.Pause(60)) {
      }
    });
    m_new.Page("inq=sensor", "Sensor1=1");
    m_new.Page("inq=alarmoutstatus", "Ao1Status=0&Ao2Status=1");
    // Generation 2, MPEG-4: sequence headers before every key picture.
    const std::string gop = AsString(Cat({camkittest::Mpeg4Header(), camkittest::Mpeg4Vop(0, 200, 1),
                                          camkittest::Mpeg4Vop(1, 100, 2), camkittest::Mpeg4Vop(1, 100, 3)}));
    m_old.Page("inq=camera", "ImageCodec=mpeg4&AudInCodec=g711_64");
    m_old.Stream("/mpeg4", [gop](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: video/mpeg4\r\n\r\n")) return;
      while (conn.Send(gop) && conn.Pause(40)) {
      }
    });
    m_old.Pieces("/command/alarmdata.cgi", "HTTP/1.0 200 OK\r\n\r\n", {"MdWin1=0&MdWin2=2\r\n\r\n"}, 40);
    m_old.Page("inq=sensor", "Sensor1=1&Sensor2=0");
  }
  LITE_CONNECT_PARAM Record(long ch, CSonyFakeCamera& cam, const char* model) {
    LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, cam.Port(), LITE_MANUFACTORER_SONY);
    p.Brand = LITE_BRAND_SONY;
    p.ID = ch;
    return p;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSonyFakeCamera m_new;
  CSonyFakeCamera m_old;
};

class SonyRegisteredTest : public camkittest::MonitorTestOn<SonyCameraBase> {
 protected:
  void Create(long ch, LITE_CONNECT_PARAM p) {
    ASSERT_TRUE(m_harness.Monitor()->CreateIPCam(&p, FALSE, FALSE));
    ASSERT_TRUE(m_harness.Barrier(ch));
  }
  camkittest::CFamilyRegistration m_sony{kSonyInfoRow, &kSonyFactoryRow, {LITE_BRAND_SONY}};
};

TEST_F(SonyRegisteredTest, TwoGenerationsRecordWithTheirSignals) {
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, m_new, "SNC-CH140"));
  Create(1, Record(1, m_old, "SNC-P5"));
  ASSERT_TRUE(WaitUntil([] { return RecordedTypes(0).size() >= 2 && RecordedTypes(1).size() >= 4; }, 10000));
  EXPECT_EQ(RecordedTypes(0)[0], kPACKET_TYPE_I);
  const std::vector<int> mpeg4 = RecordedTypes(1);
  EXPECT_EQ(mpeg4[0], kPACKET_TYPE_I);
  EXPECT_NE(std::find(mpeg4.begin(), mpeg4.end(), kPACKET_TYPE_P), mpeg4.end());
  EXPECT_TRUE(WaitUntil([] { return camkittest::g_recordCalls[0].load() >= 3 && camkittest::g_recordCalls[1] >= 3; }));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 0));
  EXPECT_TRUE(camkittest::BecomesConnected(monitor, 1));
  EXPECT_TRUE(WaitUntil([] { return !RecordedTypes(0, true).empty(); }));  // G.711 blocks
  EXPECT_TRUE(WaitUntil([&] { return monitor->GetMotionValue(0) != FALSE && monitor->GetMotionValue(1) != FALSE; }));
  // Inputs and outputs come on the poll interval.
  m_clock.Advance(2001);
  EXPECT_TRUE(WaitUntil(
      [&] { return monitor->GetDIStatus(0) == 1 && monitor->GetDOStatus(0) == 2 && monitor->GetDIStatus(1) == 1; }));

  // The newest camera's second stream feeds both sub-streams.
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 0));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_QCIF, 0));
  ASSERT_TRUE(m_harness.Barrier(0));
  EXPECT_TRUE(WaitUntil([] { return LivePackets(kLiveSourceCIF, 0) > 0 && LivePackets(kLiveSourceQCIF, 0) > 0; }));
  EXPECT_GE(m_new.CountOf("/image2"), 2u);  // the probe and the stream
  // The older one's from snapshots, paced on the recorder's clock.
  m_old.Answer("/oneshotimage.jpg", camkittest::HttpAnswer(200, "OK", "jpeg-bytes", "Content-Length: 10\r\n"));
  ASSERT_TRUE(monitor->ConnectDualStreamingIPCam(kDUAL_STREAM_CIF, 1));
  ASSERT_TRUE(m_harness.Barrier(1));
  // The receiver's clock starts with its thread: move on until it is due.
  bool fed = false;
  for (int i = 0; i < 20 && !fed; ++i) {
    m_clock.Advance(1001);
    fed = WaitUntil([] { return LivePackets(kLiveSourceCIF, 1) > 0 && LivePackets(kLiveSourceQCIF, 1) > 0; }, 250);
  }
  EXPECT_TRUE(fed);

  // Destroyed: nothing is asked any more.
  ASSERT_TRUE(monitor->DestroyIPCam(0, TRUE));
  ASSERT_TRUE(monitor->DestroyIPCam(1, TRUE));
  const size_t asked = camkittest::SettledCount([&] { return m_new.Log().size() + m_old.Log().size(); });
  const int recorded = camkittest::g_recordCalls[0].load() + camkittest::g_recordCalls[1].load();
  m_clock.Advance(40000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m_new.Log().size() + m_old.Log().size(), asked);
  EXPECT_EQ(camkittest::g_recordCalls[0].load() + camkittest::g_recordCalls[1].load(), recorded);
}

TEST_F(SonyRegisteredTest, SupervisionReconnectsADroppedStream) {
  // Each stream connection carries a few pictures, then falls silent.
  const std::string jpeg = AsString(camkittest::MakeJpeg(64, 48, 6));
  m_new.Push("/mjpeg", std::vector<std::string>(3, CountedPart(jpeg)), 20, false);
  CIPCamMonitor* monitor = m_harness.Monitor();
  Create(0, Record(0, m_new, "SNC-CH140"));
  ASSERT_TRUE(WaitUntil([&] { return monitor->GetIPCamChStatus(0) == qvCamConnected; }, 10000));
  ASSERT_EQ(m_new.CountOf("/mjpeg"), 1u);
  EXPECT_TRUE(camkittest::SupervisionReconnects(m_harness, m_clock, 0, [&] { return m_new.CountOf("/mjpeg") >= 2; }));
}

}  // namespace
}  // namespace sonytest
