// The Hitron2 event receiver (event parts judged, the multipart stream read
// from the fake camera, reconnects paced), the RTSP client's keep-alive
// (model A only) against the GStreamer RTSP server, and the driver's
// connect of both camera generations, PTZ orders and presets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Hitron2/Hitron2Fake.h"
#include "IPCamNAS/Hitron2/Hitron2IPCam.h"
#include "IPCamNAS/Hitron2/Hitron2MDReceiver.h"
#include "IPCamNAS/Hitron2/Hitron2RTSPClient.h"
#include "RTSPClient/RTSPClientGstServer.h"
#include "base/QvClock.h"
#include "core/FrameSinks.h"
#include "support/TestRoot.h"
#include "support/camkit/CallbackRecorder.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/RecorderClock.h"
#include "support/camkit/RtspRecorder.h"
#include "support/camkit/ShortTimings.h"

namespace hitron2test {
namespace {

using camkittest::CCallbackRecorder;
using camkittest::WaitUntil;

// Tests the receiver, the RTSP client and the driver in rising order of setup: event parts are
// handed straight to Judge, then read over a connection, and at the end a driver connects to a
// fake camera and an RTSP server. Timed behaviour runs on a manual clock, and the short real
// sleeps just give a worker thread the chance to do something it should not. The recorder is
// reached through the static s_current as well as through the callback argument, so it is set
// before events can arrive and cleared when the recorder is done. Subclasses of the driver set its
// protected fields where a real connect would be too much.
void NoFrames(BYTE*, int, BOOL, DWORD, LPVOID) {}

TEST(Hitron2ReceiverTest, JudgesEventParts) {
  // The parts of one case go to the same receiver in turn, so state carries over from part to
  // part. Inputs are reported as a bit mask: alarm1 is worth 1 and alarm2 is worth 2, so both on
  // give "dio:3/0". The stream number picks the motion key, ch1_strm0_motion or ch1_strm1_motion,
  // and the key of another stream is ignored.
  struct Case {
    int inputs;
    long stream;
    std::vector<std::string> parts;
    std::vector<std::string> events;
  } cases[] = {
      {2, 1, {"alarm=0"}, {"dio:0/0"}},
      {2, 1, {"alarm1=1\r\nalarm2=1"}, {"dio:3/0"}},
      {1, 1, {"alarm1=1\r\nalarm2=1"}, {"dio:1/0"}},  // one input: only its key is read
      {2, 1, {"alarm2=0"}, {"dio:0/0"}},
      {0, 1, {"alarm1=1"}, {}},  // no inputs, nothing reported
      {2, 1, {"motion=1"}, {}},  // no per-stream key: nothing
      {2,
       1,
       {"motion=1\r\nch1_strm1_motion=1", "motion=1\r\nch1_strm1_motion=1", "ch1_strm1_motion=0"},
       {"motion:1", "motion:0"}},  // edges only; the key also matches "motion="
      {2, 0, {"motion=1\r\nch1_strm1_motion=1", "motion=1;ch1_strm0_motion=1"}, {"motion:1"}},
      {2, 1, {"motion=0"}, {}},  // already off
  };
  for (const Case& c : cases) {
    CCallbackRecorder rec;
    // The motion callback is registered with a number instead of the recorder, so it depends on
    // this static pointer.
    CCallbackRecorder::s_current = &rec;
    CHitron2MDReceiver receiver;
    receiver.RegisterIOStatusCallBack(CCallbackRecorder::IO, &rec);
    receiver.RegisterMotionDetectCallBack(CCallbackRecorder::Motion, 3);
    // Settings as Connect takes them, without a worker: an unreachable host.
    receiver.Connect("127.0.0.1", "", 1, 1, c.stream, c.inputs, 0);
    // Judge goes on using the stream and input count given to Connect, so they have to survive
    // Disconnect.
    receiver.Disconnect();
    // Judge runs on the test's own thread, so the events can be compared without waiting.
    for (const std::string& part : c.parts) receiver.Judge(part.c_str());
    EXPECT_EQ(rec.Events(), c.events) << c.parts[0];
  }
  // The recorders were local to the loop, and the static pointer must not be left aimed at one of
  // them.
  CCallbackRecorder::s_current = nullptr;
}

// The clock is declared before its override, so the override ends before the clock it points to,
// and the fake camera goes before both.
class Hitron2StreamTest : public ::testing::Test {
 protected:
  // The manual clock starts from the real time and then moves by Advance alone. The constructor
  // body runs after all members are built, so GetMsCount is called with the override in force.
  Hitron2StreamTest() : m_clock(QvClock().MonotonicMs()), m_clockUse(&m_clock) { GetMsCount(); }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CQvManualClock m_clock;
  CQvClockOverride m_clockUse;
  CHitron2FakeCamera m_cam;
};

TEST_F(Hitron2StreamTest, ReadsTheEventStreamAndRetriesTwentySecondsApart) {
  const char* path = "/stream/event_stream.php";
  CCallbackRecorder rec;
  CCallbackRecorder::s_current = &rec;
  CHitron2MDReceiver receiver;
  receiver.RegisterIOStatusCallBack(CCallbackRecorder::IO, &rec);
  receiver.RegisterMotionDetectCallBack(CCallbackRecorder::Motion, 3);
  // An error page in place of the stream: the next attempt waits 20 s.
  m_cam.EventType("text/html");
  // The credentials are passed already encoded, and the request checked below carries them
  // unchanged.
  ASSERT_TRUE(receiver.Connect("127.0.0.1", "YWRtaW46c2VjcmV0", m_cam.Port(), 1, 1, 2, 0));
  // A second Connect is refused while the first one is still running.
  EXPECT_FALSE(receiver.Connect("127.0.0.1", "", m_cam.Port(), 1, 1, 2, 0));
  ASSERT_TRUE(m_cam.WaitCount(path, 1, 10000));
  EXPECT_EQ(m_cam.Log()[0].raw,
            "GET /stream/event_stream.php?ch=1 HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n");
  // The spacing has to be exceeded, not just reached: at exactly 20000 ms there is still one
  // request, and the single millisecond added below brings the second.
  m_clock.Advance(20000);
  // Real time, not the manual clock: the worker gets 200 ms in which a reconnect that came too
  // early would show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.CountOf(path), 1u);
  // Changed before the clock moves on, so that the second attempt already finds a proper event
  // stream.
  m_cam.EventType("multipart/mixed; boundary=myboundary");
  m_clock.Advance(1);
  ASSERT_TRUE(m_cam.WaitCount(path, 2, 10000));

  // Parts are read by their own lengths; one too long for the buffer is
  // passed over.
  m_cam.PushEvent(std::string(CHitron2MDReceiver::kMaxPart + 1, 'x'));
  // Arriving intact after the overlong part, this shows that the reader skipped exactly that part
  // and found the next one.
  m_cam.PushEvent("alarm1=1\r\nalarm2=1\r\n");
  m_cam.PushEvent("motion=1\r\nch1_strm1_motion=1\r\n");
  EXPECT_TRUE(WaitUntil([&] { return rec.Count() >= 2; }, 10000));
  // The full list is compared, so the overlong part must not have produced an event of its own.
  EXPECT_EQ(rec.Events(), (std::vector<std::string>{"dio:3/0", "motion:1"}));

  // The camera drops the stream: the next connection after the spacing,
  // and the motion state survives it.
  m_cam.DropEvents();
  // The clock stands still here, so a dropped stream alone must not bring a new connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(m_cam.CountOf(path), 2u);
  m_clock.Advance(20001);
  ASSERT_TRUE(m_cam.WaitCount(path, 3, 10000));
  EXPECT_TRUE(WaitUntil([&] { return rec.Count() >= 3; }, 10000));  // the inputs again, motion unchanged
  // Events are sent on changes only, so "motion:0" can appear only if the receiver still remembers
  // motion as on from before the drop. Had the reconnect reset it, this part would be taken as
  // already off.
  m_cam.PushEvent("ch1_strm1_motion=0\r\n");
  EXPECT_TRUE(WaitUntil([&] { return rec.Has("motion:0"); }, 10000));
  EXPECT_TRUE(receiver.Disconnect());
  // Taken after Disconnect has returned; from then on no callback may reach the recorder, even
  // when the camera sends another part.
  const size_t seen = rec.Count();
  m_cam.PushEvent("alarm1=0");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rec.Count(), seen);
  CCallbackRecorder::s_current = nullptr;
}

// The interval is tested at its edge, and the request count runs on over both clients: the first
// one makes two keep-alive requests, and the second must add none.
TEST_F(Hitron2StreamTest, KeepAliveOnlyForModelACameras) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 120, "/h264");
  ASSERT_TRUE(server.WaitReady());
  // The recorder has run longer than the interval: the first request at once.
  m_clock.Advance(camkittest::MonotonicForMsCount(100000) - m_clock.MonotonicMs());
  CHitron2RTSPClient a;
  a.setUrl(server.Url("/h264").c_str());
  a.SetCallbackFunction(NoFrames, nullptr);
  // The model type and the interval are both set before Start; the client further down leaves them
  // out and so shows the default behaviour.
  a.setModelType(TRUE);
  a.setReplyTimeInterval(58000);
  ASSERT_TRUE(a.Start());
  EXPECT_FALSE(a.Start());  // the stream runs already
  EXPECT_TRUE(server.WaitFor("REQUEST GET_PARAMETER", 10000));
  // Exactly 58000 ms after the first request is still too early; the extra millisecond below
  // triggers the second.
  m_clock.Advance(58000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.Count("REQUEST GET_PARAMETER"), 1u);
  m_clock.Advance(1);
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST GET_PARAMETER") == 2; }, 10000));
  EXPECT_TRUE(a.Stop());
  // The server counts over its whole life, so the next client is recognised by one PLAY more than
  // this.
  const size_t plays = server.Count("REQUEST PLAY");

  CHitron2RTSPClient nx;
  nx.setUrl(server.Url("/h264").c_str());
  nx.SetCallbackFunction(NoFrames, nullptr);
  ASSERT_TRUE(nx.Start());
  // Waits until the second client is playing. Moving the clock earlier would say nothing about
  // keep-alive on a running stream.
  EXPECT_TRUE(WaitUntil([&] { return server.Count("REQUEST PLAY") == plays + 1; }, 10000));
  // More than three intervals of 58000 ms (174000), so a client that did send keep-alives would be
  // due by now.
  m_clock.Advance(200000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.Count("REQUEST GET_PARAMETER"), 2u);
  EXPECT_TRUE(nx.Stop());

  // Stop succeeds on a client that never started, and Start refuses a URL that is not an RTSP one.
  CHitron2RTSPClient idle;
  EXPECT_TRUE(idle.Stop());
  idle.setUrl("http://127.0.0.1/");
  EXPECT_FALSE(idle.Start());
}

// The driver as a connect would leave it.
class CHitron2Probe : public CHitron2IPCam {
 public:
  // Fills in what the PTZ and preset calls rely on, without an RTSP session or a request to the
  // camera. The connected status matters: a driver without it sends no orders, as the idle one in
  // the PTZ test shows.
  void Ready(long port, DWORD ptz) {
    strcpy(m_HostIP, "127.0.0.1");
    m_Port = port;
    m_ModelIndex = 9;
    m_ID = 4;
    m_dwPTZCaps = ptz;
    SetChStatus(qvCamConnected);
  }
};

// The live side of the frame path, keeping the first payload byte of each
// QCIF packet (the test numbers its frames there).
class CQcifSink : public ILivePacketSink {
 public:
  // The sinks in use are saved by the initialisers, before the body puts this object in place of
  // the live one. The record sink is passed on unchanged.
  CQcifSink() : m_live(LivePacketSink()), m_store(RecordPacketSink()) { SetFrameSinks(this, m_store); }
  // Puts back what was found at construction, so sinks that overlap in time have to be destroyed
  // in reverse order.
  ~CQcifSink() override { SetFrameSinks(m_live, m_store); }
  void PutLiveHeader(long, BYTE*, int) override {}
  void PutLivePacket(eLiveSourceType source, long, BYTE*, int, BYTE* payload, int length, BOOL,
                     RECORDING_STATUS) override {
    // The length is checked first, because an empty packet has no payload[0] to read.
    if (source == kLiveSourceQCIF && length > 0) frames.push_back(payload[0]);
  }
  std::vector<int> frames;

 private:
  // Borrowed pointers, kept only to be restored; this class does not delete them.
  ILivePacketSink* m_live;
  IRecordPacketSink* m_store;
};

// Sets the camera generation directly, since the pacing depends on it and no connect is made here.
class CHitron2Pacing : public CHitron2IPCam {
 public:
  explicit CHitron2Pacing(bool modelA) {
    m_ID = 2;
    m_bIsModelA = modelA ? TRUE : FALSE;
  }
};

// With frames 100 ms apart, model A passes one frame in 500 ms and NX one in 200 ms. Of the 20
// frames that leaves 0, 5, 10 and 15 on model A, and the ten even ones on NX.
TEST(Hitron2PacingTest, QcifPassesEveryFifthFrameOnModelAAndEverySecondOnNx) {
  struct Case {
    bool modelA;
    std::vector<int> passed;
  } cases[] = {{true, {0, 5, 10, 15}}, {false, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelA ? "model A" : "NX");
    // Declared before the camera, so the sink is still in place when the camera is destroyed.
    CQcifSink sink;
    CHitron2Pacing cam(c.modelA);
    // Video frames 100 ms apart with an audio frame after each, which
    // leaves the pacing alone.
    for (int i = 0; i < 20; ++i) {
      // The first byte is the frame number, which the sink collects.
      BYTE frame[4] = {static_cast<BYTE>(i), 0, 0, 1};
      const DWORD at = 90000 + 100 * static_cast<DWORD>(i);
      CHitron2IPCam::Hitron2QCIFDataCallback(frame, sizeof(frame), FALSE, at, &cam);
      // The audio frame falls halfway between two video frames. If it counted for the pacing, the
      // video frames passed would no longer be 0, 5, 10 and 15.
      CHitron2IPCam::Hitron2QCIFDataCallback(frame, sizeof(frame), TRUE, at + 50, &cam);
    }
    EXPECT_EQ(sink.frames, c.passed);
    EXPECT_EQ(cam.GetDualStreamingConnectStatus(kDUAL_STREAM_QCIF), qvCamConnected);
  }
  // No frame, no camera: nothing passes.
  CQcifSink sink;
  // A new camera passes its first video frame, as the cases above show, so an empty sink here
  // comes from the null checks and not from the pacing.
  CHitron2Pacing cam(true);
  BYTE frame[4] = {};
  CHitron2IPCam::Hitron2QCIFDataCallback(nullptr, 0, FALSE, 90000, &cam);
  CHitron2IPCam::Hitron2QCIFDataCallback(frame, sizeof(frame), FALSE, 90000, nullptr);
  EXPECT_TRUE(sink.frames.empty());
}

class Hitron2DriverTest : public ::testing::Test {
 protected:
  // Port 0 stands for the fake camera's own port.
  LITE_CONNECT_PARAM Record(const char* model, long port = 0) {
    LITE_CONNECT_PARAM p =
        camkittest::LoopbackCamera(model, port ? port : m_cam.Port(), LITE_MANUFACTORER_HITRON2, LITE_PROTOCOL_UDP);
    p.Brand = LITE_BRAND_ENEO;
    return p;
  }
  // The event receiver asks for its stream from a worker thread, at a moment the test cannot
  // foresee. Leaving that path out keeps the order of the remaining requests fixed.
  std::vector<std::string> Orders() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : m_cam.Log()) {
      if (r.path != "/stream/event_stream.php") out.push_back(r.target);
    }
    return out;
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{camkittest::ShortTimings()};
  CHitron2FakeCamera m_cam;
};

TEST_F(Hitron2DriverTest, ConnectsEachGeneration) {
  if (!rtspgst::Available()) GTEST_SKIP() << "no GStreamer RTSP server";
  rtspgst::GstServer server("none", 60, "/h264", "user", "secret",
                            {"--alias", "1/stream0=/h264", "--alias", "1/stream1=/h264"});
  ASSERT_TRUE(server.WaitReady());
  // The recorder is given the server's port and has a port of its own. That one goes into the
  // camera's config page, so the driver connects through the recorder and its request lines can be
  // read back.
  camkittest::CRtspRecorder rtsp(server.Port());
  const std::string port = std::to_string(rtsp.Port());
  m_cam.Page("config", "rtsp_port=" + port + "\r\nch1_strm1_codec=H264\r\noptions=PTZ AUDIO\r\n");

  // Model A: audio typed from the camera's bit rate, PTZ from its options,
  // the second stream set to CIF.
  {
    CHitron2IPCam cam;
    LITE_CONNECT_PARAM p = Record("NLD-1401");
    ASSERT_TRUE(cam.OnConnect(&p));
    // The list of requests compared next holds one connect's worth, so this second call added
    // nothing.
    EXPECT_TRUE(cam.OnConnect(&p));  // already connecting: nothing asked
    EXPECT_EQ(Orders(),
              (std::vector<std::string>{"/config.txt", "/audio/audio.php?ch=1&app=get",
                                        "/video/video.php?ch=1&app=set&strm=2&ch1_strm2_res=CIF&ch1_strm2_fps=5"
                                        "&ch1_strm2_quality=5"}));
    // Model A opens stream1, while the NX cases below expect stream0.
    EXPECT_EQ(rtsp.Lines().back(), "DESCRIBE rtsp://127.0.0.1:" + port + "/1/stream1 RTSP/1.0");
    EXPECT_EQ(cam.GetPTZCapabilty(), 0x7Fu);
    int most = 0;
    BOOL index = FALSE;
    cam.GetPresetParam(most, index);
    EXPECT_EQ(most, 32);
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(cam.GetAudioPacketType(&type));
    EXPECT_EQ(type, kPACKET_TYPE_G726_24_B_RS3);
    EXPECT_EQ(cam.GetCompressType(), COMPRESS_H264);
    // The event request comes from the receiver's worker, so it has to be waited for; OnConnect
    // may return before it is sent.
    ASSERT_TRUE(m_cam.WaitCount("/stream/event_stream.php", 1, 10000));
    EXPECT_TRUE(cam.OnDisconnect());
    // The capabilities read from the camera's options last only as long as the connection.
    EXPECT_EQ(cam.GetPTZCapabilty(), 0u);
  }
  // Without the bit-rate key: 16 kbit/s.
  m_cam.Page("audio", "snd1_enable=1\r\n");
  {
    CHitron2IPCam cam;
    LITE_CONNECT_PARAM p = Record("NLC-1401");
    ASSERT_TRUE(cam.OnConnect(&p));
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(cam.GetAudioPacketType(&type));
    EXPECT_EQ(type, kPACKET_TYPE_AG726_16);
    cam.OnDisconnect();
  }

  // NX: no PTZ whatever the options say, the second stream set only when
  // it differs, stream 0, G.711, MPEG-4 without the codec key.
  struct NxCase {
    const char* second;
    bool set;
  } nxCases[] = {{"ch1_strm2_res=320x240\r\nch1_strm2_fps=8\r\nch1_strm2_bitrate=300\r\n", false},
                 {"ch1_strm2_res=320x240\r\nch1_strm2_fps=15\r\nch1_strm2_bitrate=300\r\n", true},
                 {"ch1_strm2_res=320x240\r\n", true}};
  m_cam.Page("config", "rtsp_port=" + port + "\r\noptions=PTZ\r\nsnd1_enable=1\r\nsnd1_codec=g726\r\n");
  for (const NxCase& c : nxCases) {
    SCOPED_TRACE(c.second);
    // The orders are counted for each case, so the requests of the previous connect have to go
    // first.
    m_cam.ClearLog();
    m_cam.Page("strm2", c.second);
    CHitron2IPCam cam;
    LITE_CONNECT_PARAM p = Record("NXC-1301M");
    ASSERT_TRUE(cam.OnConnect(&p));
    const std::vector<std::string> orders = Orders();
    // The frame rate appears twice in this one request, 15 first and 8 last. The cases above
    // compare with 8: a page that says 8 sends nothing, one that says 15 does.
    const std::string set =
        "/video/video.php?app=set&ch=1&strm=2&ch1_strm2_res=320x240&ch1_strm2_fps=15&ch1_strm2_bitrate=300"
        "&ch1_strm2_fps=8";
    EXPECT_EQ(std::count(orders.begin(), orders.end(), set), c.set ? 1 : 0);
    // The config page names g726, so the driver has to switch the camera to G711U, and the packet
    // type checked below follows the new codec.
    EXPECT_EQ(std::count(orders.begin(), orders.end(), "/audio/audio.php?ch=1&app=set&snd1_enable=1&snd1_codec=G711U"),
              1);
    EXPECT_EQ(rtsp.Lines().back(), "DESCRIBE rtsp://127.0.0.1:" + port + "/1/stream0 RTSP/1.0");
    EXPECT_EQ(cam.GetPTZCapabilty(), 0u);
    EXPECT_EQ(cam.GetCompressType(), COMPRESS_MPEG4);
    PacketType type = kPACKET_TYPE_NONE;
    EXPECT_TRUE(cam.GetAudioPacketType(&type));
    EXPECT_EQ(type, kPACKET_TYPE_AG711);
    cam.OnDisconnect();
  }

  // Failures: the status goes back; an unknown model asks nothing.
  camkittest::FakeFault missing;
  missing.statusLine = "HTTP/1.0 404 Not Found";
  // Both pages are needed for a connect: the failure of either one ends it and puts the status
  // back to disconnected.
  for (const char* page : {"/config.txt", "/audio/audio.php"}) {
    m_cam.SetFault(page, missing);
    CHitron2IPCam cam;
    LITE_CONNECT_PARAM p = Record("NLD-1401");
    EXPECT_FALSE(cam.OnConnect(&p)) << page;
    EXPECT_EQ(cam.GetChStatus(), qvCamDisconnect) << page;
    // The fault has no limit on its uses. Left in place, the config page would go on failing and
    // the audio page would never be reached.
    m_cam.ClearFault(page);
  }
  m_cam.ClearLog();
  CHitron2IPCam unknown;
  // The driver needs the whole model name; "NLD" is merely the start of "NLD-1401", which
  // connected above.
  LITE_CONNECT_PARAM p = Record("NLD");
  EXPECT_FALSE(unknown.OnConnect(&p));
  EXPECT_EQ(unknown.GetChStatus(), qvCamDisconnect);
  EXPECT_TRUE(m_cam.Log().empty());
}

TEST_F(Hitron2DriverTest, PtzOrdersAndPresets) {
  // Never connected, so moves and preset calls end without a request.
  CHitron2IPCam idle;
  idle.PanRight();
  idle.GoToPreset(1);
  idle.SetPreset(1, "Door");
  EXPECT_TRUE(m_cam.Log().empty());

  CHitron2Probe cam;
  cam.Ready(m_cam.Port(), 0x7F);
  cam.PanRight();
  cam.PanLeft();
  cam.TiltDown();
  cam.TiltUp();
  cam.ZoomWide();
  cam.ZoomTele();
  cam.Home();
  cam.UpRight();
  cam.UpLeft();
  cam.DownRight();
  cam.DownLeft();
  cam.FocusNear();
  cam.FocusFar();
  // PanStop, TiltStop and TiltPanStop all send the same "move=stop", which is why it appears three
  // times in the list below.
  cam.PanStop();
  cam.TiltStop();
  cam.TiltPanStop();
  cam.ZoomStop();
  cam.FocusStop();
  // Presets count from 0 in the driver and from 1 in the camera, so 2 is sent as "preset=3".
  cam.GoToPreset(2);
  const std::string p = "/ptz/control.php?";
  EXPECT_EQ(m_cam.Targets("/ptz/control.php"),
            (std::vector<std::string>{p + "move=right", p + "move=left", p + "move=down", p + "move=up",
                                      p + "zoom=wide", p + "zoom=tele", p + "move=home", p + "move=upright",
                                      p + "move=upleft", p + "move=downright", p + "move=downleft", p + "focus=near",
                                      p + "focus=far", p + "move=stop", p + "move=stop", p + "move=stop",
                                      p + "zoom=stop", p + "focus=stop", p + "preset=3"}));
  EXPECT_EQ(m_cam.LogOf("/ptz/control.php")[0].Header("Authorization"), "");

  // Presets: the camera counts from 1; a name only once it took one.
  m_cam.ClearLog();
  // Of these three calls one reaches the camera, as "presetsave=4". An empty name is refused, and
  // so is index 32, because the 32 presets have the indexes 0 to 31.
  cam.SetPreset(3, "Gate");
  cam.SetPreset(4, "");
  cam.SetPreset(32, "Past");
  EXPECT_EQ(m_cam.Targets("/ptz/control.php"), (std::vector<std::string>{p + "presetsave=4"}));
  EXPECT_STREQ(cam.GetPresetName(3), "Gate");
  EXPECT_STREQ(cam.GetPresetName(32), "");
  camkittest::FakeFault refused;
  refused.statusLine = "HTTP/1.0 500 Internal Server Error";
  m_cam.SetFault("/ptz/control.php", refused);
  cam.SetPreset(5, "Yard");
  // The name is stored after the camera accepts the preset, so a refused order leaves it empty.
  EXPECT_STREQ(cam.GetPresetName(5), "");
  m_cam.ClearFault("/ptz/control.php");

  // The save order carried a number and no name, so "Gate" cannot come from the camera.
  // SyncPresetPoint finds it for a second driver object with the same m_ID, which means the name
  // is kept outside the first one.
  CHitron2Probe other;
  other.Ready(m_cam.Port(), 0);
  EXPECT_TRUE(other.SyncPresetPoint());
  EXPECT_STREQ(other.GetPresetName(3), "Gate");
  int most = -1;
  BOOL index = FALSE;
  other.GetPresetParam(most, index);
  // Without PTZ capabilities the driver offers no presets, even though their names can still be
  // read.
  EXPECT_EQ(most, 0);
  m_cam.ClearLog();
  // Clearing drops the stored name and does not tell the camera.
  cam.ClearPreset(3);
  EXPECT_STREQ(cam.GetPresetName(3), "");
  EXPECT_TRUE(m_cam.Log().empty());
  EXPECT_FALSE(idle.SyncPresetPoint());
}

}  // namespace
}  // namespace hitron2test
