// The Orvel HTTP receivers against scripted streams of the kit's fake
// camera: pictures cut at the 24-byte separator, "IO_" motion about once a
// second and the sub-streams' pacing on a moved clock, the WAV audio blocks,
// and the limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IPCamNAS/Orvel/OrvelHttpReceivers.h"
#include "IPCamNAS/Orvel/OrvelTestUtil.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/ShortTimings.h"
#include "support/camkit/StreamScript.h"

namespace {

using namespace camkittest;
using CRecorder = CCallbackRecorder;

std::string ReceiverPart(const std::string& picture, const std::string& io = "") {
  std::string head = "Content-Type: image/jpeg\r\n";
  if (!io.empty()) head += io + "\r\n";
  return head + "\r\n" + picture + "\r\n\r\n--video boundary--\r\n";
}

class OrvelReceiverTest : public ::testing::Test {
 protected:
  OrvelReceiverTest() : m_clock(QvClock().MonotonicMs()), m_useClock(&m_clock) {
    GetMsCount();
    CRecorder::s_current = &m_rec;
    std::shared_ptr<CStreamScript> video = m_video;
    std::shared_ptr<CStreamScript> audio = m_audio;
    m_cam.Stream("/mjpeg.cgi", [video](const FakeRequest&, CFakeConn& conn) {
      video->Serve(conn, "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n");
    });
    m_cam.Stream("/audio.cgi", [audio](const FakeRequest&, CFakeConn& conn) {
      audio->Serve(conn, "HTTP/1.0 200 OK\r\nServer: cam\r\nContent-Type: audio/x-wav\r\n\r\n");
    });
  }
  ~OrvelReceiverTest() override {
    m_video->Drop();
    m_audio->Drop();
    m_cam.Stop();
  }
  bool WaitEvents(size_t n) {
    return WaitUntil([&] { return m_rec.Count() >= n; });
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CQvManualClock m_clock;
  CQvClockOverride m_useClock;
  std::shared_ptr<CStreamScript> m_video = std::make_shared<CStreamScript>();
  std::shared_ptr<CStreamScript> m_audio = std::make_shared<CStreamScript>();
  orveltest::COrvelCamera m_cam;
  CRecorder m_rec;
};

TEST_F(OrvelReceiverTest, PicturesAndMotionAboutOnceASecond) {
  COrvelMjpegReceiver rx;
  rx.SetMotionDataCallBack(CRecorder::Motion, 4);
  ASSERT_TRUE(rx.Connect(2, "127.0.0.1", "", m_cam.Port(), 1, 16, CRecorder::Data, &m_rec));
  EXPECT_FALSE(rx.Connect(2, "127.0.0.1", "", m_cam.Port(), 1, 16, CRecorder::Data, &m_rec));
  // The first part reports at once; more within the second are only counted.
  m_video->Push(ReceiverPart("pic1 with \r\n\r\n inside", "IO_MD=1"));
  ASSERT_TRUE(WaitEvents(2));
  m_video->Push(ReceiverPart("pic2", "IO_MD=0") + ReceiverPart("pic3"));
  ASSERT_TRUE(WaitEvents(4));
  EXPECT_EQ((std::vector<std::string>{"motion:1", "frame:pic1 with \r\n\r\n inside", "frame:pic2", "frame:pic3"}),
            m_rec.Events());
  m_clock.Advance(1000);
  m_video->Push(ReceiverPart("pic4"));  // no "IO_": the last state (0) holds
  ASSERT_TRUE(WaitEvents(6));
  EXPECT_EQ("motion:0", m_rec.Events()[4]);
  EXPECT_EQ("GET /mjpeg.cgi HTTP/1.0\r\n\r\n", m_cam.LogOf("/mjpeg.cgi").at(0).raw);
  rx.Disconnect();
}

TEST_F(OrvelReceiverTest, SubStreamsArePacedByPictureSize) {
  COrvelMjpegReceiver rx;
  ASSERT_TRUE(rx.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 64, CRecorder::Data, &m_rec));
  rx.SetSubStreamDataCallBack(CRecorder::Cif, CRecorder::Qcif);
  const std::string picture(25000, 'p');
  auto push = [&](size_t expected) {
    m_video->Push(ReceiverPart(picture));
    return WaitEvents(expected);
  };
  ASSERT_TRUE(push(1));  // none before 1000 ms
  m_clock.Advance(1001);
  ASSERT_TRUE(push(4));  // both due: low 1.5/s (666 ms), minimum 0.5/s (2000 ms)
  m_clock.Advance(666);
  ASSERT_TRUE(push(5));
  m_clock.Advance(1);
  ASSERT_TRUE(push(7));
  m_clock.Advance(1334);
  ASSERT_TRUE(push(10));
  std::vector<std::string> e = m_rec.Events();
  EXPECT_EQ(
      (std::vector<std::string>{"frame:" + picture, "frame:" + picture, "cif:25000", "qcif:25000", "frame:" + picture,
                                "frame:" + picture, "cif:25000", "frame:" + picture, "cif:25000", "qcif:25000"}),
      e);
  EXPECT_EQ("Basic YWRtaW46c2VjcmV0", m_cam.LogOf("/mjpeg.cgi").at(0).Header("Authorization"));
  rx.Disconnect();
}

TEST_F(OrvelReceiverTest, AudioBlocksWithoutTheWavHeader) {
  COrvelAudioReceiver2 rx;
  ASSERT_TRUE(rx.Connect(6, "127.0.0.1", "", m_cam.Port(), 1, 8000, CRecorder::Data, &m_rec));
  m_audio->Push(std::string(44, 'h') + std::string(7956, 'a') + std::string(8000, 'b'));
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ("audio:" + std::string(7956, 'a'), m_rec.Events()[0]);
  EXPECT_EQ("audio:" + std::string(8000, 'b'), m_rec.Events()[1]);
  EXPECT_TRUE(rx.Disconnect());
  // A camera that refuses: the receiver gives up and stops at once.
  const int closed = m_cam.Port();
  m_cam.Stop();
  COrvelAudioReceiver2 refused;
  ASSERT_TRUE(refused.Connect(6, "127.0.0.1", "", closed, 1, 8000, CRecorder::Data, &m_rec));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t start = NowMs();
  EXPECT_TRUE(refused.Disconnect());
  EXPECT_LT(NowMs() - start, 2000u);
}

}  // namespace
