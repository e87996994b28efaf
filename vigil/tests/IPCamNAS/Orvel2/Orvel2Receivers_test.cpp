// The Orvel2 stream receivers against scripted streams of the fake camera:
// both ACVS framings, the reply-head end markers of each flag, H.264
// frames, MJPEG parts and the sub-stream's share, ACAS blocks, the event
// text readers in chosen splits, the io.cgi poller, and the reconnect
// spacing of the self-reconnecting readers on a moved clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPCamNAS/Orvel2/Orvel2AcvsReceiver.h"
#include "IPCamNAS/Orvel2/Orvel2AudioReceiver.h"
#include "IPCamNAS/Orvel2/Orvel2EventReceiver.h"
#include "IPCamNAS/Orvel2/Orvel2Fake.h"
#include "IPCamNAS/Orvel2/Orvel2IOHandler.h"
#include "IPCamNAS/Orvel2/Orvel2MjpgReceiver.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/camkit/CallbackRecorder.h"

namespace orvel2test {
namespace {

using CRecorder = camkittest::CCallbackRecorder;

std::string Code(int code, const std::string& body) { return std::string("\x00\x00\x01", 3) + char(code) + body; }

class Orvel2ReceiverTest : public Orvel2Test {
 protected:
  Orvel2ReceiverTest() { CRecorder::s_current = &m_rec; }
  size_t AssertLines() {
    size_t n = 0;
    for (char c : vigiltest::ReadFile(QvAssertLogPath())) n += c == '\n';
    return n;
  }
  bool WaitEvents(size_t n, int ms = 5000) {
    return WaitUntil([&] { return m_rec.Count() >= n; }, ms);
  }
  std::vector<std::string> Frames() { return m_rec.Events(); }
  CRecorder m_rec;
};

TEST_F(Orvel2ReceiverTest, AcsHeaderFramingFindsHeadersAndSkipsEmptyOnes) {
  COrvel2Mpeg4Receiver rx;
  rx.SetParsingACSHeader(TRUE);
  ASSERT_TRUE(rx.Connect(0, 1, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 64, CRecorder::Data, &m_rec));
  EXPECT_FALSE(rx.Connect(0, 1, "127.0.0.1", "", m_cam.Port(), 1, 64, CRecorder::Data, &m_rec));
  const size_t before = AssertLines();
  // A stray zero before the ID, a header of length 0, then a frame bigger
  // than the buffer.
  m_cam.Script(kAcvs).Push(std::string("\x00", 1) + AcsFrame("first") + AcsFrame("", 0) +
                           AcsFrame(std::string(300, 'b')));
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ((std::vector<std::string>{"frame:first", "frame:" + std::string(300, 'b')}), Frames());
  EXPECT_EQ(before + 1, AssertLines());
  const FakeRequest r = m_cam.LogOf(kAcvs).at(0);
  EXPECT_EQ("GET /video/ACVS.cgi?profileid=1 HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n", r.raw);
  // A length over the limit ends the reading with one assertion line.
  m_cam.Script(kAcvs).Push(AcsFrame("x", 4194304) + AcsFrame("never"));
  EXPECT_TRUE(WaitUntil([&] { return AssertLines() == before + 2; }));
  EXPECT_EQ(2u, m_rec.Count());
  EXPECT_TRUE(rx.Disconnect());
}

TEST_F(Orvel2ReceiverTest, StartCodeFramingKeepsTheFirstHeadersAndDropsLaterOnes) {
  const std::string vos = Code(0xB0, "\x01\x02");
  const std::string vol = Code(0x20, "\x08\x09");
  const std::string i1 = Code(0xB6, std::string(60, '\x10'));
  const std::string p1 = Code(0xB6, std::string(50, '\x50'));
  const std::string p2 = Code(0xB6, std::string(48, '\x51'));
  const std::string i2 = Code(0xB6, std::string(70, '\x11'));
  const std::string p3 = Code(0xB6, std::string(45, '\x52'));
  const std::string stream = vos + vol + i1 + p1 + p2 + vos + vol + i2 + p3;
  for (bool appro : {false, true}) {
    SCOPED_TRACE(appro ? "Appro" : "plain");
    COrvel2FakeCamera cam;
    if (appro) cam.SetHead(kAcvs, "HTTP/1.0 200 OK\r\nContent-type: video/ACVS\r\n\r\n");
    m_rec.Clear();
    COrvel2Mpeg4Receiver rx;
    rx.SetApproModel(appro ? TRUE : FALSE);
    const size_t before = AssertLines();
    ASSERT_TRUE(rx.Connect(0, 2, "127.0.0.1", "", cam.Port(), 1, 16, CRecorder::Data, &m_rec));
    cam.Script(kAcvs).Push(stream);
    ASSERT_TRUE(WaitEvents(4));
    ASSERT_TRUE(WaitUntil([&] { return AssertLines() == before + 1; }));
    const size_t cut = appro ? 40 : 0;
    auto shorter = [cut](const std::string& s) { return "frame:" + s.substr(0, s.size() - cut); };
    EXPECT_EQ((std::vector<std::string>{shorter(vos + vol + i1), shorter(p1), shorter(p2), shorter(i2)}), Frames());
    EXPECT_EQ("GET /video/ACVS.cgi?profileid=2 HTTP/1.0\r\n\r\n", cam.LogOf(kAcvs).at(0).raw);
    rx.Disconnect();
  }
}

TEST_F(Orvel2ReceiverTest, EachFlagWaitsForItsOwnHeadEnd) {
  struct Case {
    const char* name;
    bool h264, appro, appro2, super;
    std::string head;
  };
  const Case cases[] = {
      {"MPEG-4 plain", false, false, false, false, "Content-Type: video/ACVS\r\n\r\n"},
      {"MPEG-4 Appro", false, true, false, false, "Content-type: video/ACVS\r\n\r\n"},
      {"MPEG-4 Appro2", false, false, true, false, "Content-type: image/mpeg4\r\n\r\n"},
      {"MPEG-4 super over Appro", false, true, false, true, "X-Any: 1\r\n\r\n"},
      {"H.264 plain", true, false, false, false, "Content-Type: video/ACVS-H264\r\n\r\n"},
      {"H.264 Appro2", true, false, true, false, "Content-type: video/ACVS\r\n\r\n"},
      {"H.264 super", true, false, true, true, "X-Any: 1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COrvel2FakeCamera cam;
    m_rec.Clear();
    const char* path = c.h264 ? kAcvsH264 : kAcvs;
    // The end marker follows other header lines, then one frame.
    cam.SetHead(path, "HTTP/1.0 200 OK\r\nServer: cam\r\n" + c.head);
    COrvel2Mpeg4Receiver mpeg4;
    COrvel2H264Receiver h264;
    if (c.h264) {
      h264.SetApproModel2(c.appro2);
      h264.SetSuperModel(c.super);
      ASSERT_TRUE(h264.Connect(0, 1, "127.0.0.1", "", cam.Port(), 1, 64, CRecorder::Data, &m_rec));
    } else {
      mpeg4.SetParsingACSHeader(TRUE);
      mpeg4.SetApproModel(c.appro);
      mpeg4.SetApproModel2(c.appro2);
      mpeg4.SetSuperModel(c.super);
      ASSERT_TRUE(mpeg4.Connect(0, 1, "127.0.0.1", "", cam.Port(), 1, 64, CRecorder::Data, &m_rec));
    }
    cam.Script(path).Push(AcsFrame(std::string(100, 'h')));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("frame:" + std::string(100, 'h'), Frames().at(0));
  }
  // 3000 header bytes without the marker: the reading ends, no callback.
  COrvel2FakeCamera cam;
  m_rec.Clear();
  cam.SetHead(kAcvsH264, "HTTP/1.0 200 OK\r\nX-Pad: " + std::string(3000, 'p') + "\r\n\r\n");
  COrvel2H264Receiver h264;
  ASSERT_TRUE(h264.Connect(0, 1, "127.0.0.1", "", cam.Port(), 1, 64, CRecorder::Data, &m_rec));
  cam.Script(kAcvsH264).Push(AcsFrame("late"));
  ASSERT_TRUE(cam.WaitCount(kAcvsH264, 1, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(0u, m_rec.Count());
}

TEST_F(Orvel2ReceiverTest, H264LengthsOutsideTheBufferEndTheReading) {
  struct Case {
    const char* name;
    int64_t length;
  };
  for (const Case& c : {Case{"negative", -5}, Case{"over the limit", 4194304}}) {
    SCOPED_TRACE(c.name);
    COrvel2FakeCamera cam;
    m_rec.Clear();
    COrvel2H264Receiver rx;
    const size_t before = AssertLines();
    ASSERT_TRUE(rx.Connect(0, 1, "127.0.0.1", "", cam.Port(), 1, 64, CRecorder::Data, &m_rec));
    cam.Script(kAcvsH264).Push(AcsFrame("ok") + AcsFrame("bad", c.length) + AcsFrame("never"));
    ASSERT_TRUE(WaitUntil([&] { return AssertLines() == before + 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ((std::vector<std::string>{"frame:ok"}), Frames());
  }
}

TEST_F(Orvel2ReceiverTest, MjpegPassesOtherPartsOverAndFeedsEveryThirdPicture) {
  COrvel2MjpgReceiver rx;
  rx.RegisterSubStreamMinDataCallBack(CRecorder::Qcif);
  ASSERT_TRUE(rx.Connect(0, 3, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 8, CRecorder::Data, &m_rec));
  std::string stream = MjpegPart("image/png", "PNGDATA");
  for (int i = 1; i <= 7; ++i) stream += MjpegPart("image/jpeg; q=1", "jpeg" + std::to_string(i));
  m_cam.Script(kMjpg).Push(stream);
  ASSERT_TRUE(WaitEvents(10));
  std::vector<std::string> expected;
  for (int i = 1; i <= 7; ++i) {
    expected.push_back("frame:jpeg" + std::to_string(i));
    if (i % 3 == 1) expected.push_back("qcif:5");
  }
  EXPECT_EQ(expected, Frames());
  EXPECT_EQ("/video/mjpg.cgi?profileid=3", m_cam.LogOf(kMjpg).at(0).target);
  // A JPEG part without its length ends the reading with one assertion line.
  const size_t before = AssertLines();
  m_cam.Script(kMjpg).Push(MjpegPart("image/jpeg", "nolength", false) + MjpegPart("image/jpeg", "never"));
  ASSERT_TRUE(WaitUntil([&] { return AssertLines() == before + 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(expected.size(), m_rec.Count());
}

TEST_F(Orvel2ReceiverTest, AcasBlocksAndTheByteReversingMode) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reversed" : "plain");
    COrvel2FakeCamera cam;
    m_rec.Clear();
    COrvel2AudioReceiver rx;
    rx.SetPacketEndianReverse(reverse ? TRUE : FALSE);
    ASSERT_TRUE(rx.Connect(0, "127.0.0.1", "", cam.Port(), 1, 64, CRecorder::Data, &m_rec));
    // Bytes 8 and 9 of 0x40 0x01: 320 bytes.
    const std::string block = std::string(320, '\xA5');
    cam.Script(kAcas).Push(AcasBlock(block, 0x140) + AcasBlock("\x1F"));
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ("audio:" + std::string(320, reverse ? '\x5A' : '\xA5'), Frames().at(0));
    EXPECT_EQ(std::string("audio:") + (reverse ? '\xF1' : '\x1F'), Frames().at(1));
    EXPECT_EQ("GET /audio/ACAS.cgi HTTP/1.0\r\n\r\n", cam.LogOf(kAcas).at(0).raw);
  }
}

TEST_F(Orvel2ReceiverTest, SelfReconnectingReadersWaitTwentySecondsAndStopAtOnce) {
  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride useClock(&clock);
  GetMsCount();  // the count starts before the clock moves
  COrvel2AudioReceiver audio;
  COrvel2MDReceiver motion;
  ASSERT_TRUE(audio.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 4096, CRecorder::Data, &m_rec));
  ASSERT_TRUE(motion.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, CRecorder::Motion, 7));
  ASSERT_TRUE(m_cam.WaitCount(kAcas, 1, 5000));
  ASSERT_TRUE(m_cam.WaitCount(kNotify, 1, 5000));
  ASSERT_TRUE(m_cam.Script(kAcas).WaitServing(5000));
  ASSERT_TRUE(m_cam.Script(kNotify).WaitServing(5000));
  // The camera drops both streams: no new connection before 20 s passed.
  m_cam.Script(kAcas).Drop();
  m_cam.Script(kNotify).Drop();
  ASSERT_TRUE(m_cam.Script(kAcas).WaitIdle(5000));
  ASSERT_TRUE(m_cam.Script(kNotify).WaitIdle(5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  clock.Advance(20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1u, m_cam.CountOf(kAcas));
  EXPECT_EQ(1u, m_cam.CountOf(kNotify));
  clock.Advance(1);
  EXPECT_TRUE(m_cam.WaitCount(kAcas, 2, 5000));
  EXPECT_TRUE(m_cam.WaitCount(kNotify, 2, 5000));
  const uint64_t start = NowMs();
  EXPECT_TRUE(audio.Disconnect());
  EXPECT_TRUE(motion.Disconnect());
  EXPECT_LT(NowMs() - start, 2000u);
}

TEST_F(Orvel2ReceiverTest, MotionReportsOfTheTwoWindowModes) {
  // Each piece is sent once the one before was read: after its reports, or
  // (when it reports nothing) after a pause.
  struct Piece {
    std::string text;
    size_t reportsAfter;
  };
  struct Case {
    const char* name;
    bool fourWindows;
    std::vector<Piece> pieces;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"four windows: window 2 on, then off", true, {{"md2=on\r\n", 1}, {"md2=off\r\n", 2}}, {"motion:1", "motion:0"}},
      {"four windows: on twice gives one report", true, {{"md1=on\r\n", 1}, {"md1=on\r\n", 1}}, {"motion:1"}},
      {"one window: every piece reports",
       false,
       {{"md1=on\r\n", 1}, {"md1=on\r\n", 2}, {"md1=on\r\n", 3}},
       {"motion:1", "motion:1", "motion:1"}},
      {"one window: off wins over on", false, {{"md1=on\r\nmd1=off\r\n", 1}}, {"motion:0"}},
      {"a split off line still ends motion", false, {{"md1=on\r\nmd1=o", 1}, {"ff\r\n", 2}}, {"motion:1", "motion:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COrvel2FakeCamera cam;
    m_rec.Clear();
    COrvel2MDReceiver rx;
    if (c.fourWindows) rx.RegisterVivoMDReceiver();
    ASSERT_TRUE(rx.Connect(0, "127.0.0.1", "", cam.Port(), 1, CRecorder::Motion, 3));
    ASSERT_TRUE(cam.WaitCount(kNotify, 1, 5000));
    size_t before = 0;
    for (const Piece& piece : c.pieces) {
      cam.Script(kNotify).Push(piece.text);
      if (piece.reportsAfter > before) {
        ASSERT_TRUE(WaitEvents(piece.reportsAfter));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      before = piece.reportsAfter;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(c.reports, Frames());
  }
}

TEST_F(Orvel2ReceiverTest, EventStreamReportsMotionInputsAndOutputs) {
  COrvel2IOHandler2 io;
  io.RegisterIOStatusCallBack(CRecorder::IO, &m_rec);
  io.SetMotionStatusCallBack(CRecorder::Motion, 5);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  io.SetBase64Auth("YWRtaW46c2VjcmV0");
  ASSERT_TRUE(io.Create(2, 2));
  EXPECT_FALSE(io.Create(2, 2));
  ASSERT_TRUE(m_cam.WaitCount(kNotify, 1, 5000));
  m_cam.Script(kNotify).Push("input1=on\r\noutput2=on\r\nmdetecting=on\r\n");
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ((std::vector<std::string>{"motion:1", "dio:1/2"}), Frames());
  m_rec.Clear();
  m_cam.Script(kNotify).Push("md1=off\r\n");
  ASSERT_TRUE(WaitEvents(2));
  EXPECT_EQ((std::vector<std::string>{"motion:0", "dio:0/0"}), Frames());
  EXPECT_EQ("Basic YWRtaW46c2VjcmV0", m_cam.LogOf(kNotify).at(0).Header("Authorization"));
  EXPECT_TRUE(io.Release());
}

TEST_F(Orvel2ReceiverTest, IoPagePollerWordsAndIntervals) {
  EXPECT_EQ(1u, COrvel2IOHandler::PinWord("in1=on\r\nin2=off\r\nout1=on\r\n", "in", 2));
  EXPECT_EQ(1u, COrvel2IOHandler::PinWord("in1=on\r\nin2=off\r\nout1=on\r\n", "out", 1));
  const size_t before = AssertLines();
  EXPECT_EQ(1u, COrvel2IOHandler::PinWord("in1=on\r\n", "in", 2));
  EXPECT_EQ(before + 1, AssertLines());
  EXPECT_EQ(0u, COrvel2IOHandler::PinWord("in1=onwardsXX\r\n", "in", 1));

  CQvManualClock clock(QvClock().MonotonicMs());
  CQvClockOverride useClock(&clock);
  GetMsCount();  // the count starts before the clock moves
  clock.Advance(100000);
  m_cam.Page("/config/io.cgi", "in1=on\r\nin2=off\r\nout1=on\r\n");
  COrvel2IOHandler io;
  io.RegisterIOStatusCallBack(CRecorder::IO, &m_rec);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  ASSERT_TRUE(io.Create(2, 1));
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ("dio:1/1", Frames().at(0));
  // A failing poll slows the poller to 30 s; a good one restores 2 s.
  m_cam.Fail("/config/io.cgi");
  clock.Advance(2001);
  ASSERT_TRUE(m_cam.WaitCount("/config/io.cgi", 2, 5000));
  // The failure stays until the slow turn is due: the fake may still be
  // answering the failed poll.
  clock.Advance(2001);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(2u, m_cam.CountOf("/config/io.cgi"));
  m_cam.Erase("fail:/config/io.cgi");
  clock.Advance(28000);
  ASSERT_TRUE(m_cam.WaitCount("/config/io.cgi", 3, 5000));
  clock.Advance(2001);
  ASSERT_TRUE(m_cam.WaitCount("/config/io.cgi", 4, 5000));
  EXPECT_TRUE(io.Release());
}

}  // namespace
}  // namespace orvel2test
