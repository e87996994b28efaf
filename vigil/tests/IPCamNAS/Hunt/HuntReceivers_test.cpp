// The Hunt stream receivers against scripted streams of the fake camera:
// the request bytes, what each frame type gives, motion on a moved clock,
// input events, bad and oversized frames, the audio framing, the output
// poller's keys and intervals, and the sub-stream receiver's pacing.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/Hunt/HuntAudioReceiver.h"
#include "IPCamNAS/Hunt/HuntIOHandler.h"
#include "IPCamNAS/Hunt/HuntSubStreamReceiver.h"
#include "IPCamNAS/Hunt/HuntTestUtil.h"
#include "IPCamNAS/Hunt/HuntVideoReceiver.h"
#include "support/camkit/CallbackRecorder.h"
#include "base/QvClock.h"
#include "base/utils_text.h"

namespace hunttest {
namespace {

using CRecorder = camkittest::CCallbackRecorder;

// Runs the real receivers and the output poller against the fake camera and compares the text
// events their callbacks leave in a recorder. A test connects a receiver, pushes frames into a
// stream script, waits for the expected events and disconnects. The work happens on other threads,
// so results are awaited with time limits, and silence is checked after a short real sleep. In the
// tests on HuntReceiverTest a manual clock replaces the running one, so motion and poll intervals
// pass only when a test or a callback advances it.
const std::string kAuth = Base64("admin:secret");

class HuntReceiverTest : public HuntTest {
 protected:
  HuntReceiverTest() : m_clock(QvClock().MonotonicMs()), m_clockOverride(&m_clock) {
    GetMsCount();
    CRecorder::s_current = &m_rec;
  }
  // Cleared in the destructor body, which runs before m_rec is destroyed, so the static pointer
  // does not outlive the recorder.
  ~HuntReceiverTest() override { CRecorder::s_current = nullptr; }

  // The channel counts from 1 here and from 0 in the request. The default buffer of 1024 bytes is
  // small on purpose of the larger frames, which must make it grow.
  BOOL Start(CHuntVideoReceiver& r, long channel = 1, long buffer = 1024) {
    return r.Connect(0, "127.0.0.1", kAuth.c_str(), m_cam.video.Port(), channel, buffer, FALSE, 7, CRecorder::Motion,
                     CRecorder::IO, CRecorder::Data, &m_rec);
  }
  // Pushes the frames, then an end mark of the receiver's video type, and
  // waits until the end mark arrived; the events before it.
  std::vector<std::string> Play(const std::string& frames, int videoType) {
    // The end mark must have a type this receiver delivers, or the wait runs out. Frames are
    // handled in stream order, so once "frame:END" is there the results of the earlier frames are
    // too, and the mark is the last event.
    m_cam.videoScript.Push(frames + DataFrame(videoType, "END"));
    EXPECT_TRUE(WaitUntil([this] { return m_rec.Has("frame:END"); }, 20000));
    std::vector<std::string> events = m_rec.Events();
    if (!events.empty()) events.pop_back();
    return events;
  }

  // Declared ahead of the override, which is built with its address and, by the reverse order of
  // destruction, goes away first.
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  CRecorder m_rec;
};

TEST_F(HuntReceiverTest, FrameTypesGoToTheirReceiver) {
  const std::string jpeg = AsString(MakeJpeg(32, 24, 1));
  // One stream serves both receivers. "HUNT" frames reach both, even the empty one; type 4 reaches
  // only the MJPEG receiver, and types 1 to 3 only the H.264 one. Types 0 and 9 give no event, but
  // their payloads must be consumed for the next header to be found.
  const std::string frames = VideoFrame("") + DataFrame(0, std::string(21, 's')) + DataFrame(4, jpeg) +
                             DataFrame(1, "I-one") + DataFrame(2, "P-two") + DataFrame(3, "B-three") +
                             DataFrame(9, "other") + VideoFrame("hunt-video");
  struct Case {
    const char* name;
    bool jpeg;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"mjpeg", true, {"frame:", "frame:" + jpeg, "frame:hunt-video"}},
      {"h264", false, {"frame:", "frame:I-one", "frame:P-two", "frame:B-three", "frame:hunt-video"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHuntMjpgReceiver mjpg;
    CHuntH264Receiver h264;
    // The cast gives both branches of the conditional one common base type.
    CHuntVideoReceiver& r = c.jpeg ? static_cast<CHuntVideoReceiver&>(mjpg) : h264;
    // Emptied so that the count of one below covers this case's connection alone.
    m_cam.video.ClearLog();
    ASSERT_TRUE(Start(r, 3));
    EXPECT_FALSE(Start(r)) << "already running";
    EXPECT_EQ(c.expected, Play(frames, c.jpeg ? 4 : 1));
    ASSERT_EQ(1u, m_cam.video.CountOf("/GetStream.cgi"));
    // Channel 3 is asked for as Video=2. The raw text is compared, so header order and line ends
    // count as well.
    EXPECT_EQ("GET /GetStream.cgi?Video=2 HTTP/1.1\r\nAuthorization: Basic " + kAuth + "\r\n\r\n",
              m_cam.video.LogOf("/GetStream.cgi")[0].raw);
    EXPECT_TRUE(r.Disconnect());
    // A second Disconnect on a stopped receiver also returns TRUE.
    EXPECT_TRUE(r.Disconnect());
    // The next case's connection must not meet this one's stream.
    m_cam.videoScript.Drop();
    ASSERT_TRUE(m_cam.videoScript.WaitIdle(5000));
    m_rec.Clear();
  }
}

TEST_F(HuntReceiverTest, InputEventsGiveTheReportingInputsBit) {
  CHuntH264Receiver r;
  ASSERT_TRUE(Start(r));
  // The event is 1 shifted by the input number while the state is not zero: input 2 gives 4, input
  // 1 with state 3 gives 2, input 0 gives 1. State 0 gives 0, and so does input 32, which has no
  // bit in a 32-bit word. The last payload is 5006 bytes, beyond the 1024-byte buffer, and only
  // its first 6 bytes matter.
  const std::string frames = DataFrame(7, EventPayload(2, 1)) + DataFrame(7, EventPayload(2, 0)) +
                             DataFrame(7, EventPayload(32, 1)) + DataFrame(7, EventPayload(1, 3)) +
                             DataFrame(7, "abc") +  // too short for an event header: nothing
                             DataFrame(7, EventPayload(0, 1) + std::string(5000, 'x'));
  EXPECT_EQ((std::vector<std::string>{"io:4", "io:0", "io:0", "io:2", "io:1"}), Play(frames, 1));
  r.Disconnect();
}

TEST_F(HuntReceiverTest, OversizedFramesAreSkippedAndTheStreamGoesOn) {
  // Megabytes through a loaded machine: the receive bound of the cameras.
  CamTimings timings = ShortTimings();
  timings.recvMs = 5000;
  CCamTimingOverride longer(timings);
  // Queued before the receiver starts.
  const std::string largest(kHuntMaxFrame, 'L');
  // One byte over the limit, so the frame is dropped, but its payload still has to be read off the
  // stream. Otherwise the next header would be looked for among the 'X' bytes.
  m_cam.videoScript.Push(VideoFrame(std::string(kHuntMaxFrame + 1, 'X')));
  m_cam.videoScript.Push(DataFrame(9, std::string(300000, 'Y')));
  m_cam.videoScript.Push(VideoFrame(largest));
  CHuntMjpgReceiver r;
  ASSERT_TRUE(Start(r, 1, 1024));
  // The frames are already queued, so only the end mark is pushed here. A single event is left:
  // neither the oversized frame nor the type 9 frame was delivered.
  const std::vector<std::string> events = Play("", 4);
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("frame:" + largest, events[0]) << "the buffer doubled up to the largest frame";
  r.Disconnect();
}

TEST_F(HuntReceiverTest, MotionOnAtTheFirstMarkOffOverHalfASecondAfterTheLast) {
  CHuntMjpgReceiver r;
  // The clock moves inside the frame callbacks, before the receiver begins
  // its next frame: marks every 200 ms, then frames 500 and 501 ms after.
  std::vector<int> advances = {200, 200, 500, 1, 0};
  // The data callback is a lambda without captures, as a plain function pointer requires, so its
  // state travels through the user pointer.
  struct Ctx {
    CRecorder* rec;
    CQvManualClock* clock;
    std::vector<int>* advances;
  } ctx{&m_rec, &m_clock, &advances};
  ASSERT_TRUE(r.Connect(
      0, "127.0.0.1", kAuth.c_str(), m_cam.video.Port(), 1, 1024, FALSE, 7, CRecorder::Motion, CRecorder::IO,
      [](BYTE*, int, BOOL, DWORD, LPVOID p) {
        Ctx* c = static_cast<Ctx*>(p);
        c->rec->Add("frame");
        if (!c->advances->empty()) {
          c->clock->Advance(c->advances->front());
          c->advances->erase(c->advances->begin());
        }
      },
      &ctx));
  const std::string mark = DataFrame(6, "m");
  const std::string jpeg = DataFrame(4, "j");
  // Marks arrive at 0, 200 and 400 ms. The third picture moves the clock to 900, exactly 500 after
  // the last mark, so the fourth comes without a motion event. It adds 1 ms, and at 901 the fifth
  // is preceded by "motion:0". The marks at 200 and 400 report nothing, because motion is already
  // on.
  m_cam.videoScript.Push(mark + jpeg + mark + jpeg + mark + jpeg + jpeg + jpeg);
  ASSERT_TRUE(WaitUntil([this] { return m_rec.Count() >= 7; }));
  EXPECT_EQ((std::vector<std::string>{"motion:1", "frame", "frame", "frame", "frame", "motion:0", "frame"}),
            m_rec.Events());
  r.Disconnect();
}

TEST_F(HuntReceiverTest, UnauthorisedReplyOrUnknownMagicEndsWithoutCallbacks) {
  CFakeCamera refusing;
  refusing.Answer("/GetStream.cgi", HttpAnswer(401, "Unauthorized", "login first"));
  CHuntMjpgReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", kAuth.c_str(), refusing.Port(), 1, 1024, FALSE, 7, CRecorder::Motion,
                        CRecorder::IO, CRecorder::Data, &m_rec));
  ASSERT_TRUE(refusing.WaitCount("/GetStream.cgi", 1, 5000));
  // Starts after the request has arrived and gives a wrong callback time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(r.Disconnect());
  EXPECT_EQ(0u, m_rec.Count());

  CHuntMjpgReceiver r2;
  ASSERT_TRUE(Start(r2));
  // The receiver does not search for the next good header: after 20 bytes of unknown magic, even
  // the valid picture behind them is not delivered.
  m_cam.videoScript.Push(std::string(20, 'Q') + DataFrame(4, "after"));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(0u, m_rec.Count());
  r2.Disconnect();

  // Unterminated host or credentials, no buffer: refused before any thread.
  const std::string host(128, 'h');
  CHuntMjpgReceiver r3;
  // 128 characters fill the address field and leave no room for the terminator.
  EXPECT_FALSE(r3.Connect(0, host.c_str(), "", 80, 1, 1024, FALSE, 7, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(r3.Connect(0, "127.0.0.1", "", 80, 1, 0, FALSE, 7, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(r3.ThreadExists());
}

TEST_F(HuntReceiverTest, AudioFramesOfBothFramings) {
  CHuntAudioReceiver audio;
  ASSERT_TRUE(audio.Connect(0, "127.0.0.1", kAuth.c_str(), m_cam.web.Port(), 3, 1024, FALSE, CRecorder::Data, &m_rec));
  // On the audio stream a type 6 data frame carries sound, while on the video stream the same type
  // marks motion. Type 0 is skipped, and the 5000-byte frame arrives whole despite the 1024-byte
  // buffer.
  m_cam.audioScript.Push(AudioFrame("pcm-1") + DataFrame(0, std::string(21, 's')) + DataFrame(6, "pcm-2") +
                         AudioFrame(std::string(5000, 'A')) + AudioFrame("END"));
  ASSERT_TRUE(WaitUntil([this] { return m_rec.Has("audio:END"); }));
  EXPECT_EQ((std::vector<std::string>{"audio:pcm-1", "audio:pcm-2", "audio:" + std::string(5000, 'A'), "audio:END"}),
            m_rec.Events());
  // The request says Audio=0 although channel 3 was given, so the channel does not enter it.
  EXPECT_EQ("GET /GetStream.cgi?Audio=0 HTTP/1.1\r\nAuthorization: Basic " + kAuth + "\r\n\r\n",
            m_cam.web.LogOf("/GetStream.cgi")[0].raw);
  audio.Disconnect();
}

TEST_F(HuntReceiverTest, MotionOnlyReaderReportsEveryDataFrame) {
  CHuntMDReceiver md;
  ASSERT_TRUE(md.Connect(0, "127.0.0.1", kAuth.c_str(), m_cam.video.Port(), 1, COMPRESS_MJPEG, CRecorder::Motion, 7));
  // Type 6 reports 1 and another data type reports 0 at once, without the half-second hold of the
  // video receiver: the clock does not move here. The "HUNT" frame reports nothing.
  m_cam.videoScript.Push(VideoFrame("v") + DataFrame(6, "m") + DataFrame(4, "j") + DataFrame(6, "m"));
  ASSERT_TRUE(WaitUntil([this] { return m_rec.Count() >= 3; }));
  EXPECT_EQ((std::vector<std::string>{"motion:1", "motion:0", "motion:1"}), m_rec.Events());
  md.Disconnect();
}

TEST(HuntIOWord, GpioKeysAndDigits) {
  struct Case {
    const char* page;
    int outputs;
    DWORD word;
  };
  // Output n sets bit n - 1, so outputs 1 and 2 together give 1 + 2 = 3. An output may be written
  // as "Output2" or as "COM2OUT".
  const Case cases[] = {
      {"Output1=1\r\nCOM2OUT=1\r\n", 2, 3},
      {"Output1 \r\n=1\r\nOutput2=0\r\n", 2, 1},  // blanks before '=' are skipped
      {"Output1= 1\r\n", 1, 0},                   // a blank after '=' is no value
      {"Output1=12\r\n", 1, 1},                   // only the first digit counts
      {"Output1=1\r\nOutput2=1\r\n", 1, 1},       // outputs past the count are not read
      {"nothing", 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.word, CHuntIOHandler::OutputWord(c.page, c.outputs)) << c.page;
}

TEST_F(HuntReceiverTest, OutputPollerBacksOffWhileTheCameraFails) {
  m_cam.Set("gpio", "Output1=1\r\nCOM2OUT=1\r\n");
  CHuntIOHandler io;
  io.RegisterIOStatusCallBack(CRecorder::IO, &m_rec);
  const std::string longAddress(40, 'a');
  io.SetAddress(longAddress.c_str());  // 40 characters fit the 128-byte field
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.web.Port()));
  io.SetBase64Auth(kAuth.c_str());
  EXPECT_FALSE(io.Create(0, 2)) << "no inputs, no poller";
  // More than a poll interval passes, so a poller wrongly started by the refused Create would show
  // itself.
  m_clock.Advance(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0u, m_cam.web.CountOf("/GetGPIO.cgi"));

  ASSERT_TRUE(io.Create(2, 2));
  auto polls = [this] { return m_cam.web.CountOf("/GetGPIO.cgi"); };
  // The interval runs on the manual clock, but the poller's thread needs real time to act on it,
  // hence the sleep before counting.
  auto quiet = [&](size_t n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    return polls() == n;
  };
  // The first poll is due at once: the clock is already past one interval.
  ASSERT_TRUE(m_cam.web.WaitCount("/GetGPIO.cgi", 1, 5000));
  ASSERT_TRUE(WaitUntil([this] { return m_rec.Has("do:3"); }));
  EXPECT_EQ("Basic " + kAuth, m_cam.web.LogOf("/GetGPIO.cgi")[0].Header("Authorization"));
  // One millisecond short of the 2 s interval. The 2 ms added after the fault is set bring the sum
  // to 2001, so the second poll is the one that fails.
  m_clock.Advance(1999);
  EXPECT_TRUE(quiet(1));

  FakeFault refuse;
  refuse.statusLine = "HTTP/1.0 500 Broken";
  m_cam.web.SetFault("/GetGPIO.cgi", refuse);
  m_clock.Advance(2);
  ASSERT_TRUE(m_cam.web.WaitCount("/GetGPIO.cgi", 2, 5000));
  m_clock.Advance(29999);
  EXPECT_TRUE(quiet(2)) << "30 s after a failed poll";
  // Lifted before the clock passes 30 s, so the third poll succeeds and the interval can fall
  // back.
  m_cam.web.ClearFault("/GetGPIO.cgi");
  m_clock.Advance(2);
  ASSERT_TRUE(m_cam.web.WaitCount("/GetGPIO.cgi", 3, 5000));
  m_clock.Advance(2001);
  ASSERT_TRUE(m_cam.web.WaitCount("/GetGPIO.cgi", 4, 5000)) << "back to 2 s after a good poll";
  EXPECT_TRUE(WaitUntil([this] { return m_rec.Count() >= 3; }));
  EXPECT_TRUE(io.Release());
  // Four polls and three reports: the first, third and fourth succeeded. The outputs did not
  // change between them, so a good poll reports even an unchanged word.
  EXPECT_EQ(3u, m_rec.Count()) << "a failed poll reports nothing";
}

// A page trickled inside the receive wait is let go within twice the wait,
// and half a page reports nothing, though its first lines read well.
TEST_F(HuntReceiverTest, OutputPollerDropsATricklingCamera) {
  // The pause handed to the trickle is three tenths of the receive wait, so no single receive runs
  // out of time. Only a limit on the whole answer can end the poll.
  const DWORD wait = CamTiming().recvMs;
  camkittest::CTrickleAnswer trickle("HTTP/1.0 200 OK\r\n\r\nOutput1=1\r\nCOM2OUT=1\r\n", std::string(40, ' '),
                                     static_cast<int>(wait * 3 / 10));
  m_cam.web.Stream("/GetGPIO.cgi", trickle.Fn());
  CHuntIOHandler io;
  io.RegisterIOStatusCallBack(CRecorder::IO, &m_rec);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.web.Port()));
  m_clock.Advance(5000);
  ASSERT_TRUE(io.Create(2, 2));
  ASSERT_TRUE(trickle.WaitDropped(1, static_cast<int>(2 * wait) + 2000));
  EXPECT_LT(trickle.HeldMs(), 2 * wait + 700);
  EXPECT_TRUE(io.Release());
  EXPECT_FALSE(m_rec.Has("do:3"));
}

TEST(HuntSubStreamPacing, ByteBudgetsOfTheTwoSubStreams) {
  struct Case {
    int bytes;
    DWORD cif, qcif;
  };
  // The interval is the picture's size divided by the budget in bytes per second: 3750 / 37500 is
  // 100 ms and 3750 / 12500 is 300 ms. 500000 bytes would need about 13.3 s and 40 s, and both are
  // cut to 10 s.
  for (const Case& c : {Case{3750, 100, 300}, Case{500000, 10000, 10000}}) {
    CCamRatePacer cif(37500.0), qcif(12500.0);
    cif.Start(0);
    qcif.Start(0);
    cif.Delivered(1000, c.bytes);
    qcif.Delivered(1000, c.bytes);
    EXPECT_EQ(c.cif, cif.Interval()) << c.bytes;
    EXPECT_EQ(c.qcif, qcif.Interval()) << c.bytes;
  }
}

// This fixture does not set the recorder's static pointer, so the callbacks reach the recorder
// through the last argument of Connect.
class HuntSubStreamTest : public HuntTest {
 protected:
  CRecorder m_rec;
};

TEST_F(HuntSubStreamTest, PicturesFeedBothSubStreamsAndTextPagesNothing) {
  CHuntSubStreamReceiver sub;
  ASSERT_TRUE(sub.Connect(0, "127.0.0.1", kAuth.c_str(), m_cam.web.Port(), 2, FALSE, 1310720, CRecorder::Cif,
                          CRecorder::Qcif, &m_rec));
  const std::string jpeg = AsString(MakeJpeg(64, 48, 3));
  ASSERT_TRUE(WaitUntil([this] { return m_rec.Count() >= 2; }, 10000));
  const std::vector<std::string> first = m_rec.Events();
  // The recorder notes sizes, not bytes. The first picture goes to the CIF callback and then, with
  // the same size, to the QCIF one.
  EXPECT_EQ("cif:" + std::to_string(jpeg.size()), first[0]);
  EXPECT_EQ("qcif:" + std::to_string(jpeg.size()), first[1]);
  EXPECT_EQ("GET /GetImage.cgi?CH=1 HTTP/1.1\r\nAuthorization: Basic " + kAuth + "\r\n\r\n",
            m_cam.web.LogOf("/GetImage.cgi")[0].raw);
  sub.Disconnect();

  // A text page, or a picture that fills the buffer, delivers nothing.
  for (const std::string& body : {std::string("<html>busy</html>"), jpeg}) {
    m_cam.web.Answer("/GetImage.cgi", HttpAnswer(200, "OK", body));
    CRecorder rec;
    CHuntSubStreamReceiver small;
    // The buffer is exactly as long as the picture. The text page is shorter, so it is dropped for
    // its content and not for its size.
    ASSERT_TRUE(small.Connect(0, "127.0.0.1", kAuth.c_str(), m_cam.web.Port(), 2, FALSE, static_cast<long>(jpeg.size()),
                              CRecorder::Cif, CRecorder::Qcif, &rec));
    // Two further requests are awaited because the second is sent only after an answer was dealt
    // with, so the zero count below is not just an early look.
    const size_t before = m_cam.web.CountOf("/GetImage.cgi");
    ASSERT_TRUE(m_cam.web.WaitCount("/GetImage.cgi", before + 2, 10000)) << "retried";
    small.Disconnect();
    EXPECT_EQ(0u, rec.Count());
  }
}

}  // namespace
}  // namespace hunttest
