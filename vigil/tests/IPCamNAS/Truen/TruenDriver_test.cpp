// The Truen receivers (motion, I/O, MJPEG with its sub-stream feeding), the
// driver's connect, PTZ presets, the output and the sub-stream operations
// against the fake camera.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Truen/TruenFake.h"
#include "IPCamNAS/Truen/TruenIOHandler.h"
#include "IPCamNAS/Truen/TruenIPCam.h"
#include "IPCamNAS/Truen/TruenMDReceiver.h"
#include "IPCamNAS/Truen/TruenMjpegReceiver.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "core/IPCamInfo.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace truentest {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// A fault that changes the status line and leaves the other fields at their defaults.
camkittest::FakeFault Status(const std::string& line) {
  camkittest::FakeFault fault;
  fault.statusLine = line;
  return fault;
}

// The driver as a connect would leave it, with its workers in view.
class CTruenProbe : public CTruenIPCam {
 public:
  void Ready(long port, int modelIndex, eCompressType type = COMPRESS_H264) {
    strcpy(m_HostIP, "127.0.0.1");
    m_Port = port;
    m_Channel = 1;
    m_ModelIndex = modelIndex;
    m_ID = 2;
    m_CompressType = type;
    // Row() can be null, as for a model index of -1; the PTZ caps then stay as they were.
    if (Row() != nullptr) m_dwPTZCaps = Row()->PTZCaps;
    SetChStatus(qvCamConnected);
  }
  // Asked after a failed connect, to show that none of the three workers was left running.
  bool AnyWorker() {
    return m_MDReceiver.ThreadExists() || m_TruenMjpegReceiver.ThreadExists() || m_TruenIOHandler.ThreadExists();
  }
  CTruenMjpegReceiver& Mjpeg() { return m_TruenMjpegReceiver; }
};

// What the MJPEG receiver's callbacks got: sizes and the recorder's count
// at each call.
struct CPictures {
  // The callbacks run on the receiver's worker while the test thread reads, so the lists are
  // touched under this lock. The main counter is atomic because the test polls it.
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<DWORD> cifAt, qcifAt;
  std::atomic<int> main{0};

  // The context is the last argument of the receiver's Connect. The sub-stream callbacks get the
  // same pointer, so tests pass it even when they give no main callback.
  static void Main(BYTE*, int, BOOL, DWORD, LPVOID ctx) { ++static_cast<CPictures*>(ctx)->main; }
  static void Cif(BYTE*, int length, BOOL, DWORD at, LPVOID ctx) {
    static_cast<CPictures*>(ctx)->Add("cif", length, at);
  }
  static void Qcif(BYTE*, int length, BOOL, DWORD at, LPVOID ctx) {
    static_cast<CPictures*>(ctx)->Add("qcif", length, at);
  }
  // Event and time go in under one lock, so the n-th "cif" event belongs to the n-th entry of
  // cifAt, and likewise for "qcif".
  void Add(const std::string& what, int length, DWORD at) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(what + ":" + std::to_string(length));
    (what == "cif" ? cifAt : qcifAt).push_back(at);
  }
  // Returns a copy, so the caller can compare it while the worker goes on adding.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

class TruenTest : public ::testing::Test {
 protected:
  LITE_CONNECT_PARAM Record(const char* model, long port) {
    LITE_CONNECT_PARAM p =
        camkittest::LoopbackCamera(model, port, LITE_MANUFACTURER(LITE_MANUFACTORER_TRUEN), LITE_PROTOCOL_TCP);
    p.Brand = LITE_BRAND_TRUEN;
    return p;
  }
  // The remaining flags are zero, so just the format is marked for saving. A failed ASSERT in a
  // helper leaves the helper and not the test, which would then go on with the format unsaved.
  void SaveFormat(const LITE_CONNECT_PARAM& p, eCompressType format) {
    CAMERA_VIDEO_PARAM v;
    v.VideoFormatValue = format;
    CAMERA_PARAM_INI flags{};
    flags.VideoFormatInIni = TRUE;
    ASSERT_TRUE(IPCamSaveVideoParamInIni(&p, &v, &flags));
  }
  std::vector<std::string> Ptz() {
    std::vector<std::string> out;
    // The 8 is the length of "sendptz&", so what is left of each request is the order itself, such
    // as "PTZ_MOVE=stop".
    for (const std::string& t : m_cam.Targets("/httpapi/SendPTZ")) out.push_back(t.substr(t.find("sendptz&") + 8));
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CTruenFakeCamera m_cam;
  CCallbackRecorder m_events;
};

// Receivers whose turns come on the recorder's clock.
class TruenClockTest : public TruenTest {
 protected:
  // The manual clock starts at the real clock's present value, so time does not jump when the
  // override takes over. m_clock has to be declared before m_use, which points to it: members are
  // built in that order, and the override is gone before its clock.
  TruenClockTest() : m_clock(QvClock().MonotonicMs()), m_use(&m_clock) { GetMsCount(); }
  CQvManualClock m_clock;
  CQvClockOverride m_use;
};

TEST_F(TruenClockTest, MotionIsHeldForOnePollAndAMissingKeyKeepsIt) {
  // One report comes per poll. In the first case the 0 of the second poll is still reported as 1,
  // and the next 0 as 0. In the second case the poll without the key reports 0 but leaves the
  // remembered 1 in place, so the 0 after it is held and reported as 1 before the last one gives
  // 0.
  struct Case {
    std::vector<std::string> states;  // "" leaves the key out of that answer
    std::vector<std::string> reported;
  } cases[] = {
      {{"1", "0"}, {"motion:1", "motion:1", "motion:0"}},
      {{"1", "", "0", "0"}, {"motion:1", "motion:0", "motion:1", "motion:0"}},
  };
  // The motion callback is registered with a number and not with a recorder, so it finds the
  // recorder through this static pointer. It is cleared at the end because m_events goes with the
  // fixture.
  CCallbackRecorder::s_current = &m_events;
  for (const Case& c : cases) {
    m_events.Clear();
    m_cam.State("GIS_MOTION1", c.states);
    // A new receiver for each case, so no motion state is carried from one case into the next.
    CTruenMDReceiver r;
    r.RegisterMotionDetectCallBack(CCallbackRecorder::Motion, 2);
    ASSERT_TRUE(r.Connect("127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 0, 2, 2));
    // A receiver that is already running refuses a second Connect.
    EXPECT_FALSE(r.Connect("127.0.0.1", "", m_cam.Port(), 1, 0, 2, 2));
    for (size_t i = 1; i <= c.reported.size(); ++i) {
      ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= i; }, 10000)) << i;
      if (i == c.reported.size()) break;
      // Not before the poll interval has passed.
      m_clock.Advance(CTruenMDReceiver::kPollMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_EQ(m_events.Count(), i);
      m_clock.Advance(1);
    }
    r.Disconnect();
    EXPECT_EQ(m_events.Events(), c.reported);
  }
  EXPECT_EQ(m_cam.LogOf("/httpapi/GetState").at(0).target, "/httpapi/GetState?action=getinput&GIS_MOTION1=");
  EXPECT_EQ(m_cam.LogOf("/httpapi/GetState").at(0).Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(TruenClockTest, UnansweredMotionPollsReportNoMotionEveryTenSeconds) {
  CCallbackRecorder::s_current = &m_events;
  // The camera's state is motion throughout, so the "motion:0" that comes first can only stem from
  // the refused request.
  m_cam.State("GIS_MOTION1", {"1"});
  m_cam.SetFault("/httpapi/GetState", Status("HTTP/1.0 500 Error"));
  CTruenMDReceiver r;
  r.RegisterMotionDetectCallBack(CCallbackRecorder::Motion, 2);
  ASSERT_TRUE(r.Connect("127.0.0.1", "", m_cam.Port(), 1, 0, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 1; }, 10000));
  // As with the normal interval, reaching the backoff exactly is not enough.
  m_clock.Advance(CTruenMDReceiver::kBackoffMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(m_events.Count(), 1u);
  // Cleared before the last millisecond, so the poll which that millisecond allows gets a proper
  // answer.
  m_cam.ClearFault("/httpapi/GetState");
  m_clock.Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 2; }, 10000));
  r.Disconnect();
  EXPECT_EQ(m_events.Events(), (std::vector<std::string>{"motion:0", "motion:1"}));
  CCallbackRecorder::s_current = nullptr;
}

TEST_F(TruenClockTest, IOPollerReadsTheCountedSensorsAndOutputsWhenEnabled) {
  m_cam.State("GIS_SENSOR1", {"1"});
  m_cam.State("GIS_SENSOR2", {"1"});
  // Set on the camera but beyond the two sensors that Create is told of, so it must not show:
  // sensors 1 and 2 give bits 1 + 2 = 3, where a counted third would give 7.
  m_cam.State("GIS_SENSOR3", {"1"});
  m_cam.State("GIS_ALARM2", {"1"});
  for (BOOL outputs : {FALSE, TRUE}) {
    m_events.Clear();
    // The request counts below are for one pass, so the log starts empty each time.
    m_cam.ClearLog();
    CTruenIOHandler io;
    io.m_bOutputEnable = outputs;
    io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
    io.SetAddress("127.0.0.1");
    io.SetPort(static_cast<DWORD>(m_cam.Port()));
    // With no sensors to read the poller does not start.
    EXPECT_FALSE(io.Create(0, 2));
    // Past the first interval before the start, however young the recorder:
    // the first poll comes at once and, the clock standing still, no second
    // one. Moved after the start, the clock would make a second poll due
    // whenever the worker had read it before the move, and that poll's
    // requests could reach the camera after the Release.
    m_clock.Advance(2500);
    ASSERT_TRUE(io.Create(2, 2));
    ASSERT_TRUE(WaitUntil([&] { return m_events.Count() >= 1; }, 10000));
    io.Release();
    // Output 2 alone is on, which is bit value 2. With outputs disabled they are reported as 0 and
    // their request is not sent, hence one request a poll instead of two.
    EXPECT_EQ(m_events.Events().at(0), outputs ? "dio:3/2" : "dio:3/0");
    EXPECT_EQ(m_cam.CountOf("/httpapi/GetState"), outputs ? 2u : 1u);
  }
  // The log still holds the second pass: entry 0 is the sensor request and entry 1 the output
  // request. That one names four outputs although Create was given two.
  EXPECT_EQ(m_cam.LogOf("/httpapi/GetState").at(1).target,
            "/httpapi/GetState?action=getinput&GIS_ALARM1=&GIS_ALARM2=&GIS_ALARM3=&GIS_ALARM4=");
}

TEST_F(TruenClockTest, IOPollerBacksOffAfterAnUnansweredOutputRequest) {
  m_cam.State("GIS_SENSOR1", {"1"});
  CTruenIOHandler io;
  io.m_bOutputEnable = TRUE;
  io.RegisterIOStatusCallBack(CCallbackRecorder::IO, &m_events);
  io.SetAddress("127.0.0.1");
  io.SetPort(static_cast<DWORD>(m_cam.Port()));
  // The input request answers, the output request does not.
  std::atomic<int> asked{0};
  // The answer runs on the camera's side while the test thread reads the count, so the counter is
  // atomic. A full poll makes two requests, input first.
  m_cam.Answer("/httpapi/GetState", [&](const camkittest::FakeRequest& r) {
    ++asked;
    if (r.query.find("GIS_ALARM1") != std::string::npos) return camkittest::HttpAnswer(500, "Error", "");
    return camkittest::HttpAnswer(200, "OK", "GIS_SENSOR1=1\r\n");
  });
  ASSERT_TRUE(io.Create(1, 1));
  m_clock.Advance(2500);
  ASSERT_TRUE(WaitUntil([&] { return asked.load() >= 2; }, 10000));
  // An ordinary interval passes without a new request, so the failed output request has put the
  // whole poller into its longer wait, although the input request was answered.
  m_clock.Advance(2500);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(asked.load(), 2);
  m_clock.Advance(30000);
  EXPECT_TRUE(WaitUntil([&] { return asked.load() >= 4; }, 10000));
  // Has to come before the end of the test: the answer given to m_cam refers to asked, which is
  // gone before both io and the camera.
  io.Release();
  // The sensor was read as 1 in each poll, yet nothing is reported, because a poll whose output
  // half fails is dropped whole.
  EXPECT_TRUE(m_events.Events().empty());
}

TEST_F(TruenClockTest, MainStreamFeedsSubStreamsByPictureSize) {
  camkittest::CStreamScript& script = m_cam.ScriptParts();
  CPictures got;
  CTruenMjpegReceiver r;
  r.UseOriginalMainStream();
  r.RegisterSubStreamDataCallBack(CPictures::Cif);
  r.RegisterSubStreamMinDataCallBack(CPictures::Qcif);
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 0, FALSE, 1048576, CPictures::Main, &got));
  // The worker took its start time before it asked for the stream.
  ASSERT_TRUE(m_cam.WaitCount("/capture/ch1.mjpg", 1, 10000));
  // The clock has not moved since, so this is also the worker's start time, from which the first
  // intervals run.
  const DWORD start = GetMsCount();
  const std::string picture = camkittest::AsString(camkittest::JpegOfSize(37500));
  // A part of another type is passed over.
  script.Push(CTruenFakeCamera::Part("text", "text/plain"));
  for (int i = 1; i <= 200; ++i) {
    // The clock moves before the picture is sent, and the wait below lets the receiver finish it
    // before the next move. That way each picture has a time of its own, and 200 of them cover
    // exactly 20000 ms.
    m_clock.Advance(100);
    script.Push(CTruenFakeCamera::Part(picture));
    ASSERT_TRUE(WaitUntil([&] { return got.main.load() >= i; }, 10000)) << i;
  }
  // Stops the worker first, so the lists below are final.
  r.Disconnect();
  EXPECT_EQ(got.main.load(), 200);
  // CIF once its interval of 1000 ms has passed, QCIF one in three of its
  // turns of about 3000 ms: about every 9 s.
  std::lock_guard<std::mutex> lock(got.mutex);
  // An interval of 1000 ms has to be exceeded, and pictures come every 100 ms, so a turn falls
  // every 1100 ms. 18 turns end at 19800 ms; the 19th would need 20900.
  ASSERT_EQ(got.cifAt.size(), 18u);
  EXPECT_EQ(got.cifAt[0] - start, 1100u);
  EXPECT_EQ(got.cifAt[1] - got.cifAt[0], 1100u);
  // The first comes at 1100 ms. Two more gaps of at most 9300 ms end by 19700, inside the 20000
  // ms; a fourth picture could not come before 28100.
  ASSERT_EQ(got.qcifAt.size(), 3u);
  EXPECT_EQ(got.qcifAt[0] - start, 1100u);
  for (int i = 1; i < 3; ++i) {
    EXPECT_GE(got.qcifAt[i] - got.qcifAt[i - 1], 9000u);
    EXPECT_LE(got.qcifAt[i] - got.qcifAt[i - 1], 9300u);
  }
  // Reads the member directly: Events() would lock the mutex that this thread already holds.
  EXPECT_EQ(got.events.at(0), "cif:37500");
  // No credentials on the stream request.
  EXPECT_EQ(m_cam.LogOf("/capture/ch1.mjpg").at(0).raw, "GET /capture/ch1.mjpg HTTP/1.1\r\n\r\n");
}

// A camera slow to take the order before each picture: the sub-streams
// still get the time the picture came, not the time the order was answered.
TEST_F(TruenClockTest, SubStreamPicturesKeepTheirTimeBehindASlowOrder) {
  // Runs on the camera's side while the receiver waits for its answer, so half a second passes
  // between the arrival of a picture and its delivery.
  m_cam.Answer("/httpapi/WriteParam", [this](const camkittest::FakeRequest&) {
    m_clock.Advance(500);
    return camkittest::HttpAnswer(200, "OK", "");
  });
  camkittest::CStreamScript& script = m_cam.ScriptParts();
  CPictures got;
  CTruenMjpegReceiver r;
  r.RegisterSubStreamDataCallBack(CPictures::Cif);
  r.RegisterSubStreamMinDataCallBack(CPictures::Qcif);
  // With no main callback the receiver works for the sub-streams alone and sends the order before
  // each picture.
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 0, FALSE, 16, nullptr, &got));
  ASSERT_TRUE(m_cam.WaitCount("/capture/ch1.mjpg", 1, 10000));
  const DWORD start = GetMsCount();
  for (size_t i = 1; i <= 2; ++i) {
    script.Push(CTruenFakeCamera::Part("a"));
    // The first picture gives two events, CIF and QCIF, and the second one more, CIF alone, hence
    // i + 1.
    ASSERT_TRUE(WaitUntil([&] { return got.Events().size() >= i + 1; }, 10000)) << i;
  }
  r.Disconnect();
  std::lock_guard<std::mutex> lock(got.mutex);
  // The first picture came at start, though its order was answered at start + 500. The second came
  // at start + 500 and keeps that time, though its order ended at start + 1000.
  EXPECT_EQ(got.cifAt, (std::vector<DWORD>{start, start + 500}));
  EXPECT_EQ(got.qcifAt, (std::vector<DWORD>{start}));
}

TEST_F(TruenTest, SubStreamsAloneOrderTheSecondStreamBeforeEveryPicture) {
  CPictures got;
  m_cam.PushParts({CTruenFakeCamera::Part("a"), CTruenFakeCamera::Part("bb"), CTruenFakeCamera::Part("ccc"),
                   CTruenFakeCamera::Part("dddd")},
                  5, false);
  CTruenMjpegReceiver r;
  r.RegisterSubStreamDataCallBack(CPictures::Cif);
  r.RegisterSubStreamMinDataCallBack(CPictures::Qcif);
  // A buffer size of zero is refused. The refusal leaves the receiver free, so the same object
  // connects on the next line.
  EXPECT_FALSE(r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 0, FALSE, 0, nullptr, &got));
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 0, FALSE, 16, nullptr, &got));
  ASSERT_TRUE(WaitUntil([&] { return got.Events().size() >= 6; }, 10000));
  r.Disconnect();
  // Without a main stream there is no interval to wait for: CIF gets each picture and QCIF one in
  // three, which here means the first and the fourth. The lengths 1 to 4 tell the pictures apart.
  EXPECT_EQ(got.Events(), (std::vector<std::string>{"cif:1", "qcif:1", "cif:2", "cif:3", "cif:4", "qcif:4"}));
  const std::vector<camkittest::FakeRequest> orders = m_cam.LogOf("/httpapi/WriteParam");
  // Four pictures, four orders: the order is repeated for each picture and not sent once for the
  // stream.
  ASSERT_EQ(orders.size(), 4u);
  EXPECT_EQ(orders[0].target,
            "/httpapi/WriteParam?action=writeparam&VID_USEDUAL=1&&VID_DUALALGORITHM=1&VID_DUALRESOLUTION=3"
            "&VID_DUALFRAMERATE=7&VID_DUALQUALITY=7");
  EXPECT_EQ(orders[0].Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
}

TEST_F(TruenTest, StreamWithOtherSpellingsDeliversNothingAndStopsPromptly) {
  CPictures got;
  // The receiver does not recognise the part headers in this spelling, so a complete image/jpeg
  // part is passed over.
  m_cam.PushParts({CTruenFakeCamera::Part("x", "image/jpeg", "Content-Type: ", "Content-Length: ")}, 1, true);
  CTruenMjpegReceiver r;
  ASSERT_TRUE(r.Connect(0, "127.0.0.1", "", m_cam.Port(), 0, FALSE, 64, CPictures::Main, &got));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Disconnect has to succeed although the worker has not found a single picture in the stream.
  EXPECT_TRUE(r.Disconnect());
  EXPECT_EQ(got.main.load(), 0);
}

TEST_F(TruenTest, ConnectPlaysTheAudioPathOnTheCamerasRtspPort) {
  camkittest::CRtspRecorder rtsp(0);  // takes the request, then fails the stream
  m_cam.Page("network", "NET_RTSPPORT=" + std::to_string(rtsp.Port()) + "\r\n");
  struct Case {
    std::string audio;
    std::string path;
  } cases[] = {
      {"AUD_AUDIOMODE=3\r\nAUD_ALGORITHM=0\r\n", "/video1+audio1"},
      // A missing mode is no audio, not the last connect's.
      {"AUD_ALGORITHM=0\r\n", "/video1"},
      {"AUD_AUDIOMODE=1\r\n", "/video1+audio1"},
      {"AUD_AUDIOMODE=2\r\n", "/video1"},
  };
  // One driver serves all four cases, so an audio mode left over from the connect before would
  // show in the path.
  CTruenProbe cam;
  LITE_CONNECT_PARAM p = Record("TCAM-570", m_cam.Port());
  size_t asked = 0;
  for (const Case& c : cases) {
    m_cam.Page("audio", c.audio);
    // Each connect fails because the RTSP side breaks off, but by then the path has been chosen
    // and can be read from the request line. The failure must also leave the channel disconnected
    // and no worker running.
    EXPECT_FALSE(cam.OnConnect(&p));
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
    EXPECT_FALSE(cam.AnyWorker());
    ASSERT_TRUE(WaitUntil([&] { return rtsp.Lines().size() > asked; }));
    // Each connect adds one line, so asked is both the number of lines already checked and the
    // index of the new one.
    const std::string line = rtsp.Lines().at(asked++);
    EXPECT_EQ(line.substr(0, 9), "DESCRIBE ");
    // The port in the request is the recorder's own, which the driver can know just from the
    // NET_RTSPPORT of the network page.
    EXPECT_NE(line.find(":" + std::to_string(rtsp.Port()) + c.path + " RTSP/1.0"), std::string::npos) << line;
  }
  // Pages read in the connect's order; a video server is also switched out
  // of its other mode.
  m_cam.ClearLog();
  m_cam.Page("system", "SYS_MODE=1\r\n");
  CTruenProbe server;
  LITE_CONNECT_PARAM s = Record("TCS-300", m_cam.Port());
  EXPECT_FALSE(server.OnConnect(&s));
  EXPECT_EQ(m_cam.Targets("/httpapi/ReadParam"),
            (std::vector<std::string>{"/httpapi/ReadParam?action=readpage&page=system",
                                      "/httpapi/ReadParam?action=readpage&page=network",
                                      "/httpapi/ReadParam?action=readpage&page=audio"}));
  // The mode was read as 1 and is written back as 0. In the loop below the page already says 0,
  // and no such write appears.
  EXPECT_EQ(m_cam.Writes(), (std::vector<std::string>{"SYS_MODE=0"}));
  // TCS-200 also gets its frame encoding switched on, when it is off.
  m_cam.Page("system", "SYS_MODE=0\r\n");
  // With "1" the encoding is already on and nothing is written; with "0" a single write turns it
  // on.
  for (const char* encode : {"1", "0"}) {
    m_cam.ClearLog();
    m_cam.Page("video", std::string("VID_FRAMEENCODE=") + encode + "\r\n");
    CTruenProbe tcs;
    LITE_CONNECT_PARAM t = Record("TCS-200", m_cam.Port());
    EXPECT_FALSE(tcs.OnConnect(&t));
    EXPECT_EQ(m_cam.Writes(),
              encode[0] == '1' ? std::vector<std::string>{} : std::vector<std::string>{"VID_FRAMEENCODE=1"});
    // Entry 0 is the system page, so the video page comes second for this model, ahead of the
    // network and audio pages.
    EXPECT_EQ(m_cam.Targets("/httpapi/ReadParam").at(1), "/httpapi/ReadParam?action=readpage&page=video");
  }
}

TEST_F(TruenTest, AacKeptByTheCameraIsRefusedByTheTyping) {
  camkittest::CRtspRecorder rtsp(0);
  m_cam.Page("network", "NET_RTSPPORT=" + std::to_string(rtsp.Port()) + "\r\n");
  m_cam.Page("audio", "AUD_AUDIOMODE=1\r\nAUD_ALGORITHM=1\r\n");
  CTruenProbe cam;
  LITE_CONNECT_PARAM p = Record("TCAM-530", m_cam.Port());
  EXPECT_FALSE(cam.OnConnect(&p));
  // The connect asks the camera to go from algorithm 1 to 0. The page set above goes on saying 1,
  // as from a camera that ignores the order.
  EXPECT_EQ(m_cam.Writes(), (std::vector<std::string>{"AUD_ALGORITHM=0"}));
  PacketType type = kPACKET_TYPE_NONE;
  // The connect failed at the stream, yet the driver keeps the codec it learned from the pages, so
  // the typing can be checked without one. On refusal the caller's type is left alone.
  EXPECT_FALSE(cam.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_NONE);
  // The camera took the change: G.711.
  m_cam.Page("audio", "AUD_AUDIOMODE=1\r\nAUD_ALGORITHM=0\r\n");
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_TRUE(cam.GetAudioPacketType(&type));
  EXPECT_EQ(type, kPACKET_TYPE_AG711);
}

TEST_F(TruenTest, SavedMpeg4FailsTheConnectAfterThePages) {
  camkittest::CRtspRecorder rtsp(0);
  m_cam.Page("network", "NET_RTSPPORT=" + std::to_string(rtsp.Port()) + "\r\n");
  m_cam.Page("audio", "AUD_AUDIOMODE=0\r\n");
  LITE_CONNECT_PARAM p = Record("TCAM-570", m_cam.Port());
  // Has to be saved before OnConnect, which takes the stream format from the stored settings.
  SaveFormat(p, COMPRESS_MPEG4);
  CTruenProbe cam;
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect);
  EXPECT_FALSE(cam.AnyWorker());
  // The saved format is refused after both pages have been read and before any stream is asked
  // for: neither the RTSP recorder nor the MJPEG path sees a request.
  EXPECT_EQ(m_cam.Targets("/httpapi/ReadParam"),
            (std::vector<std::string>{"/httpapi/ReadParam?action=readpage&page=network",
                                      "/httpapi/ReadParam?action=readpage&page=audio"}));
  EXPECT_TRUE(rtsp.Lines().empty());
  EXPECT_EQ(m_cam.CountOf("/capture/ch1.mjpg"), 0u);
  // An unknown model or a missing page fails before any stream.
  LITE_CONNECT_PARAM x = Record("TCAM-5", m_cam.Port());
  CTruenProbe other;
  EXPECT_FALSE(other.OnConnect(&x));
  m_cam.SetFault("/httpapi/ReadParam", Status("HTTP/1.0 404 Not Found"));
  // The format goes back to H.264 so that the failure below is due to the page the camera refuses
  // and not to the format.
  SaveFormat(p, COMPRESS_H264);
  EXPECT_FALSE(cam.OnConnect(&p));
  EXPECT_TRUE(rtsp.Lines().empty());
}

TEST_F(TruenTest, PresetsAreNumberedFromOneAndOnlyTheFirstSixteenSaved) {
  CTruenProbe cam;
  cam.Ready(m_cam.Port(), 0);  // TCAM-570: PTZ with presets, two outputs
  // Index 0 is preset 01 and index 31 is 32. Index 32 is out of range and an empty name is
  // refused, so neither reaches the camera: six calls make four orders.
  cam.SetPreset(0, "door");
  cam.SetPreset(31, "far");
  cam.SetPreset(32, "none");
  cam.SetPreset(1, "");
  cam.GoToPreset(31);
  cam.ClearPreset(0);
  EXPECT_EQ(Ptz(), (std::vector<std::string>{"PTZ_PRESETSET=01", "PTZ_PRESETSET=32", "PTZ_PRESETGOTO=32",
                                             "PTZ_PRESETCLR=01"}));
  EXPECT_STREQ(cam.GetPresetName(31), "far");
  EXPECT_STREQ(cam.GetPresetName(0), "");
  cam.SetPreset(5, "gate");
  // A second driver with the same camera ID starts without names and takes them from the saved
  // ones. Index 5 is among the first sixteen and comes back; index 31 was named in the first
  // driver's memory alone.
  CTruenProbe again;
  again.Ready(m_cam.Port(), 0);
  ASSERT_TRUE(again.SyncPresetPoint());
  EXPECT_STREQ(again.GetPresetName(5), "gate");
  EXPECT_STREQ(again.GetPresetName(31), "");
  int most = 0;
  BOOL index = FALSE;
  again.GetPresetParam(most, index);
  EXPECT_EQ(most, 32);
  EXPECT_TRUE(index);
  // A camera that refuses keeps the old name.
  m_cam.Answer("/httpapi/SendPTZ", camkittest::HttpAnswer(500, "Error", ""));
  // The name is replaced once the camera has accepted the order, so after a 500 the driver still
  // shows the name the camera holds.
  cam.SetPreset(5, "other");
  EXPECT_STREQ(cam.GetPresetName(5), "gate");

  CTruenProbe plain;
  plain.Ready(m_cam.Port(), 2);  // no PTZ
  plain.GetPresetParam(most, index);
  EXPECT_EQ(most, 0);
  EXPECT_TRUE(index);
  plain.SetChStatus(qvCamDisconnect);
  EXPECT_EQ(plain.GetPTZCapabilty(), 0u);
  EXPECT_FALSE(plain.SyncPresetPoint());
}

TEST_F(TruenTest, OutputsAreSwitchedOnlyWhenTheirBitChanges) {
  CTruenProbe cam;
  cam.Ready(m_cam.Port(), 5);  // TCS-200: two outputs
  cam.SetDOLevel(0, true);
  // The level is the same as before, so no request goes out. Index 2 is past the two outputs and
  // is ignored, which leaves three requests for five calls. Indexes count from 0, the camera's
  // outputs from 1.
  cam.SetDOLevel(0, true);
  cam.SetDOLevel(2, true);
  cam.SetDOLevel(1, true);
  cam.SetDOLevel(0, false);
  EXPECT_EQ(m_cam.Targets("/httpapi/SetState"),
            (std::vector<std::string>{"/httpapi/SetState?action=setoutput&OUT_ALARM1=1",
                                      "/httpapi/SetState?action=setoutput&OUT_ALARM2=1",
                                      "/httpapi/SetState?action=setoutput&OUT_ALARM1=0"}));
  // Pan orders carry a timeout of 5000 and focus orders one of 30; the stop order has none.
  cam.PanLeft();
  cam.PanRight();
  cam.FocusFar();
  cam.TiltPanStop();
  EXPECT_EQ(Ptz(), (std::vector<std::string>{"PTZ_MOVE=left,6&PTZ_TIMEOUT=5000", "PTZ_MOVE=right,6&PTZ_TIMEOUT=5000",
                                             "PTZ_MOVE=focusfar,3&PTZ_TIMEOUT=30", "PTZ_MOVE=stop"}));
}

TEST_F(TruenTest, H264SubStreamsShareOneReceiverThatTheCifSideStops) {
  m_cam.PushParts({CTruenFakeCamera::Part("jpeg")}, 20, true);
  CTruenProbe cam;
  cam.Ready(m_cam.Port(), 0);
  ASSERT_TRUE(cam.OnDualStreamingConnectBase(kDUAL_STREAM_CIF));
  // Just the CIF side was started, but both sides report the state of the one shared receiver.
  EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamConnecting);
  ASSERT_TRUE(m_cam.WaitCount("/capture/ch1.mjpg", 1, 10000));
  ASSERT_TRUE(cam.OnDualStreamingConnectBase(kDUAL_STREAM_QCIF));
  // Leaving QCIF must not stop the receiver that CIF still uses; its thread is checked next. The
  // request count of 1 at the end shows that the QCIF connect opened no second stream.
  ASSERT_TRUE(cam.OnDualStreamingDisconnectBase(kDUAL_STREAM_QCIF));
  EXPECT_TRUE(cam.Mjpeg().ThreadExists());
  ASSERT_TRUE(cam.OnDualStreamingDisconnectBase(kDUAL_STREAM_CIF));
  EXPECT_FALSE(cam.Mjpeg().ThreadExists());
  EXPECT_EQ(m_cam.CountOf("/capture/ch1.mjpg"), 1u);
  EXPECT_FALSE(cam.OnDualStreamingConnect(kDUAL_STREAM_4CIF));
}

TEST(TruenTyping, FramesByFormatAndAudioByCodec) {
  // The lengths are given because the data begins with NUL bytes; built from the literal alone,
  // each string would be empty.
  const std::string idr("\x00\x00\x00\x01\x65\x88", 6), slice("\x00\x00\x00\x01\x41\x9a", 6);
  const std::string vol("\x00\x00\x01\xB0\x01", 5);
  struct Case {
    eCompressType type;
    std::string frame;
    PacketType expect;
  } cases[] = {
      {COMPRESS_MJPEG, "\xFF\xD8", kPACKET_TYPE_I},    {COMPRESS_H264, idr, kPACKET_TYPE_I},
      {COMPRESS_H264, slice, kPACKET_TYPE_P},          {COMPRESS_MPEG4, vol, kPACKET_TYPE_NONE},
      {COMPRESS_MXPEG, "\xFF\xD8", kPACKET_TYPE_NONE},
  };
  for (const Case& c : cases) {
    CTruenProbe cam;
    cam.Ready(80, 0, c.type);
    // Starts as P, so a format that cannot be typed has to overwrite it with none. The audio call
    // further down behaves differently and leaves the caller's value.
    PacketType type = kPACKET_TYPE_P;
    EXPECT_EQ(
        cam.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(c.frame.data()), static_cast<int>(c.frame.size())),
        c.expect != kPACKET_TYPE_NONE);
    EXPECT_EQ(type, c.expect) << c.type;
  }
  CTruenProbe none;
  // With index -1 there is no model behind the driver, and both typing calls refuse even a valid
  // key frame.
  none.Ready(80, -1);
  PacketType type = kPACKET_TYPE_I;
  EXPECT_FALSE(none.GetVideoPacketType(&type, reinterpret_cast<const BYTE*>(idr.data()), 6));
  EXPECT_FALSE(none.GetAudioPacketType(&type));
  // Before any connect the codec is none: the type passed in stands.
  CTruenProbe fresh;
  fresh.Ready(80, 0);
  type = kPACKET_TYPE_NONE;
  EXPECT_FALSE(fresh.GetAudioPacketType(&type));
  EXPECT_EQ(CTruenIPCam::GetModelCount(), 8);
  // Names are compared whole: "TCS-2000" is not taken for the shorter "TCS-200", and "TCS-20"
  // matches neither. With eight models, 7 is the last index.
  EXPECT_EQ(CTruenIPCam::GetModelIndex("TCS-2000"), 7);
  EXPECT_EQ(CTruenIPCam::GetModelIndex("TCS-20"), -1);
  EXPECT_EQ(CTruenIPCam::GetBrand(0), LITE_BRAND_TRUEN);
}

}  // namespace
}  // namespace truentest
