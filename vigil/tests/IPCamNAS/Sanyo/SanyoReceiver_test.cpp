// The Sanyo MJPEG receiver: its requests, the trailer after each picture,
// and the sub-streams fed from its own parts or from the main stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IPCamNAS/Sanyo/SanyoFake.h"
#include "IPCamNAS/Sanyo/SanyoHTTPReceiver.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"
#include "support/camkit/StreamScript.h"

namespace sanyotest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// A part of length bytes whose picture ends (FF D9) just before a trailer
// of trailer bytes; broken: the marker is missing.
std::string Part(int length, int trailer, bool broken = false) {
  // The length covers the whole body, trailer included. Part(100, 48) has FF D9 at bytes 50 and 51
  // and 48 trailer bytes from 52 to 99. If the marker does not fit, as in Part(49, 48), the body
  // is plain 'x'.
  std::string body(static_cast<size_t>(length), 'x');
  if (!broken && length >= trailer + 2) {
    body[static_cast<size_t>(length - trailer - 2)] = '\xFF';
    body[static_cast<size_t>(length - trailer - 1)] = '\xD9';
  }
  return "--sanyo\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body +
         "\r\n";
}

// Receivers are locals of the test bodies, so they are gone before the script, the camera and the
// recorder here are destroyed.
class SanyoReceiverTest : public ::testing::Test {
 protected:
  SanyoReceiverTest() { NewScript(); }
  // The stream's bytes from a script of their own: a connection that went
  // away cannot take them.
  void NewScript() {
    m_script = std::make_shared<camkittest::CStreamScript>();
    // The handler keeps its own shared pointer to the script. After another NewScript an older
    // connection still holds the old script and cannot take parts pushed for the new one.
    m_cam.Stream("/liveimg.cgi", [script = m_script](const FakeRequest&, camkittest::CFakeConn& conn) {
      script->Serve(conn, "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=--sanyo\r\n\r\n");
    });
  }
  // The recorder mixes main and sub-stream events in one list, so counts go by prefix: "frame:"
  // for the main callback, "cif:" and "qcif:" for the others.
  size_t Frames() {
    size_t n = 0;
    for (const std::string& e : m_events.Events())
      if (e.rfind("frame:", 0) == 0) ++n;
    return n;
  }
  std::vector<std::string> Of(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& e : m_events.Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock{300000};
  CQvClockOverride m_clockOverride{&m_clock};
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CSanyoFakeCamera m_cam;
  std::shared_ptr<camkittest::CStreamScript> m_script = std::make_shared<camkittest::CStreamScript>();
  CCallbackRecorder m_events;
};

// The frame lengths the callback saw.
void Lengths(CCallbackRecorder& events, std::vector<size_t>* out) {
  // The text after "frame:" is the picture itself, so its length is the event's size less the 6
  // characters of the prefix.
  for (const std::string& e : events.Events())
    if (e.rfind("frame:", 0) == 0) out->push_back(e.size() - 6);
}

// The first number is an index for most series: 4 means "3", or "2.5" with tv 1. Series_HD_5
// passes its 12 through. The timeout grows with the gap between pictures: at 0.1 a second one
// comes every 10 s and 15000 ms are allowed, at 0.2 every 5 s and 10000 ms.
TEST(SanyoReceiver, FrameRateTextsAndRequests) {
  struct {
    int fps;
    SANYO_SERIES series;
    int tv;
    const char* text;
    DWORD timeout;
  } kRates[] = {{4, Series_HD_3, 0, "3", 5000},    {4, Series_HD_3, 1, "2.5", 5000}, {0, Series_HD_1, 0, "0.1", 15000},
                {1, Series_HD_4, 0, "0.2", 10000}, {12, Series_HD_5, 0, "12", 5000}, {3, Series_SD_2, 0, "", 5000},
                {9, Series_HD_2, 0, "", 5000}};
  for (const auto& c : kRates) {
    CSanyoHTTPReceiver r;
    r.Set_FrameRate(c.fps, c.series, c.tv);
    EXPECT_EQ(std::string(r.FrameRate().c_str()), c.text) << c.fps << " " << c.series;
    EXPECT_EQ(r.Timeout(), c.timeout);
  }
}

// A receiver without a main callback is a sub-stream receiver, and for Series_HD_4 that alone
// turns stream=0 into stream=1. Series_HD_5 names its rate "rate", the others "framerate".
TEST_F(SanyoReceiverTest, RequestsByStreamKind) {
  struct {
    SANYO_SERIES series;
    bool sub;
    const char* target;
  } kCases[] = {{Series_HD_4, true, "/liveimg.cgi?serverpush=1&stream=1&framerate=3"},
                {Series_HD_4, false, "/liveimg.cgi?serverpush=1&stream=0&framerate=3"},
                {Series_HD_2, false, "/liveimg.cgi?serverpush=1&framerate="},
                {Series_HD_5, false, "/liveimg.cgi?serverpush=1&rate=12"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    // Without this, the wait for one request and the look at entry 0 would be met by the previous
    // case.
    m_cam.ClearLog();
    CSanyoHTTPReceiver r;
    // The Series_HD_2 case sets no rate on purpose and expects "framerate=" with nothing behind
    // it.
    if (c.series == Series_HD_4) r.Set_FrameRate(4, c.series, 0);
    if (c.series == Series_HD_5) r.Set_FrameRate(12, c.series, 0);
    ASSERT_TRUE(r.Connect(1, c.series, "YWRtaW46c2VjcmV0", "ck", "127.0.0.1", m_cam.Port(), 1, 1000, COMPRESS_MJPEG,
                          c.sub ? nullptr : CCallbackRecorder::Data, c.sub ? CCallbackRecorder::Cif : nullptr,
                          c.sub ? CCallbackRecorder::Qcif : nullptr, &m_events));
    // A receiver that is already connected refuses a second Connect, and the first connection must
    // go on.
    EXPECT_FALSE(r.Connect(1, c.series, "", "ck", "127.0.0.1", m_cam.Port(), 1, 1000, COMPRESS_MJPEG,
                           CCallbackRecorder::Data, nullptr, nullptr, &m_events));
    ASSERT_TRUE(m_cam.WaitCount("/liveimg.cgi", 1, 10000));
    const FakeRequest req = m_cam.LogOf("/liveimg.cgi").at(0);
    EXPECT_EQ(req.target, c.target);
    EXPECT_EQ(req.Header("Cookie"), "NOBSESS=ck;");
    EXPECT_EQ(req.Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
    r.Disconnect();
  }
  // A cookie with a line break would add a header line to the request, so Connect must refuse it.
  CSanyoHTTPReceiver bad;
  EXPECT_FALSE(bad.Connect(1, Series_HD_1, "", "a\r\nX: y", "127.0.0.1", m_cam.Port(), 1, 1000, COMPRESS_MJPEG,
                           CCallbackRecorder::Data, nullptr, nullptr, &m_events));
}

// What reaches the callback is the part less its trailer: 10048 - 48 = 10000 bytes for Series_HD_1
// and 10048 - 32 = 10016 for Series_HD_5. The closing 100-byte part gives 52 and 68.
TEST_F(SanyoReceiverTest, PictureEndsBeforeItsTrailer) {
  struct {
    SANYO_SERIES series;
    int trailer;
    size_t shown;
  } kCases[] = {{Series_HD_1, 48, 10000}, {Series_HD_5, 32, 10016}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.series);
    // The recorder and the script both start afresh, so the count of two frames below belongs to
    // this case.
    m_events.Clear();
    NewScript();
    CSanyoHTTPReceiver r;
    ASSERT_TRUE(r.Connect(1, c.series, "", "ck", "127.0.0.1", m_cam.Port(), 1, 1000, COMPRESS_MJPEG,
                          CCallbackRecorder::Data, nullptr, nullptr, &m_events));
    // The other series' trailer, a broken picture and one shorter than its
    // trailer are dropped; the last shows the stream went on.
    m_script->Push(Part(10048, c.trailer == 48 ? 32 : 48) + Part(10048, c.trailer, true) +
                   Part(c.trailer + 1, c.trailer) + Part(10048, c.trailer) + Part(100, c.trailer));
    ASSERT_TRUE(WaitUntil([&] { return Frames() >= 2; }, 10000));
    std::vector<size_t> lengths;
    Lengths(m_events, &lengths);
    // Five parts were pushed and two may arrive. The order matters as well: the full picture
    // first, then the short one that proves the three bad parts did not stop the reader.
    EXPECT_EQ(lengths, (std::vector<size_t>{c.shown, static_cast<size_t>(100 - c.trailer)}));
    r.Disconnect();
  }
}

// A sub-stream picture is due only when more than the interval has passed. After the first one,
// 2000 ms bring nothing and 1 ms more brings the second; another 4001 ms bring the third, and the
// last 1 ms none. The minimum stream is expected to stay at its first picture through the five
// steps.
TEST_F(SanyoReceiverTest, MainStreamPacesTheSubStreamsByPictureSize) {
  CSanyoHTTPReceiver r;
  ASSERT_TRUE(r.Connect(1, Series_HD_2, "", "ck", "127.0.0.1", m_cam.Port(), 1, 1000, COMPRESS_MJPEG,
                        CCallbackRecorder::Data, nullptr, nullptr, &m_events));
  // The pacing starts with the stream.
  ASSERT_TRUE(m_cam.WaitCount("/liveimg.cgi", 1, 10000));
  r.RegisterSubStreamDataCallBack(CCallbackRecorder::Cif, CCallbackRecorder::Qcif);
  // 75,000-byte parts: low every 2000 ms, minimum due every 6000 ms.
  const int steps[] = {1001, 2000, 1, 4001, 1};
  const size_t cif[] = {1, 1, 2, 3, 3};
  const size_t qcif[] = {1, 1, 1, 1, 1};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The clock moves before the part is pushed, and the next step waits for this frame, so each
    // picture is judged at its own time.
    m_clock.Advance(static_cast<uint64_t>(steps[i]));
    m_script->Push(Part(75000, 48));
    ASSERT_TRUE(WaitUntil([&] { return Frames() >= i + 1; }, 10000));
    // The sub-streams follow the main callback; a count that should not
    // have grown is caught exactly at the next step.
    EXPECT_TRUE(WaitUntil([&] { return Of("cif:").size() == cif[i] && Of("qcif:").size() == qcif[i]; }, 2000));
  }
  r.UnRegisterSubStreamDataCallBack();
  // Far beyond the interval, so a callback still registered would fire. The main stream goes on
  // with its sixth frame while the low count stays at 3.
  m_clock.Advance(20000);
  m_script->Push(Part(75000, 48));
  ASSERT_TRUE(WaitUntil([&] { return Frames() >= 6; }, 10000));
  EXPECT_EQ(Of("cif:").size(), 3u);
  r.Disconnect();
}

// With no main callback the receiver feeds the sub-streams itself and goes by picture count, not
// time: the manual clock never moves in this test.
TEST_F(SanyoReceiverTest, SubStreamReceiverFeedsEveryPictureAndEveryThird) {
  CSanyoHTTPReceiver r;
  ASSERT_TRUE(r.Connect(1, Series_HD_3, "", "ck", "127.0.0.1", m_cam.Port(), 1, 1000, COMPRESS_MJPEG, nullptr,
                        CCallbackRecorder::Cif, CCallbackRecorder::Qcif, &m_events));
  // Seven is 1 + 2 x 3, so the third "qcif:" picture falls on the last part.
  for (int i = 0; i < 7; ++i) m_script->Push(Part(200, 48));
  ASSERT_TRUE(WaitUntil([&] { return Of("cif:").size() >= 7; }, 10000));
  // The sub-stream's callback for a picture comes after the main one's.
  EXPECT_TRUE(WaitUntil([&] { return Of("qcif:").size() >= 3; }, 10000));
  EXPECT_EQ(Of("qcif:").size(), 3u);  // pictures 1, 4 and 7
  r.Disconnect();
}

}  // namespace
}  // namespace sanyotest
