// The Panasonic receivers and workers against the fake camera: MJPEG
// pictures cut at the camera's separator, counted G.726 parts, H.264
// assembled from RTP sent to the announced port with its keep-alive and
// stop, the motion and I/O poller, and the 30-second support timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/CamKit/CamSupportThread.h"
#include "IPCamNAS/Panasonic/PanasonicFake.h"
#include "IPCamNAS/Panasonic/PanasonicH264Receiver.h"
#include "IPCamNAS/Panasonic/PanasonicHttpReceivers.h"
#include "IPCamNAS/Panasonic/PanasonicIOMDHandler.h"
#include "IPCamNAS/Panasonic/PanasonicTestUtil.h"
#include "base/Globals.h"
#include "core/IPCamStatus.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace panasonictest {
namespace {

using camkittest::AsString;
using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// Runs the receivers, the poller and the support timer against a fake camera on the local machine,
// and compares what they deliver and what they ask. A test prepares the camera's stream or pages,
// connects or creates the worker, waits for events in m_rec, then reads the camera's log. Where
// behaviour depends on time, a manual clock is moved by hand and a short real sleep shows that
// nothing happened too early. m_timing is declared first, so the short timings hold before the
// camera is built and until it is gone.
class PanasonicReceiversTest : public ::testing::Test {
 protected:
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CPanasonicFakeCamera m_cam;
  CCallbackRecorder m_rec;
};

TEST_F(PanasonicReceiversTest, MjpegPicturesAreCutAtTheSeparator) {
  const std::string a = AsString(camkittest::MakeJpeg(32, 24, 1));
  const std::string b = AsString(camkittest::MakeJpeg(32, 24, 2));
  m_cam.PushPictures({a, b}, 10, false);
  CPanasonicMjpgReceiver receiver;
  // The last argument decides whether the rate is sent: TRUE with 4 gives "&Framerate=4", while
  // the FALSE calls below drop their 30 from the query.
  receiver.SetParameters("320x240", "Motion", 4, TRUE);
  ASSERT_TRUE(receiver.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 0x100000, CCallbackRecorder::Data, &m_rec));
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 2; }));
  // The events must equal the pictures byte for byte, so neither a separator nor a part head may
  // be left on them.
  EXPECT_EQ((std::vector<std::string>{"frame:" + a, "frame:" + b}), m_rec.Events());
  const camkittest::FakeRequest request = m_cam.LogOf("/nphMotionJpeg").at(0);
  EXPECT_EQ("/nphMotionJpeg?Resolution=320x240&Quality=Motion&Framerate=4", request.target);
  EXPECT_EQ("HTTP/1.0", request.version);
  EXPECT_FALSE(request.HasHeader("Authorization"));
  // A running receiver refuses a second Connect. The Disconnect that follows is what allows the
  // same object to connect again with new parameters.
  EXPECT_FALSE(receiver.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 0x100000, nullptr, nullptr));  // running
  EXPECT_TRUE(receiver.Disconnect());

  // Without a frame rate the quality ends the query; credentials go along.
  receiver.SetParameters("640x480", "Standard", 30, FALSE);
  ASSERT_TRUE(receiver.Connect(0, "127.0.0.1", "dXNlcjpwdw==", m_cam.Port(), 1, 0x100000, nullptr, nullptr));
  // This connection has no callback to wait for, so the camera's log is watched. It is the second
  // request of the test, hence the count of 2 and the index 1 below.
  ASSERT_TRUE(m_cam.WaitCount("/nphMotionJpeg", 2, 5000));
  EXPECT_EQ("/nphMotionJpeg?Resolution=640x480&Quality=Standard", m_cam.LogOf("/nphMotionJpeg").at(1).target);
  EXPECT_EQ("Basic dXNlcjpwdw==", m_cam.LogOf("/nphMotionJpeg").at(1).Header("Authorization"));
  receiver.Disconnect();
}

TEST_F(PanasonicReceiversTest, MjpegBufferDoublesForALargePicture) {
  // The filler holds no line feed, so the separator cannot turn up inside the picture.
  const std::string big(3000000, '\x55');
  const std::string small = "small-picture";
  m_cam.PushPictures({big, small}, 10, false);
  CPanasonicMjpgReceiver receiver;
  receiver.SetParameters("640x480", "Clarity", 30, FALSE);
  ASSERT_TRUE(receiver.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 491520, CCallbackRecorder::Cif, &m_rec));
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 2; }, 10000));
  EXPECT_EQ((std::vector<std::string>{"cif:3000000", "cif:13"}), m_rec.Events());
  // 491520 doubles to 983040, 1966080 and 3932160, the first size that holds 3000000 bytes. The
  // 13-byte picture came afterwards, so the buffer does not shrink again.
  EXPECT_EQ(3932160, receiver.BufferSize());
  receiver.Disconnect();
}

TEST_F(PanasonicReceiversTest, MjpegCameraWithCrLfHeadIdles) {
  // This head ends in "\r\n\r\n", which nowhere contains the two bare line feeds that the usual
  // head of the fake ends with. The receiver must neither deliver the 3000 bytes nor give up the
  // connection.
  m_cam.Stream("/nphMotionJpeg", [](const camkittest::FakeRequest&, camkittest::CFakeConn& conn) {
    conn.Send("HTTP/1.0 200 OK\r\nContent-type: multipart/x-mixed-replace\r\n\r\n" + std::string(3000, 'x'));
    conn.Pause(60000);
  });
  CPanasonicMjpgReceiver receiver;
  ASSERT_TRUE(receiver.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 0x100000, CCallbackRecorder::Data, &m_rec));
  ASSERT_TRUE(m_cam.WaitCount("/nphMotionJpeg", 1, 5000));
  // There is no event to wait for, so the receiver gets some real time in which a wrong delivery
  // or a reconnect would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(0u, m_rec.Count());
  EXPECT_EQ(1u, m_cam.CountOf("/nphMotionJpeg"));  // no reconnect of its own
  receiver.Disconnect();
}

TEST_F(PanasonicReceiversTest, AudioPartsGrowTheBufferAndAMissingLengthEnds) {
  const std::string part(1000, '\x11');
  // Each part has its purpose: "ab" fits the buffer, 1000 bytes do not, the empty part must give
  // no event, and the one without a length ends the reading. "late" is sent after that and must
  // never be reported.
  m_cam.PushAudio(
      {CPanasonicFakeCamera::AudioPart("ab"), CPanasonicFakeCamera::AudioPart(part),
       CPanasonicFakeCamera::AudioPart("", "0"), "\r\n--myboundary\r\nContent-type: audio/g726-mixed\r\n\r\nxx",
       CPanasonicFakeCamera::AudioPart("late")},
      5, false);
  CPanasonicAudioReceiver receiver;
  ASSERT_TRUE(receiver.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 640, CCallbackRecorder::Data, &m_rec));
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 2; }));
  // The remaining parts follow 5 ms apart, so a wrongly delivered "late" would have arrived by
  // now.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ((std::vector<std::string>{"audio:ab", "audio:" + part}), m_rec.Events());
  // The 640 bytes given to Connect are doubled once, which is enough for the 1000-byte part.
  EXPECT_EQ(1280, receiver.BufferSize());
  EXPECT_EQ("/nphAudio?Mode=Mixed", m_cam.LogOf("/nphAudio").at(0).target);
  receiver.Disconnect();
}

TEST(PanasonicRtpTest, AssemblesUnitsFromDatagrams) {
  std::vector<BYTE> buffer(4096);
  CamH264Frame frame;
  // The datagram is taken by value because the function wants writable bytes. buffer and frame are
  // shared between calls, so fragments passed one after another build up one picture.
  auto take = [&](std::string d) {
    return CamRtpTakeH264Datagram(reinterpret_cast<BYTE*>(&d[0]), static_cast<int>(d.size()), buffer.data(),
                                  static_cast<int>(buffer.size()), frame);
  };
  const std::string idr = Nal(camkittest::H264Idr(30));
  // An IDR in FU-A fragments: one start code, the rebuilt header, the bodies.
  const std::vector<std::string> fragments = FuAIdr(1, idr);
  // The fragments must be passed in order. The first two leave the picture open, and the third
  // completes it.
  EXPECT_EQ(CAM_RTP_PART, take(fragments[0]));
  EXPECT_EQ(CAM_RTP_PART, take(fragments[1]));
  EXPECT_EQ(CAM_RTP_PICTURE, take(fragments[2]));
  EXPECT_EQ(std::string("\0\0\0\1", 4) + idr, std::string(reinterpret_cast<char*>(buffer.data()), frame.length));
  // Counted once for the unit, not once for each of its three fragments.
  EXPECT_EQ(1, frame.idrCount);

  // A set flag in Rtp does not complete a picture without payload: "header only", "extension past
  // the end" and "FU-A of one byte" all have it set, and still give CAM_RTP_PART with nothing
  // appended.
  struct Case {
    const char* what;
    std::string datagram;
    CamRtpResult result;
    std::string appended;
  } const cases[] = {
      {"one-word extension: payload at byte 20",
       [] {
         // The literal is split because "\x01abcd" would be read as one long hex escape. The
         // explicit length of 8 keeps the zero byte. The payload starts after 12 bytes of RTP
         // header, 4 of extension head and one 4-byte word: 20.
         std::string d = Rtp(9, true,
                             std::string("\xBE\xDE\x00\x01"
                                         "abcd",
                                         8) +
                                 "\x41"
                                 "P");
         // Sets the RTP extension bit, without which the extension bytes would count as payload.
         d[0] = static_cast<char>(d[0] | 0x10);
         return d;
       }(),
       CAM_RTP_PICTURE, std::string("\0\0\0\1\x41P", 6)},
      {"short datagram", std::string("\x80\x60\x00", 3), CAM_RTP_PART, ""},
      {"header only", Rtp(3, true, ""), CAM_RTP_PART, ""},
      {"extension past the end",
       [] {
         // The extension announces nine words, 36 bytes, but two bytes follow, so the payload
         // would begin beyond the datagram.
         std::string d = Rtp(4, true,
                             std::string("\xBE\xDE\x00\x09"
                                         "ab",
                                         6));
         d[0] = static_cast<char>(d[0] | 0x10);
         return d;
       }(),
       CAM_RTP_PART, ""},
      {"FU-A of one byte", Rtp(5, true, "\x7C"), CAM_RTP_PART, ""},
      {"FU-A middle: no start code", Rtp(6, false, "\x7C\x05xyz"), CAM_RTP_PART, "xyz"},
      {"parameter set", Rtp(7, false, Nal(camkittest::H264Sps())), CAM_RTP_PART,
       std::string("\0\0\0\1", 4) + Nal(camkittest::H264Sps())},
      {"unit without NRI: no start code", Rtp(8, false, "\x01q"), CAM_RTP_PART, "\x01q"},
  };
  for (const Case& c : cases) {
    // A fresh frame puts the length back to 0, so what is compared below comes from this one
    // datagram.
    frame = CamH264Frame{};
    EXPECT_EQ(c.result, take(c.datagram)) << c.what;
    EXPECT_EQ(c.appended, std::string(reinterpret_cast<char*>(buffer.data()), frame.length)) << c.what;
  }
  // A picture that would not fit ends the stream.
  frame = CamH264Frame{};
  // Leaves 8 bytes free. The unit of 6 bytes and its 4-byte start code need 10.
  frame.length = 4096 - 8;
  EXPECT_EQ(CAM_RTP_OVERFLOW, take(Rtp(9, true,
                                       "\x41"
                                       "12345")));
}

TEST_F(PanasonicReceiversTest, H264FromTheAnnouncedPortFromTheSecondIdr) {
  // Set before the receivers exist, so that their start is stamped at 10000 and the keep-alive
  // times below can be worked out.
  CQvManualClock clock(MonotonicForMsCount(10000));
  CQvClockOverride useClock(&clock);
  const std::string idr = Nal(camkittest::H264Idr(40));
  const std::string p = Nal(camkittest::H264Slice());
  // Two pictures are sent that must not be reported: the first IDR with its parameter sets (1 to
  // 5) and the slice after it (6). Delivery begins with the second IDR, number 7, and goes on with
  // the slice 8, which gives the two events expected below.
  std::vector<std::string> datagrams = {Rtp(1, false, Nal(camkittest::H264Sps())),
                                        Rtp(2, false, Nal(camkittest::H264Pps()))};
  for (const std::string& d : FuAIdr(3, idr)) datagrams.push_back(d);
  datagrams.push_back(Rtp(6, true, p));
  datagrams.push_back(Rtp(7, true, idr));
  datagrams.push_back(Rtp(8, true, p));
  m_cam.SendRtpToAnnouncedPort("/cgi-bin/h264", "my_port", datagrams, 5);

  CPanasonicH264Receiver first;
  first.SetModelIsVideoServer(true);
  // With these settings and channel 3 in Connect, the start carries "&ch=3&stream=2", while the
  // keep-alive and the stop name the stream as "h264_2".
  first.SetStreamNo(2);
  ASSERT_TRUE(
      first.Connect(0, "127.0.0.1", "", m_cam.Port(), 3, 0x100000, 77, CCallbackRecorder::Data, &m_rec, nullptr, 0));
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 2; }));
  const std::string sc("\0\0\0\1", 4);
  EXPECT_EQ((std::vector<std::string>{"frame:" + sc + idr, "frame:" + sc + p}), m_rec.Events());
  const camkittest::FakeRequest start = m_cam.LogOf("/cgi-bin/h264").at(0);
  EXPECT_EQ(
      "/cgi-bin/h264?connect=start&protocol=rtp&UID=77&my_port=" + std::to_string(first.MyPort()) + "&ch=3&stream=2",
      start.target);
  EXPECT_EQ("HTTP/1.1", start.version);
  EXPECT_EQ("127.0.0.1:" + std::to_string(m_cam.Port()), start.Header("Host"));
  EXPECT_GE(first.MyPort(), 10000);

  // The next receiver takes the next port; one bound elsewhere is passed over.
  int next = 0;
  {
    CQvAutoLock lock(&g_PanasonicH264ClientPortCritSec);
    next = g_PanasonicH264ClientPort;
  }
  // Test programs running beside this one draw from the same port range, so
  // the port may already be held elsewhere, and the one after it too: either
  // way it is taken, and the receiver must go past it.
  camkittest::CFakeUdp taken("127.0.0.1", next);
  CPanasonicH264Receiver second;
  ASSERT_TRUE(second.Connect(0, "127.0.0.1", "", m_cam.Port(), 1, 0x100000, 5, nullptr, nullptr, nullptr, 0));
  EXPECT_GT(second.MyPort(), next);
  // The upper bound leaves room for several ports in a row held by others, but still shows that
  // the search went on from the counter.
  EXPECT_LE(second.MyPort(), next + 64);
  second.Disconnect();

  // The keep-alive comes on the recorder's clock: 20 s after a start 10 s in.
  clock.Advance(19000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0u, m_cam.CountOf("/cgi-bin/keep_alive"));
  clock.Advance(1001);
  ASSERT_TRUE(m_cam.WaitCount("/cgi-bin/keep_alive", 1, 5000));
  EXPECT_EQ("/cgi-bin/keep_alive?mode=h264_2&protocol=rtp&UID=77&ch=3",
            m_cam.LogOf("/cgi-bin/keep_alive").at(0).target);
  EXPECT_TRUE(first.Disconnect());
  // Read without waiting: Disconnect has to return only after the stop request has reached the
  // camera.
  const std::vector<std::string> stops = m_cam.TargetsOf("/cgi-bin/h264_2");
  ASSERT_EQ(1u, stops.size());
  EXPECT_EQ("/cgi-bin/h264_2?connect=stop&protocol=rtp&UID=77&my_port=" + std::to_string(first.MyPort()) + "&ch=3",
            stops[0]);
  // A receiver never connected asks nothing.
  CPanasonicH264Receiver idle;
  const size_t asked = m_cam.Log().size();
  EXPECT_TRUE(idle.Disconnect());
  EXPECT_EQ(asked, m_cam.Log().size());
}

// Puts the poller on a manual clock that starts at 50000 and links it to the recorder. A test sets
// the watch flags for kId and the camera's pages, calls Start, then moves the clock to bring on
// further polls. m_poller is declared last, so it is destroyed before the clock it runs on.
class PanasonicPollerTest : public PanasonicReceiversTest {
 protected:
  PanasonicPollerTest() : m_clock(MonotonicForMsCount(50000)), m_useClock(&m_clock) {
    // The motion callback is registered with kId and no recorder pointer, so the recorder has to
    // be found through this static pointer.
    CCallbackRecorder::s_current = &m_rec;
  }
  ~PanasonicPollerTest() override {
    // The poller is released first, while the recorder is still set. The flags are global and
    // would otherwise carry over into the next test.
    m_poller.Release();
    g_statInfo.g_bMotionOnEdgeStartedForEvent[kId] = FALSE;
    g_statInfo.g_bDigitalInputStartedForSchd[kId] = FALSE;
    CCallbackRecorder::s_current = nullptr;
  }
  // Callbacks and address are set before Create, which starts the polling. A failed ASSERT in here
  // leaves this helper but not the test that called it.
  void Start(int inputs, int outputs) {
    m_poller.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_rec);
    m_poller.RegisterMotionCallBack(CCallbackRecorder::Motion, kId);
    m_poller.SetAddress("127.0.0.1");
    m_poller.SetPort(static_cast<DWORD>(m_cam.Port()));
    m_poller.SetBase64Auth("");
    ASSERT_TRUE(m_poller.Create(inputs, outputs));
  }
  static constexpr long kId = 4;
  CQvManualClock m_clock;
  CQvClockOverride m_useClock;
  CPanasonicIOMDHandler m_poller;
};

TEST_F(PanasonicPollerTest, MotionIsHeldUntilTwoQuietReadings) {
  // The poller looks at motion only while this flag is set for its id, so it is set before Start;
  // the first poll needs no clock movement.
  g_statInfo.g_bMotionOnEdgeStartedForEvent[kId] = TRUE;
  const char* readings[] = {"Data=1", "Data=0", "Data=1", "Data=0", "Data=0"};
  m_cam.Page("Func=Sensor&Kind=4", readings[0]);
  Start(0, 0);
  // One reading for each poll: the event of poll i is awaited first, then the page is changed, and
  // only then the clock moves. In another order a poll could read the old page.
  for (size_t i = 1; i <= 5; ++i) {
    ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= i; })) << i;
    if (i < 5) {
      m_cam.Page("Func=Sensor&Kind=4", readings[i]);
      m_clock.Advance(1001);
    }
  }
  // The readings 1, 0, 1, 0, 0 are reported as 1, 1, 1, 1, 0. A single quiet reading between two
  // others is still reported as motion; the second one in a row ends it.
  EXPECT_EQ((std::vector<std::string>{"motion:1", "motion:1", "motion:1", "motion:1", "motion:0"}), m_rec.Events());
  for (const std::string& t : m_cam.TargetsOf("/Get")) EXPECT_EQ("/Get?Func=Sensor&Kind=4", t);
}

TEST_F(PanasonicPollerTest, InputsAndOutputWhileAnInputRuleWatches) {
  g_statInfo.g_bDigitalInputStartedForSchd[kId] = TRUE;
  m_cam.Page("Func=Sensor&Kind=1", "Data=1\r\n");
  m_cam.Page("Func=Sensor&Kind=2", "Data=0\r\n");
  m_cam.Page("Func=Doutput&Kind=1", "Data=0\r\n");  // 0: the output is on
  Start(2, 1);
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Has("dio:1/1"); }));
  EXPECT_EQ("motion:0", m_rec.Events().at(0));  // motion is not watched: no motion, no request
  // The output is asked before the inputs, and the inputs in rising order. The motion sensor's
  // page does not appear.
  EXPECT_EQ(
      (std::vector<std::string>{"/Get?Func=Doutput&Kind=1", "/Get?Func=Sensor&Kind=1", "/Get?Func=Sensor&Kind=2"}),
      m_cam.TargetsOf("/Get"));

  // A failed request: no report, and the next poll waits 30 s.
  m_cam.ErasePage("Func=Sensor&Kind=2");
  m_clock.Advance(1001);  // the even poll: motion only
  ASSERT_TRUE(WaitUntil([&] { return m_rec.Count() >= 3; }));
  m_clock.Advance(1001);
  // Three requests came from the first poll and three from this one; the poll between them asked
  // nothing. The sixth is the one that fails.
  ASSERT_TRUE(m_cam.WaitCount("/Get", 6, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::vector<std::string> events = m_rec.Events();
  // The single report is that of the first poll. Two good answers out of three must not lead to a
  // partial one.
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "dio:1/1"));
  const size_t reported = events.size();
  // 20000 lie within the 30 s pause. The later 10001 bring it to 30001, and reports come again.
  m_clock.Advance(20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(reported, m_rec.Count());
  m_clock.Advance(10001);
  EXPECT_TRUE(WaitUntil([&] { return m_rec.Count() > reported; }));
}

TEST(PanasonicSupportThreadTest, FirstCallThirtySecondsIntoTheRecorderThenEveryThirty) {
  CQvManualClock clock(MonotonicForMsCount(10000));
  CQvClockOverride useClock(&clock);
  std::atomic<int> calls{0};
  CPanasonicSupportThread timer;
  // The counter travels through the void pointer, since a lambda that captures nothing is what
  // converts to a plain callback. It is atomic because the timer calls from its own thread.
  timer.RegisterSupportThreadCallBack([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &calls);
  CCamTimingOverride timing{camkittest::ShortTimings()};
  ASSERT_TRUE(timer.Create());
  clock.Advance(20000);  // 30000: not more than 30000 yet
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, calls.load());
  clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return calls.load() == 1; }));
  // The clock goes from 30001 to 60001, exactly 30000 after the first call. The interval must be
  // exceeded, so the second call comes one millisecond later.
  clock.Advance(30000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(1, calls.load());
  clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return calls.load() == 2; }));
  timer.Release();
  // A second Release must be harmless, so an owner may call it again after the timer has stopped.
  timer.Release();
  CPanasonicSupportThread never;
  never.Release();  // returns at once
}

}  // namespace
}  // namespace panasonictest
