// The media of a live stream as the test viewer reads it: the 1.0 and 2.0
// forms byte for byte, the start at a key frame, the status tag, the 2.0
// audio and video switches, the viewer's answers, and viewers that stop
// reading.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/IPCamStatus.h"
#include "servers/LiveServerFixture.h"

namespace livetest {
namespace {

constexpr WORD I = kPACKET_TYPE_I;
constexpr WORD P = kPACKET_TYPE_P;
constexpr WORD A = kPACKET_TYPE_AUDIO;

class LiveMediaTest : public LiveServerTest {
 protected:
  void TearDown() override {
    m_server->KillAll();
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
      g_statInfo.g_bMotionOnEdgeHappened[c] = FALSE;
      g_statInfo.g_bDigitalInputHappened[c] = 0;
    }
    LiveServerTest::TearDown();
  }
  Bytes Header64(char mark) {
    Bytes h(64, static_cast<BYTE>(mark));
    memcpy(h.data(), "H264", 4);
    return h;
  }
};

// The packet as the viewer must see it: the tag bytes FF and tag.
Bytes Tagged(Bytes packet, BYTE tag) {
  packet[0] = 0xFF;
  packet[1] = tag;
  return packet;
}

Bytes Le32(uint32_t v) { return Bytes(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4); }

Bytes Record(uint32_t length, uint64_t time, uint8_t sync, uint16_t type, uint32_t seq, uint32_t status) {
  Bytes r = Le32(0);
  Bytes l = Le32(length);
  r.insert(r.end(), l.begin(), l.end());
  r.insert(r.end(), reinterpret_cast<BYTE*>(&time), reinterpret_cast<BYTE*>(&time) + 8);
  r.push_back(sync);
  r.push_back(1);
  r.insert(r.end(), reinterpret_cast<BYTE*>(&type), reinterpret_cast<BYTE*>(&type) + 2);
  Bytes s = Le32(seq), st = Le32(status);
  r.insert(r.end(), s.begin(), s.end());
  r.insert(r.end(), st.begin(), st.end());
  return r;
}

Bytes ReadBytes(CQvspClient& c, size_t n) {
  Bytes b(n);
  EXPECT_TRUE(c.ReadExact(b.data(), n, 5000));
  return b;
}

TEST_F(LiveMediaTest, BothFormsByteForByte) {
  const DWORD viewer = Login();
  const Bytes header = Header64('h');
  Pool()->PutHeader(0, const_cast<BYTE*>(header.data()), 64);
  Put(Pool(), 0, P, 0, Payload(1));
  Put(Pool(), 0, I, 40, Payload(2), FALSE, kRECORDING_STATUS_RECORDING);
  const Bytes key = Packet(I, 40, Payload(2));

  QvspStream v1 = Open("QVSP/1.0", "0", viewer);
  ASSERT_EQ(200, v1.play.code);
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n", v1.play.raw);
  Bytes want1 = Le32(static_cast<uint32_t>(key.size()));
  const Bytes tagged = Tagged(key, 0x21);
  want1.insert(want1.end(), tagged.begin(), tagged.end());
  EXPECT_EQ(want1, ReadBytes(*v1.media, want1.size()));

  QvspStream v2 = Open("QVSP/2.0", "10000_Original", viewer);
  ASSERT_EQ(200, v2.play.code);
  Bytes want2 = Le32(28);
  Bytes rec = Record(64, 0, 0, kPACKET_TYPE_HEADER, 0, 0);
  want2.insert(want2.end(), rec.begin(), rec.end());
  want2.insert(want2.end(), header.begin(), header.end());
  EXPECT_EQ(want2, ReadBytes(*v2.media, want2.size()));
  ASSERT_TRUE(v2.media->Answer(0xFFFFFFFF));
  Bytes want3 = Le32(28);
  rec = Record(static_cast<uint32_t>(key.size()), 40, 1, I, 1, kRECORDING_STATUS_RECORDING);
  want3.insert(want3.end(), rec.begin(), rec.end());
  want3.insert(want3.end(), tagged.begin(), tagged.end());
  EXPECT_EQ(want3, ReadBytes(*v2.media, want3.size()));

  // Each answer lets exactly one more packet out; a changed header comes again.
  Put(Pool(), 0, P, 40, Payload(3));
  QvspMediaPacket p;
  EXPECT_FALSE(v2.media->ReadMedia(true, p, 300));
  ASSERT_TRUE(v2.media->Answer(0xFFFFFFFF));
  ASSERT_TRUE(v2.media->ReadMedia(true, p, 5000));
  EXPECT_EQ(P, p.type);
  EXPECT_EQ(2u, p.seq);
  const Bytes changed = Header64('k');
  Pool()->PutHeader(0, const_cast<BYTE*>(changed.data()), 64);
  ASSERT_TRUE(v2.media->Answer(0xFFFFFFFF));
  ASSERT_TRUE(v2.media->ReadMedia(true, p, 5000));
  EXPECT_EQ(kPACKET_TYPE_HEADER, p.type);
  EXPECT_EQ(changed, Bytes(p.bytes.begin(), p.bytes.end()));
}

TEST_F(LiveMediaTest, StartsAtTheFirstKeyFrame) {
  const DWORD viewer = Login();
  for (int i = 0; i < 3; ++i) Put(Pool(), 1, P, 40, Payload(i));
  QvspStream s = Open("QVSP/1.0", "1", viewer);
  ASSERT_EQ(200, s.play.code);
  ASSERT_TRUE(s.media->Answer(QVSP_ANSWER_STOP));  // read before anything was sent
  QvspMediaPacket p;
  EXPECT_FALSE(s.media->ReadMedia(false, p, 300));  // the three P frames are skipped
  Put(Pool(), 1, I, 40, Payload(10));
  Put(Pool(), 1, P, 40, Payload(11));
  ASSERT_TRUE(s.media->ReadMedia(false, p, 5000));
  EXPECT_EQ(Tagged(Packet(I, 40, Payload(10)), 0x01), Bytes(p.bytes.begin(), p.bytes.end()));
  ASSERT_TRUE(s.media->ReadMedia(false, p, 5000));
  EXPECT_EQ(Tagged(Packet(P, 40, Payload(11)), 0x01), Bytes(p.bytes.begin(), p.bytes.end()));
  RtpReport report;
  ASSERT_TRUE(WaitFor([&] { return m_server->GetSessionReport(s.session, &report) && report.packetSeq == 4; }));
  EXPECT_EQ(2 * (12 + 64 + 4), report.totalBytesSent);
  EXPECT_EQ("PLAY", report.state);
}

// A camera nobody watches holds only its newest key picture and what
// follows it; a viewer that comes starts there at once, and once the last
// viewer left the camera lets go of what no new viewer would start from.
TEST_F(LiveMediaTest, UnwatchedCameraHoldsOnlyWhereAViewerStarts) {
  const DWORD viewer = Login();
  auto held = [&] {
    std::vector<DWORD> out;
    for (const H264Packet& h : Pool()->GetPackets(3)) out.push_back(h.seq);
    return out;
  };
  for (int i = 0; i < 30; ++i) Put(Pool(), 3, P, 40, Payload(i));
  EXPECT_EQ(std::vector<DWORD>{}, held());
  Put(Pool(), 3, I, 40, Payload(30));
  Put(Pool(), 3, P, 40, Payload(31));
  EXPECT_EQ((std::vector<DWORD>{30, 31}), held());

  QvspStream s = Open("QVSP/2.0", "10003_Original", viewer);
  ASSERT_EQ(200, s.play.code);
  ASSERT_TRUE(s.media->Answer(QVSP_ANSWER_STOP));
  QvspMediaPacket p;
  ASSERT_TRUE(s.media->ReadMedia(true, p, 5000));
  EXPECT_EQ(Tagged(Packet(I, 40, Payload(30)), 0x01), Bytes(p.bytes.begin(), p.bytes.end()));
  EXPECT_EQ(30u, p.seq);
  // Watched, the camera holds what the bound allows, and the viewer gets it all.
  for (int i = 31; i < 62; ++i) {
    if (i > 31) Put(Pool(), 3, P, 40, Payload(i));
    ASSERT_TRUE(s.media->ReadMedia(true, p, 5000));
    EXPECT_EQ(static_cast<uint32_t>(i), p.seq);
  }
  EXPECT_EQ(25u, held().size());

  EXPECT_EQ(200, Request(QvspRequestText("TEARDOWN", "/live#10003", "QVSP/2.0", 5,
                                         "Session: " + std::to_string(s.session) + "\r\n"))
                     .code);
  EXPECT_TRUE(WaitFor([&] { return held().empty(); }, 5000));
}

TEST_F(LiveMediaTest, StatusTag) {
  struct Case {
    RECORDING_STATUS status;
    bool motion;
    DWORD inputs;
    int port;
    BYTE tag;
  };
  const std::vector<Case> cases = {
      {kRECORDING_STATUS_NONE, false, 0, 0, 0x01},     {kRECORDING_STATUS_RECORDING, false, 0, 0, 0x21},
      {kRECORDING_STATUS_MOTION, false, 0, 0, 0x01},   {kRECORDING_STATUS_EVENT, false, 0, 0, 0x61},
      {kRECORDING_STATUS_EVENT, true, 0, 0, 0x71},     {kRECORDING_STATUS_NONE, false, 0x4, 0, 0x09},
      {kRECORDING_STATUS_RECORDING, true, 1, 8, 0x39}, {kRECORDING_STATUS_RECORDING, true, 1, 9, 0x21},
  };
  for (const Case& c : cases) {
    if (IsCameraChannel(c.port)) {
      g_statInfo.g_bMotionOnEdgeHappened[c.port] = c.motion;
      g_statInfo.g_bDigitalInputHappened[c.port] = c.inputs;
    }
    EXPECT_EQ(c.tag, LiveStatusTag(c.status, c.port)) << c.status << " " << c.motion << " " << c.inputs;
    if (IsCameraChannel(c.port)) {
      g_statInfo.g_bMotionOnEdgeHappened[c.port] = FALSE;
      g_statInfo.g_bDigitalInputHappened[c.port] = 0;
    }
  }
  // On the wire: an event-recorded frame while a motion edge is on.
  g_statInfo.g_bMotionOnEdgeHappened[6] = TRUE;
  Put(Pool(), 6, I, 40, Payload(1), FALSE, kRECORDING_STATUS_EVENT);
  QvspStream s = Open("QVSP/2.0", "10006", Login());
  QvspMediaPacket p;
  ASSERT_TRUE(s.media->ReadMedia(true, p, 5000));
  EXPECT_EQ(0xFF, p.bytes[0]);
  EXPECT_EQ(0x71, p.bytes[1]);
  EXPECT_EQ(kRECORDING_STATUS_EVENT, p.recordingStatus);
}

TEST_F(LiveMediaTest, AudioAndVideoSwitches) {
  const DWORD viewer = Login();
  const Bytes header = Header64('s');
  Pool()->PutHeader(2, const_cast<BYTE*>(header.data()), 64);
  const std::vector<WORD> fed = {I, A, P, A, P};
  Put(Pool(), 2, P, 40, Payload(99));  // the cases' packets are numbered from 1 on
  struct Case {
    const char* headers;
    std::vector<WORD> got;
  };
  const std::vector<Case> cases = {
      {"EnableVideo: 0\r\nEnableAudio: 1\r\n", {kPACKET_TYPE_HEADER, A, A}},
      {"EnableVideo: 1\r\nEnableAudio: 0\r\n", {kPACKET_TYPE_HEADER, I, A, P, A, P}},
      {"", {kPACKET_TYPE_HEADER, I, A, P, A, P}},
      {"EnableVideo: 0\r\nEnableAudio: 0\r\n", {kPACKET_TYPE_HEADER}},
      {"EnableVideo: 0\r\nEnableAudio: 2\r\n", {kPACKET_TYPE_HEADER}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    Pool()->ClearPacketQueue(2);
    QvspStream s = Open("QVSP/2.0", "10002_Original", viewer, c.headers);
    ASSERT_EQ(200, s.play.code);
    QvspMediaPacket p;
    ASSERT_TRUE(s.media->ReadMedia(true, p, 5000));
    ASSERT_TRUE(s.media->Answer(QVSP_ANSWER_STOP));  // no more answer waits
    for (size_t i = 0; i < fed.size(); ++i) Put(Pool(), 2, fed[i], 40, Payload(static_cast<int>(i)), fed[i] == A);
    std::vector<WORD> got = {p.type};
    while (s.media->ReadMedia(true, p, 400)) got.push_back(p.type);
    EXPECT_EQ(c.got, got);
    RtpReport report;
    ASSERT_TRUE(m_server->GetSessionReport(s.session, &report));
    EXPECT_EQ(static_cast<int>(fed.size() * (12 + 64 + 4)), report.totalBytesSent);  // held-back frames count
    m_server->RemoveSession(m_server->GetSession(s.session));
  }
}

TEST_F(LiveMediaTest, ViewerThatNeverAnswers) {
  LiveStreamTimings t;
  t.answerWaitMs = 50;
  t.maxUnanswered = 5;
  m_server->SetStreamTimings(t);
  for (int i = 0; i < 4; ++i) Put(Pool(), 3, i == 1 ? I : P, 40, Payload(i));
  QvspStream s = Open("QVSP/1.0", "3", Login());
  ASSERT_EQ(200, s.play.code);
  QvspMediaPacket p;
  ASSERT_TRUE(s.media->ReadMedia(false, p, 5000));
  Put(Pool(), 3, P, 40, Payload(9));
  std::string extra;
  EXPECT_TRUE(s.media->WaitClosed(5000, &extra));  // stopped, then reaped
  EXPECT_EQ("", extra);                            // nothing after the first packet
  EXPECT_EQ(0, m_server->GetClientCount());
}

// A stall of the recorder itself while a packet's write waits for a viewer
// is not the viewer's slowness: the send deadline moves by it, and the
// viewer that reads again after twice the deadline gets the whole packet.
TEST_F(LiveMediaTest, SendDeadlineLeavesTheRecordersStallOut) {
  LiveStreamTimings t;
  t.sendDeadlineMs = 300;
  m_server->SetStreamTimings(t);
  QvRunClock().Beat(GetMsCount());
  const DWORD viewer = Login();
  QvspStream s = Open("QVSP/1.0", "2", viewer);
  ASSERT_EQ(200, s.play.code);
  s.media->Answer(QVSP_ANSWER_STOP);
  // More than the sockets' buffers hold: its write stays pending.
  constexpr size_t kBytes = 16 * 1024 * 1024;
  Put(Pool(), 2, I, 40, Payload(7, kBytes));
  RtpReport report;
  ASSERT_TRUE(WaitFor([&] {
    return m_server->GetSessionReport(s.session, &report) && report.totalBytesSent >= static_cast<int>(kBytes);
  }));
  m_clock.Advance(65000);
  QvRunClock().Beat(GetMsCount());
  // The viewer itself reads nothing for twice the deadline.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * t.sendDeadlineMs));
  QvspMediaPacket p;
  ASSERT_TRUE(s.media->ReadMedia(false, p, 10000));
  int n = 0;
  memcpy(&n, p.bytes.data() + 12, sizeof(n));
  EXPECT_EQ(7, n);
  EXPECT_EQ(1, m_server->GetClientCount());
  m_server->KillAll();
}

// Of eight viewers of a camera one stops reading with its connection open:
// the camera's pace, the other seven and the requests do not wait for it.
TEST_F(LiveMediaTest, ViewerThatStopsReadingStallsNoOne) {
  LiveStreamTimings t;
  // A feeder held by the staller would wait out this whole deadline; far
  // shorter waits are only a busy machine's.
  t.sendDeadlineMs = 3000;
  m_server->SetStreamTimings(t);
  const DWORD viewer = Login();
  constexpr int kViewers = 8;
  constexpr int kFrames = 120;
  constexpr size_t kFrameBytes = 128 * 1024;
  Put(Pool(), 1, I, 40, Payload(0, kFrameBytes));

  std::vector<QvspStream> streams;
  for (int v = 0; v < kViewers; ++v) {
    streams.push_back(Open("QVSP/1.0", "1", viewer));
    ASSERT_EQ(200, streams.back().play.code);
  }
  // The staller: a tiny receive window, so the server's buffers fill fast.
  int small = 4096;
  setsockopt(streams[0].media->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  std::vector<std::vector<int>> got(kViewers);
  std::vector<std::thread> readers;
  for (int v = 0; v < kViewers; ++v) {
    readers.emplace_back([&, v] {
      CQvspClient& c = *streams[v].media;
      c.Answer(QVSP_ANSWER_STOP);
      if (v == 0) return;  // reads nothing more
      QvspMediaPacket p;
      while (static_cast<int>(got[v].size()) < kFrames && c.ReadMedia(false, p, 10000)) {
        int n = 0;
        memcpy(&n, p.bytes.data() + 12, sizeof(n));
        got[v].push_back(n);
      }
    });
  }
  long worstPutUs = 0;
  for (int n = 1; n < kFrames; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const auto before = std::chrono::steady_clock::now();
    Put(Pool(), 1, n % 25 ? P : I, 40, Payload(n, kFrameBytes));
    const long us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count();
    worstPutUs = std::max(worstPutUs, us);
  }
  for (std::thread& r : readers) r.join();
  EXPECT_LT(worstPutUs, 1500000);
  std::vector<int> all;
  for (int n = 0; n < kFrames; ++n) all.push_back(n);
  for (int v = 1; v < kViewers; ++v) EXPECT_EQ(all, got[v]) << "viewer " << v;

  // The staller's stream ended at its send deadline and was reaped.
  EXPECT_TRUE(WaitFor([&] { return m_server->GetClientCount() == kViewers - 1; }));
  RtpReport report;
  EXPECT_FALSE(m_server->GetSessionReport(streams[0].session, &report));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(200, Request(QvspRequestText("TEARDOWN", "/live#1", "QVSP/1.0", 5,
                                         "Session: " + std::to_string(streams[1].session) + "\r\n"))
                     .code);
  m_server->KillAll();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_EQ(0, m_server->GetClientCount());
}

// Voluntary context switches of the live send loops' threads so far.
long SendLoopSwitches() {
  long sum = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "live-send") continue;
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::stol(line.substr(24));
    }
  }
  closedir(dir);
  return sum;
}

// One viewer answering each frame, as the live-view client does: its
// camera's loop sleeps between frames and wakes once for each, not for
// timers of its own nor for the answers.
TEST_F(LiveMediaTest, OneWakeUpAFrameForAnAnsweringViewer) {
  constexpr int kFrames = 40;
  Put(Pool(), 6, I, 40, Payload(0));
  QvspStream s = Open("QVSP/1.0", "6", Login());
  ASSERT_EQ(200, s.play.code);
  QvspMediaPacket p;
  ASSERT_TRUE(s.media->ReadMedia(false, p, 5000));
  ASSERT_TRUE(s.media->Answer(0xFFFFFFFF));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const long before = SendLoopSwitches();
  ASSERT_GE(before, 0);
  for (int n = 1; n <= kFrames; ++n) {
    Put(Pool(), 6, P, 40, Payload(n));
    ASSERT_TRUE(s.media->ReadMedia(false, p, 5000));
    int got = 0;
    memcpy(&got, p.bytes.data() + 12, sizeof(got));
    ASSERT_EQ(n, got);
    ASSERT_TRUE(s.media->Answer(0xFFFFFFFF));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  const long wakeUps = SendLoopSwitches() - before;
  EXPECT_GE(wakeUps, kFrames);
  // Besides: the idle tick (four a second) and, now and then, an answer
  // that came after the next frame. A 20 ms tick alone made it two or three.
  EXPECT_LE(wakeUps, kFrames * 3 / 2);
}

// Viewers of one camera in answer mode, as the live-view client runs them:
// those that answer every packet get every frame in order whether their
// answer comes before or after the next frame; one that never reads nor
// answers gets one packet and holds back no one; one that hangs up ends
// its stream alone.
TEST_F(LiveMediaTest, AnsweringViewersBesideSilentOnes) {
  LiveStreamTimings t;
  t.answerWaitMs = 100;
  t.maxUnanswered = 1000;  // the silent viewer outlives the feed
  t.sendDeadlineMs = 60000;
  m_server->SetStreamTimings(t);
  const DWORD viewer = Login();
  constexpr int kViewers = 6;
  constexpr int kFrames = 60;
  constexpr size_t kFrameBytes = 64 * 1024;
  Put(Pool(), 5, I, 40, Payload(0, kFrameBytes));
  std::vector<QvspStream> streams;
  for (int v = 0; v < kViewers; ++v) {
    streams.push_back(Open("QVSP/1.0", "5", viewer));
    ASSERT_EQ(200, streams.back().play.code);
  }
  int small = 4096;
  setsockopt(streams[0].media->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  std::vector<std::vector<int>> got(kViewers);
  std::vector<std::thread> readers;
  for (int v = 1; v < kViewers; ++v) {
    readers.emplace_back([&, v] {
      CQvspClient& c = *streams[v].media;
      QvspMediaPacket p;
      while (static_cast<int>(got[v].size()) < kFrames && c.ReadMedia(false, p, 5000)) {
        int n = 0;
        memcpy(&n, p.bytes.data() + 12, sizeof(n));
        got[v].push_back(n);
        // Odd viewers answer late, after the next frame is in the pool.
        if (v % 2) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!c.Answer(0xFFFFFFFF)) break;
      }
    });
  }
  long worstPutUs = 0;
  for (int n = 1; n < kFrames; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const auto before = std::chrono::steady_clock::now();
    Put(Pool(), 5, n % 25 ? P : I, 40, Payload(n, kFrameBytes));
    worstPutUs = std::max<long>(
        worstPutUs,
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count());
  }
  for (std::thread& r : readers) r.join();
  EXPECT_LT(worstPutUs, 1500000);
  std::vector<int> all;
  for (int n = 0; n < kFrames; ++n) all.push_back(n);
  for (int v = 1; v < kViewers; ++v) EXPECT_EQ(all, got[v]) << "viewer " << v;

  // The silent viewer got the first packet only.
  QvspMediaPacket p;
  ASSERT_TRUE(streams[0].media->ReadMedia(false, p, 5000));
  EXPECT_FALSE(streams[0].media->ReadMedia(false, p, 300));
  RtpReport report;
  ASSERT_TRUE(m_server->GetSessionReport(streams[0].session, &report));
  EXPECT_EQ(0u, report.packetSeq);
  EXPECT_EQ("PLAY", report.state);

  // A viewer that hangs up while its answer is awaited: only its stream
  // ends, and the next frame still reaches the others.
  streams[1].media.reset();
  Put(Pool(), 5, P, 40, Payload(kFrames, kFrameBytes));
  EXPECT_TRUE(WaitFor([&] { return m_server->GetClientCount() == kViewers - 1; }));
  EXPECT_FALSE(m_server->GetSessionReport(streams[1].session, &report));
  for (int v = 2; v < kViewers; ++v) {
    ASSERT_TRUE(streams[v].media->ReadMedia(false, p, 5000)) << "viewer " << v;
    int n = 0;
    memcpy(&n, p.bytes.data() + 12, sizeof(n));
    EXPECT_EQ(kFrames, n);
  }
}

}  // namespace
}  // namespace livetest
