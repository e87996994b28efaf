// The RTSP stream source against a scripted camera: choice of subsessions
// and sinks, parameter sets, options, keep-alives, Start and Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <mutex>
#include <thread>

#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPClient/groupsock/GroupsockHelper.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTSPClient.h"
#include "RTSPSourceTestUtil.h"
#include "support/TestRoot.h"

using namespace sourcetest;

namespace {

// Reads what the tests check of a source's inner state.
class Probe : public CRTSPSourceImp {
 public:
  // Read on the thread that set it, with no stream running.
  const void* EnvUserData() const NO_THREAD_SAFETY_ANALYSIS { return m_dwEnvUserData; }
  const char* TrackId() const { return m_desiredTrackId; }
  DWORD VideoSize() const { return m_dwSinkVideoSize; }
  DWORD AudioSize() const { return m_dwSinkAudioSize; }
  MediaSession* Session() const { return m_session; }
};

const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0x95, 0xA8, 0x28, 0x0F, 0x64};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};
const std::string kSprop = "sprop-parameter-sets=" + Base64(kSps) + "," + Base64(kPps);
const Bytes kParams = Cat(Prefixed(kSps), Prefixed(kPps));
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x33, 0x44, 0x55, 0x66};
const Bytes kP = {0x41, 0x9A, 0x02, 0x03, 0x04, 0x05};

int64_t SourceMsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

class SourceFixture : public ::testing::Test {
 protected:
  void SetUp() override { RTSPClient::setDefaultWaitMs(1000); }
  void TearDown() override {
    source.Stop();
    camera.Finish();
    RTSPClient::setDefaultWaitMs(5000);
  }
  // A camera with these media; source on it over TCP unless udp.
  void Serve(const std::vector<Media>& media, bool udp = false) {
    camera.sdp = MakeSdp(media);
    camera.Start();
    source.setUrl(camera.Url().c_str());
    source.setStreamUseTCP(udp ? FALSE : TRUE);
    source.SetCallbackFunction(FrameLog::OnFrame, &log);
  }
  std::vector<std::string> SetupTracks() {
    std::vector<std::string> tracks;
    for (const std::string& r : camera.Requests()) {
      if (r.compare(0, 6, "SETUP ") != 0) continue;
      std::string url = r.substr(6, r.find(' ', 6) - 6);
      tracks.push_back(url.substr(url.rfind('/') + 1));
    }
    return tracks;
  }

  vigiltest::CTestRoot root;
  FakeCamera camera;
  Probe source;
  FrameLog log;
};

TEST(RTSPSourceSetters, InitialStateAndLimits) {
  CRTSPSource* created = CreateRTSPSource();
  ASSERT_NE(created, nullptr);
  EXPECT_STREQ(created->getUrl(), "");
  EXPECT_STREQ(created->getUserAgent(), "");
  EXPECT_EQ(created->getDesiredPortNum(), 0u);
  EXPECT_EQ(created->getStreamUseTCP(), FALSE);
  ReleaseRTSPSource(created);
  ReleaseRTSPSource(nullptr);

  Probe p;
  EXPECT_EQ(p.VideoSize(), 262144u);
  EXPECT_EQ(p.AudioSize(), 81920u);
  p.SetNullSinkVideoBufferSize(0);
  p.SetNullSinkAudioBufferSize(0);
  EXPECT_EQ(p.VideoSize(), 262144u);
  EXPECT_EQ(p.AudioSize(), 81920u);
  p.SetNullSinkVideoBufferSize(5000);
  EXPECT_EQ(p.VideoSize(), 5000u);

  std::string agent(70, 'a');
  agent[62] = 'Z';
  p.setUserAgent(agent.c_str());
  EXPECT_EQ(std::string(p.getUserAgent()), agent.substr(0, 63));
  p.setUserAgent("");
  p.setUserAgent(nullptr);
  EXPECT_EQ(std::string(p.getUserAgent()), agent.substr(0, 63));

  p.setDesiredTrack("track-with-a-long-name");
  EXPECT_STREQ(p.TrackId(), "track-with-a-lo");
}

TEST(RTSPSourceStartStop, BadSchemeStartsNoThreadAndStopForgetsTheLabel) {
  Probe p;
  for (const char* url : {"RTSP://127.0.0.1/x", "http://127.0.0.1/x", "rtsp:/127.0.0.1", ""}) {
    p.setUrl(url);
    EXPECT_EQ(p.Start(), FALSE) << url;
    EXPECT_EQ(p.ThreadExists(), FALSE) << url;
  }
  static const char label[] = "cam1";
  p.setEnvUserData(label, 4);
  EXPECT_EQ(p.EnvUserData(), label);
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(p.Stop(), TRUE);
  EXPECT_LT(SourceMsSince(t), 100);
  EXPECT_EQ(p.EnvUserData(), nullptr);
}

TEST(RTSPSourceParams, SpropParameterSetsTable) {
  struct Case {
    std::string value;
    Bytes expect;
  } cases[] = {
      {Base64(kSps) + "," + Base64(kPps), kParams},
      {Base64(kSps), Prefixed(kSps)},
      {"aM48gA==", Prefixed(kPps)},
      {"aM48gA", Prefixed(kPps)},                             // no padding: a final group of two characters
      {"aM4 8g=A", Prefixed(kPps)},                           // blanks and '=' are skipped
      {",aM48gA==", Cat(Bytes{0, 0, 0, 1}, Prefixed(kPps))},  // an empty record still gets its start code
      {"", {}},
  };
  for (const Case& c : cases) {
    unsigned n = 99;
    unsigned char* out = parseH264ConfigStr(c.value.c_str(), n);
    EXPECT_EQ(Bytes(out, out + n), c.expect) << c.value;
    delete[] out;
  }
}

TEST(RTSPSourceLabel, TheDefaultLabelHoldsNoCredentials) {
  struct Case {
    const char* url;
    const char* label;
  } cases[] = {
      {"rtsp://user:secret@10.0.0.5:554/live.sdp", "rtsp://10.0.0.5:554/live.sdp"},
      {"rtsp://user@10.0.0.5/a@b", "rtsp://10.0.0.5/a@b"},
      {"rtsp://us%40er:p@ss@10.0.0.5/x", "rtsp://10.0.0.5/x"},
      {"rtsp://10.0.0.5/live.sdp", "rtsp://10.0.0.5/live.sdp"},
  };
  for (const Case& c : cases) EXPECT_STREQ(CRTSPSourceImp::LabelForUrl(c.url).c_str(), c.label) << c.url;
}

// H.264 with parameter sets in the SDP, and the options that change where
// they go and which sink gets the units.
TEST_F(SourceFixture, H264ParameterSetsGoInFrontOfTheFirstUnitAndKeyFrames) {
  camera.media = H264Packets(0, {kP, kP, kIdr});
  Serve({{"video", 96, "H264/90000", "packetization-mode=1;" + kSprop, "track1"}});
  ASSERT_EQ(source.Start(), TRUE);
  ASSERT_TRUE(log.WaitFor(3));
  auto f = log.Frames();
  EXPECT_EQ(f[0].data, Cat(kParams, Prefixed(kP)));
  EXPECT_EQ(f[1].data, Prefixed(kP));
  EXPECT_EQ(f[2].data, Cat(kParams, Prefixed(kIdr)));
  EXPECT_EQ(f[0].audio, FALSE);
  EXPECT_NE(std::string(source.getSDPDescription()).find("sprop-parameter-sets"), std::string::npos);
}

TEST_F(SourceFixture, NotAppendSpsPpsHandsTheParameterSetsOverOnceBeforeStartReturns) {
  camera.media = H264Packets(0, {kIdr});
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  source.setNotAppendSPSPPSinH264NullSink(TRUE);
  ASSERT_EQ(source.Start(), TRUE);
  // Handed over before PLAY, so it is there when Start returns.
  ASSERT_GE(log.Count(), 1u);
  ASSERT_TRUE(log.WaitFor(2));
  auto f = log.Frames();
  EXPECT_EQ(f[0].data, kParams);
  EXPECT_EQ(f[0].audio, FALSE);
  EXPECT_EQ(f[1].data, Prefixed(kIdr));
}

TEST_F(SourceFixture, SinkChoiceTable) {
  struct Case {
    const char* name;
    std::string fmtp;
    std::function<void(Probe&)> option;
    Bytes first;  // what the first unit becomes
  } cases[] = {
      {"not append SDP", kSprop, [](Probe& p) { p.setNotAppendSDP(TRUE); }, Prefixed(kIdr)},
      {"no sprop: plain sink", "packetization-mode=1", [](Probe&) {}, kIdr},
      {"empty sprop: H.264 sink, nothing in front", "sprop-parameter-sets=", [](Probe&) {}, Prefixed(kIdr)},
      {"Santec: plain sink", kSprop, [](Probe& p) { p.setSantecH264Sink(TRUE); }, kIdr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCamera cam;
    cam.media = H264Packets(0, {kIdr});
    cam.sdp = MakeSdp({{"video", 96, "H264/90000", c.fmtp, "track1"}});
    cam.Start();
    Probe p;
    FrameLog frames;
    p.setUrl(cam.Url().c_str());
    p.setStreamUseTCP(TRUE);
    p.SetCallbackFunction(FrameLog::OnFrame, &frames);
    c.option(p);
    ASSERT_EQ(p.Start(), TRUE);
    ASSERT_TRUE(frames.WaitFor(1));
    EXPECT_EQ(frames.Frames()[0].data, c.first);
    p.Stop();
  }
}

TEST_F(SourceFixture, SdpDoNotTellUsItIsH264GivesEverySubsessionTheH264Sink) {
  const Bytes audio = {0x7F, 0x7E, 0x7D, 0x7C};
  camera.media = H264Packets(0, {kIdr});
  for (auto& p : H264Packets(1, {audio}, 500, 0)) camera.media.push_back(p);
  Serve({{"video", 96, "H264/90000", "", "track1"}, {"audio", 0, "", "", "track2"}});
  source.setSDPDoNotTellUsItIsH264(TRUE);
  ASSERT_EQ(source.Start(), TRUE);
  ASSERT_TRUE(log.WaitFor(2));
  auto f = log.Frames();
  EXPECT_EQ(f[0].data, Prefixed(kIdr));
  EXPECT_EQ(f[0].audio, FALSE);
  EXPECT_EQ(f[1].data, audio);
  EXPECT_EQ(f[1].audio, TRUE);
}

TEST_F(SourceFixture, DynacolorWorkaroundGathersTwoUnitsPerFrame) {
  const Bytes slice1 = {0x25, 0xB8, 1, 2, 3}, slice2 = {0x25, 0x00, 4, 5};
  camera.media = H264Packets(0, {slice1, slice2});
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  source.setDynacolorMergeNALWorkAround(TRUE);
  ASSERT_EQ(source.Start(), TRUE);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.Frames()[0].data, Cat(Prefixed(slice1), Prefixed(slice2)));
}

TEST_F(SourceFixture, VideoOnlyAndDesiredTrackChooseTheSubsessions) {
  const std::vector<Media> media = {{"audio", 0, "", "", "track0"},
                                    {"video", 96, "H264/90000", kSprop, "track1"},
                                    {"video", 97, "H264/90000", kSprop, "track2"}};
  struct Case {
    bool videoOnly;
    const char* track;
    std::vector<std::string> setups;
  } cases[] = {
      {true, "", {"track1"}},
      {false, "track2", {"track0", "track2"}},
      {true, "track2", {"track2"}},
      {false, "", {"track0", "track1"}},  // one video, one audio
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.track) + (c.videoOnly ? " video only" : ""));
    FakeCamera cam;
    cam.sdp = MakeSdp(media);
    cam.Start();
    Probe p;
    p.setUrl(cam.Url().c_str());
    p.setStreamUseTCP(TRUE);
    p.setVideoOnly(c.videoOnly ? TRUE : FALSE);
    p.setDesiredTrack(c.track);
    ASSERT_EQ(p.Start(), TRUE);
    std::vector<std::string> tracks;
    for (const std::string& r : cam.Requests()) {
      if (r.compare(0, 6, "SETUP ") != 0) continue;
      std::string url = r.substr(6, r.find(' ', 6) - 6);
      tracks.push_back(url.substr(url.rfind('/') + 1));
    }
    EXPECT_EQ(tracks, c.setups);
    int sinks = 0;
    MediaSubsessionIterator it(*p.Session());
    while (MediaSubsession* sub = it.next()) sinks += sub->sink != nullptr;
    EXPECT_EQ(sinks, static_cast<int>(c.setups.size()));
    p.Stop();
  }
}

TEST_F(SourceFixture, UdpSocketBuffersFollowTheSocketBufferSetting) {
  for (int setting : {204800, 204801}) {
    SCOPED_TRACE(setting);
    FakeCamera cam;
    cam.sdp = MakeSdp({{"video", 96, "H264/90000", kSprop, "track1"}, {"audio", 0, "", "", "track2"}});
    cam.Start();
    Probe p;
    p.setUrl(cam.Url().c_str());
    p.setSocketBuffer(setting);
    ASSERT_EQ(p.Start(), TRUE);
    rtsptest::TestLoop loop;
    unsigned video = 0, audio = 0;
    MediaSubsessionIterator it(*p.Session());
    while (MediaSubsession* sub = it.next()) {
      unsigned size = getReceiveBufferSize(loop.env(), sub->rtpSocket()->socketNum());
      (strcmp(sub->mediumName(), "video") == 0 ? video : audio) = size;
    }
    // What a fresh socket gets for the sizes asked.
    int probe = setupDatagramSocket(loop.env(), Port(0));
    unsigned expectVideo = setReceiveBufferTo(loop.env(), probe, setting > 204800 ? setting : 262144);
    rtsptest::UdpPeer unused;
    close(probe);
    EXPECT_EQ(video, expectVideo);
    if (setting > 204800) {
      EXPECT_EQ(audio, expectVideo);
    } else {
      EXPECT_LT(audio, video);
    }
    p.Stop();
  }
}

TEST_F(SourceFixture, DefaultApplicationNamesCountUpAndAUserAgentIsCut) {
  std::vector<std::string> agents;
  for (int i = 0; i < 3; ++i) {
    FakeCamera cam;
    cam.sdp = MakeSdp({{"video", 96, "H264/90000", kSprop, "track1"}});
    cam.Start();
    Probe p;
    p.setUrl(cam.Url().c_str());
    p.setStreamUseTCP(TRUE);
    if (i == 2) p.setUserAgent(std::string(70, 'u').c_str());
    ASSERT_EQ(p.Start(), TRUE);
    agents.push_back(rtspfake::Header(cam.Requests()[0], "User-Agent"));
    p.Stop();
  }
  ASSERT_EQ(agents[0].compare(0, 12, "ZYLO_Halvane"), 0) << agents[0];
  EXPECT_EQ(atoi(agents[1].c_str() + 12), atoi(agents[0].c_str() + 12) + 1);
  EXPECT_EQ(agents[2], std::string(63, 'u'));
}

TEST_F(SourceFixture, PlayRefusedTearsDownAndStartFails) {
  camera.playStatus = "454 Session Not Found";
  int threads = ThreadCount();
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  EXPECT_EQ(source.Start(), FALSE);
  EXPECT_EQ(source.ThreadExists(), FALSE);
  EXPECT_TRUE(camera.WaitForMethod("TEARDOWN"));
  camera.Finish();
  EXPECT_EQ(SettledThreadCount(threads), threads);
}

TEST_F(SourceFixture, KeepAlivesFromAnotherThreadReachTheCameraOnlyWhileRunning) {
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  source.SendOptions();
  source.getMediaSessionParameter();
  EXPECT_TRUE(camera.Methods().empty());
  ASSERT_EQ(source.Start(), TRUE);
  std::thread keepAlive([&] {
    source.SendOptions();
    source.getMediaSessionParameter();
  });
  keepAlive.join();
  auto m = camera.Methods();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[m.size() - 2], "OPTIONS");
  EXPECT_EQ(m.back(), "GET_PARAMETER");
  EXPECT_TRUE(rtspfake::Header(camera.Requests().back(), "Session").find("4F3E2D1C") != std::string::npos);
  source.Stop();
  size_t before = camera.Requests().size();
  source.SendOptions();
  EXPECT_EQ(camera.Requests().size(), before);
}

TEST_F(SourceFixture, StopIsPromptTearsDownAndLeavesNoThread) {
  int threads = ThreadCount();
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  ASSERT_EQ(source.Start(), TRUE);
  EXPECT_EQ(ThreadCount(), threads + 2);  // the stream thread and the camera's script
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(source.Stop(), TRUE);
  EXPECT_LT(SourceMsSince(t), 500);
  EXPECT_TRUE(camera.WaitForMethod("TEARDOWN"));
  camera.Finish();
  EXPECT_EQ(SettledThreadCount(threads), threads);
  // Started again, it works as before.
  FakeCamera again;
  again.sdp = camera.sdp;
  again.media = H264Packets(0, {kIdr});
  again.Start();
  source.setUrl(again.Url().c_str());
  ASSERT_EQ(source.Start(), TRUE);
  EXPECT_TRUE(log.WaitFor(1));
  source.Stop();
}

// Stop from inside the frame callback neither deadlocks nor waits; the
// stream ends, and the next Stop joins the thread.
struct StopFromCallback {
  CRTSPSourceImp* source;
  bool startAgain = false;
  std::atomic<int> frames{0};
  std::atomic<int64_t> stopMs{-1};
  std::atomic<int> restarted{-1};
  static void OnFrame(BYTE*, int, BOOL, DWORD, LPVOID user) {
    StopFromCallback* self = static_cast<StopFromCallback*>(user);
    if (self->frames++ != 0) return;
    auto t = std::chrono::steady_clock::now();
    self->source->Stop();
    self->stopMs = SourceMsSince(t);
    if (self->startAgain) self->restarted = self->source->Start();
  }
};

// A Start while the stopped stream's thread still waits to be joined fails
// and leaves the stop in force: the stream still ends.
TEST_F(SourceFixture, StartBeforeTheStoppedThreadIsJoinedFailsAndTheStopHolds) {
  camera.media = H264Packets(0, {kIdr, kP, kP});
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  StopFromCallback cb;
  cb.source = &source;
  cb.startAgain = true;
  source.SetCallbackFunction(StopFromCallback::OnFrame, &cb);
  ASSERT_EQ(source.Start(), TRUE);
  EXPECT_TRUE(camera.WaitForMethod("TEARDOWN"));
  EXPECT_EQ(FALSE, cb.restarted.load());
  source.Stop();
  EXPECT_EQ(source.ThreadExists(), FALSE);
}

// A reply listing hundreds of media: the source reads a bounded number and
// initiates and sets up one video and one audio subsession.
TEST_F(SourceFixture, HundredsOfMediaInTheReplySetUpOneVideoAndOneAudio) {
  camera.media = H264Packets(0, {kIdr, kP});
  camera.sdp = MakeSdp({{"video", 96, "H264/90000", kSprop, "v0"}, {"audio", 0, "", "", "a0"}});
  // Bare sections keep the reply within the client's 20000 bytes.
  for (int i = 0; i < 259; ++i) camera.sdp += "m=video 0 RTP/AVP 26\r\nm=audio 0 RTP/AVP 0\r\n";
  camera.Start();
  source.setUrl(camera.Url().c_str());
  source.setStreamUseTCP(TRUE);
  source.SetCallbackFunction(FrameLog::OnFrame, &log);
  ASSERT_EQ(source.Start(), TRUE);
  EXPECT_EQ(SetupTracks(), (std::vector<std::string>{"v0", "a0"}));
  EXPECT_LE(source.Session()->numSubsessions(), MediaSession::kMaxSubsessions);
  int initiated = 0;
  MediaSubsessionIterator it(*source.Session());
  while (MediaSubsession* sub = it.next()) initiated += sub->readSource() != nullptr;
  EXPECT_EQ(2, initiated);
  EXPECT_TRUE(log.WaitFor(1));
  source.Stop();
}

TEST_F(SourceFixture, StopFromInsideTheCallbackEndsTheStreamWithoutDeadlock) {
  camera.media = H264Packets(0, {kIdr, kP, kP});
  int threads = ThreadCount();
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  StopFromCallback cb;
  cb.source = &source;
  source.SetCallbackFunction(StopFromCallback::OnFrame, &cb);
  ASSERT_EQ(source.Start(), TRUE);
  ASSERT_TRUE(camera.WaitForMethod("TEARDOWN"));
  EXPECT_GE(cb.stopMs.load(), 0);
  EXPECT_LT(cb.stopMs.load(), 50);
  EXPECT_EQ(source.ThreadExists(), TRUE);  // waiting to be joined
  auto t = std::chrono::steady_clock::now();
  source.Stop();
  EXPECT_LT(SourceMsSince(t), 500);
  EXPECT_EQ(source.ThreadExists(), FALSE);
  camera.Finish();
  EXPECT_EQ(SettledThreadCount(threads), threads);
}

// A picture that comes with the PLAY reply reaches the callback inside Start;
// a Stop from there ends the stream, and Start still reports it started
// without waiting for the thread it can no longer join.
TEST_F(SourceFixture, StopFromTheCallbackInsideStartLeavesStartTrue) {
  camera.media = H264Packets(0, {kIdr, kP, kP});
  camera.firstPacketBeforePlayReply = true;
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  StopFromCallback cb;
  cb.source = &source;
  source.SetCallbackFunction(StopFromCallback::OnFrame, &cb);
  auto t = std::chrono::steady_clock::now();
  ASSERT_EQ(source.Start(), TRUE);
  EXPECT_LT(SourceMsSince(t), 2000);
  EXPECT_GE(cb.stopMs.load(), 0);  // the callback ran before Start returned
  ASSERT_TRUE(camera.WaitForMethod("TEARDOWN"));
  t = std::chrono::steady_clock::now();
  source.Stop();
  EXPECT_LT(SourceMsSince(t), 500);
  EXPECT_EQ(source.ThreadExists(), FALSE);
}

TEST_F(SourceFixture, ACameraThatGoesAwayStopsTheFramesAndStopStaysPrompt) {
  camera.media = H264Packets(0, {kIdr, kP});
  camera.closeAfterMedia = true;
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  ASSERT_EQ(source.Start(), TRUE);
  ASSERT_TRUE(log.WaitFor(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(log.Count(), 2u);
  auto t = std::chrono::steady_clock::now();
  source.Stop();
  EXPECT_LT(SourceMsSince(t), 2500);  // a TEARDOWN that cannot be sent fails within one wait
}

// Interleaved media that comes one byte per TCP segment: every frame arrives
// whole, the stream thread sleeps between the bytes instead of spinning, and
// Stop in the middle of it is as prompt as ever.
TEST_F(SourceFixture, InterleavedMediaTricklingByteByByteArrivesWholeWithoutSpinning) {
  std::vector<Bytes> units;
  for (int i = 0; i < 12; ++i) units.push_back(i == 0 ? kIdr : kP);
  camera.media = H264Packets(0, units);
  // More to come when Stop is called.
  std::vector<FakeCamera::Packet> more = H264Packets(0, units, 200);
  camera.media.insert(camera.media.end(), more.begin(), more.end());
  camera.trickleGapUs = 1000;
  Serve({{"video", 96, "H264/90000", kSprop, "track1"}});
  ASSERT_EQ(source.Start(), TRUE);
  auto wallStart = std::chrono::steady_clock::now();
  std::clock_t cpuStart = std::clock();
  ASSERT_TRUE(log.WaitFor(units.size(), 10000));
  double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  int64_t wallMs = SourceMsSince(wallStart);
  auto f = log.Frames();
  EXPECT_EQ(f[0].data, Cat(kParams, Prefixed(kIdr)));
  for (size_t i = 1; i < units.size(); ++i) EXPECT_EQ(f[i].data, Prefixed(kP)) << i;
  // About 300 bytes a millisecond apart: a loop that spun on them would
  // take a whole processor for the time.
  EXPECT_LT(cpuMs, 0.5 * static_cast<double>(wallMs)) << wallMs;
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(source.Stop(), TRUE);
  EXPECT_LT(SourceMsSince(t), 500);
}

TEST(RTSPSourceBadPeers, StartFailsWithinTheClientWaits) {
  vigiltest::CTestRoot root;
  RTSPClient::setDefaultWaitMs(500);
  // A port nobody listens on refuses at once; a camera that accepts and never
  // answers, or closes at once, fails within a wait.
  rtspfake::Server silent, closing;
  silent.Run([](rtspfake::Server& s) {
    rtspfake::Conn c = s.Accept(3000);
    c.WaitClosed(3000);
  });
  closing.Run([](rtspfake::Server& s) { s.Accept(3000); });
  struct Case {
    std::string url;
    int maxMs;
  } cases[] = {
      {"rtsp://127.0.0.1:" + std::to_string(vigiltest::FreeTcpPort()) + "/x", 300},
      {silent.Url(), 1500},
      {closing.Url(), 1500},
  };
  int threads = ThreadCount();
  for (const Case& c : cases) {
    CRTSPSourceImp p;
    p.setUrl(c.url.c_str());
    auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(p.Start(), FALSE) << c.url;
    EXPECT_LT(SourceMsSince(t), c.maxMs) << c.url;
    EXPECT_EQ(p.ThreadExists(), FALSE);
  }
  silent.Join();
  closing.Join();
  EXPECT_EQ(ThreadCount(), threads - 2);
  RTSPClient::setDefaultWaitMs(5000);
}

// The overflow message names the stream by its label: the URL without its
// credentials, or the driver's own label.
TEST_F(SourceFixture, OverflowMessagesNameTheStreamWithoutCredentials) {
  static const char kDriverLabel[] = "Camera#03";
  for (bool driverLabel : {false, true}) {
    SCOPED_TRACE(driverLabel ? "driver label" : "URL");
    FakeCamera cam;
    cam.media = H264Packets(0, {Bytes(3000, 0x11)}, 100, 96);
    cam.sdp = MakeSdp({{"video", 96, "GT.METADATA/90000", "", "track1"}});
    cam.Start();
    std::string url = cam.Url();
    std::string withAccount = "rtsp://admin:Pa55word@" + url.substr(7);
    Probe p;
    FrameLog frames;
    p.setUrl(withAccount.c_str());
    p.setStreamUseTCP(TRUE);
    p.SetNullSinkVideoBufferSize(1000);
    p.SetCallbackFunction(FrameLog::OnFrame, &frames);
    if (driverLabel) p.setEnvUserData(kDriverLabel, static_cast<int>(strlen(kDriverLabel)));
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(p.Start(), TRUE);
    ASSERT_TRUE(frames.WaitFor(1));
    p.Stop();
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string label = driverLabel ? kDriverLabel : url;
    EXPECT_NE(err.find("[" + label + "] MultiFramedRTPSource::doGetNextFrame1()"), std::string::npos) << err;
    EXPECT_EQ(err.find("Pa55word"), std::string::npos) << err;
    EXPECT_EQ(frames.Frames()[0].data.size(), 1000u);
  }
}

// The header-extension and padding callbacks reach video packets only; the
// extension comes before the frame its packet completes. A BYE from the
// camera does not end the stream.
struct HookLog {
  std::mutex lock;
  std::vector<std::string> events;
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> l(lock);
    events.push_back(e);
  }
  static void OnExt(BYTE* buf, int len, LPVOID user) {
    static_cast<HookLog*>(user)->Add("ext" + std::to_string(len) + ":" + std::to_string(buf[len - 1]));
  }
  static void OnPadding(BYTE*, int len, LPVOID user) { static_cast<HookLog*>(user)->Add("pad" + std::to_string(len)); }
  static void OnFrame(BYTE* data, int length, BOOL audio, DWORD, LPVOID user) {
    static_cast<HookLog*>(user)->Add(std::string(audio ? "audio" : "video") + std::to_string(length) + ":" +
                                     std::to_string(data[length - 1]));
  }
};

TEST_F(SourceFixture, RtpHooksReachVideoPacketsOnlyAndABYEEndsNothing) {
  auto packet = [](unsigned char pt, uint16_t seq, unsigned char last, bool ext, unsigned padding) {
    rtsptest::RtpSpec spec;
    spec.pt = pt;
    spec.seq = seq;
    spec.ts = seq * 3000u;
    spec.marker = true;
    spec.hasExtension = ext;
    spec.extBody = {1, 2, 3, last};
    spec.padding = padding;
    return rtsptest::BuildRtp(spec, {0x41, 0x9A, 7, last});
  };
  Bytes bye = {0x81, 203, 0, 1, 0x11, 0x22, 0x33, 0x44};
  camera.media = {{0, packet(96, 10, 1, true, 0), false},
                  {1, packet(0, 50, 2, true, 4), false},
                  {0, bye, true},
                  {0, packet(96, 11, 3, false, 4), false},
                  {0, packet(96, 12, 4, true, 0), false}};
  Serve({{"video", 96, "H264/90000", "", "track1"}, {"audio", 0, "", "", "track2"}});
  HookLog hooks;
  unsigned char extBuf[64];
  source.SetRTPExtCallbackFunction(HookLog::OnExt, &hooks, extBuf, sizeof extBuf);
  source.SetRTPPaddingCallbackFunction(HookLog::OnPadding, &hooks);
  source.SetCallbackFunction(HookLog::OnFrame, &hooks);
  ASSERT_EQ(source.Start(), TRUE);
  auto t = std::chrono::steady_clock::now();
  while (SourceMsSince(t) < 3000) {
    {
      std::lock_guard<std::mutex> l(hooks.lock);
      if (hooks.events.size() >= 7) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard<std::mutex> l(hooks.lock);
  EXPECT_EQ(hooks.events,
            (std::vector<std::string>{"ext8:1", "video4:1", "audio4:2", "pad3", "video4:3", "ext8:4", "video4:4"}));
}

}  // namespace
