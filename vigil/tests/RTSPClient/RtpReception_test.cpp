#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"
#include "RTSPClient/liveMedia/RTCP.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "RtspTestUtil.h"
#include "base/QvClock.h"
#include "base/UdpSocket_linux.h"

using rtsptest::BuildRtp;
using rtsptest::Bytes;
using rtsptest::CollectSink;
using rtsptest::Receiver;
using rtsptest::RtpSpec;
using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace {

// A receiver of plain frames (every packet is one) fed by a camera peer.
class RtpFixture : public ::testing::Test {
 protected:
  void Open(const std::string& codec = "GT.METADATA/90000", unsigned sinkSize = 262144) {
    h264 = codec.rfind("H264/", 0) == 0;
    ASSERT_TRUE(rx.Open(loop.env(), rtsptest::VideoSdp(codec, 0), camera.Port(), sinkSize, &log))
        << loop.env().getResultMsg();
    source = static_cast<MultiFramedRTPSource*>(rx.sub->rtpSource());
    source->setPacketReorderingThresholdTime(100000);
  }
  void Send(const RtpSpec& spec, const Bytes& payload) {
    ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), BuildRtp(spec, payload)));
  }
  bool WaitFrames(size_t n, int ms = 2000) {
    return loop.RunUntil([&] { return rx.sink->frames.size() >= n; }, ms);
  }
  std::vector<Bytes> Payloads() {
    std::vector<Bytes> out;
    for (auto& f : rx.sink->frames) out.push_back(f.data);
    return out;
  }

  TestLoop loop;
  UdpPeer camera;
  Receiver rx;
  MultiFramedRTPSource* source = nullptr;
  std::vector<std::string> log;
  bool h264 = false;
};

struct ExtSeen {
  std::vector<std::string>* log;
  Bytes last;
  int calls = 0;
};

void OnExtension(unsigned char* buf, int len, void* ud) {
  ExtSeen* seen = static_cast<ExtSeen*>(ud);
  seen->last.assign(buf, buf + len);
  ++seen->calls;
  seen->log->push_back("ext" + std::to_string(len));
}

TEST_F(RtpFixture, HeaderExtensionIsCopiedAndReportedBeforeTheFrame) {
  struct Case {
    unsigned bufSize;
    int lengthField;
    unsigned bodyBytes;
    int expectLen;  // -1: no callback
  } cases[] = {{128, 2, 8, 12}, {8, 2, 8, -1}, {128, 0, 0, 4}, {12, 2, 8, 12}, {11, 2, 8, -1}};
  uint16_t seq = 100;
  for (const Case& c : cases) {
    log.clear();
    rx.Close();
    Open();
    std::vector<unsigned char> buffer(c.bufSize);
    ExtSeen seen{&log, {}, 0};
    source->setRTPExtCallbackFunction(OnExtension, &seen, buffer.data(), static_cast<int>(buffer.size()));
    RtpSpec spec;
    spec.seq = seq++;
    spec.hasExtension = true;
    spec.extLengthField = c.lengthField;
    for (unsigned i = 0; i < c.bodyBytes; ++i) spec.extBody.push_back(static_cast<unsigned char>(0x10 + i));
    Send(spec, {0xAA, 0xBB});
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(rx.sink->frames[0].data, (Bytes{0xAA, 0xBB}));
    if (c.expectLen < 0) {
      EXPECT_EQ(seen.calls, 0) << c.bufSize;
      EXPECT_EQ(log, (std::vector<std::string>{"frame2"}));
      continue;
    }
    ASSERT_EQ(seen.calls, 1);
    Bytes expect = {0xAB, 0xAC, static_cast<unsigned char>(c.lengthField >> 8),
                    static_cast<unsigned char>(c.lengthField)};
    expect.insert(expect.end(), spec.extBody.begin(), spec.extBody.end());
    EXPECT_EQ(seen.last, expect);
    EXPECT_EQ(log, (std::vector<std::string>{"ext" + std::to_string(c.expectLen), "frame2"}));
  }
}

TEST_F(RtpFixture, ExtensionPastThePacketEndDropsItAndClearsTheLength) {
  Open();
  unsigned char buffer[512];
  ExtSeen seen{&log, {}, 0};
  source->setRTPExtCallbackFunction(OnExtension, &seen, buffer, sizeof(buffer));
  RtpSpec good;
  good.seq = 1;
  good.hasExtension = true;
  good.extBody = Bytes(8, 0x55);
  Send(good, {1});
  ASSERT_TRUE(WaitFrames(1));
  EXPECT_EQ(source->currentRTPExtBufLen(), 12);
  RtpSpec bad = good;
  bad.seq = 2;
  bad.extLengthField = 100;  // 400 bytes claimed in a 200-byte packet
  Send(bad, Bytes(180, 0x11));
  RtpSpec plain;
  plain.seq = 3;
  Send(plain, {3});
  ASSERT_TRUE(WaitFrames(2));
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{1}, {3}}));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(source->currentRTPExtBufLen(), 0);
}

TEST_F(RtpFixture, ExtensionTooLargeForTheBufferIsNotReportedWithAnOldOne) {
  Open();
  unsigned char buffer[16];
  ExtSeen seen{&log, {}, 0};
  source->setRTPExtCallbackFunction(OnExtension, &seen, buffer, sizeof(buffer));
  RtpSpec small;
  small.seq = 1;
  small.hasExtension = true;
  small.extBody = Bytes(8, 0x01);
  Send(small, {1});
  RtpSpec big = small;
  big.seq = 2;
  big.extBody = Bytes(40, 0x02);  // 44 bytes do not fit 16
  Send(big, {2});
  ASSERT_TRUE(WaitFrames(2));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(source->currentRTPExtBufLen(), 12);  // the buffer keeps the last copied one
}

struct PaddingSeen {
  Bytes bytes;
  int len = -99;
  int calls = 0;
};

void OnPadding(unsigned char* buf, int len, void* ud) {
  PaddingSeen* p = static_cast<PaddingSeen*>(ud);
  p->len = len;
  p->bytes.assign(buf, buf + len + 1);
  ++p->calls;
}

TEST_F(RtpFixture, PaddingIsReportedAndRemovedAndBadCountsDropThePacket) {
  Open();
  PaddingSeen seen;
  source->setRTPPaddingCallbackFunction(OnPadding, &seen);
  RtpSpec zero;
  zero.seq = 10;
  zero.padding = 1;
  zero.paddingCountByte = 0;  // the count includes itself, so 0 is malformed
  Send(zero, {1, 2});
  RtpSpec tooMany;
  tooMany.seq = 11;
  tooMany.padding = 2;
  tooMany.paddingCountByte = 40;
  Send(tooMany, {1, 2});
  RtpSpec four;
  four.seq = 12;
  four.padding = 4;
  Send(four, {7, 8, 9});
  ASSERT_TRUE(WaitFrames(1));
  loop.RunFor(200);
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{7, 8, 9}}));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.len, 3);
  EXPECT_EQ(seen.bytes, (Bytes{0xEE, 0xEE, 0xEE, 4}));
  EXPECT_EQ(source->packetsDropped(), 2u);
}

TEST_F(RtpFixture, MalformedPacketsAreDroppedAndTheStreamGoesOn) {
  Open();
  std::vector<Bytes> bad;
  bad.push_back({0x80, 96, 0, 1});  // shorter than the fixed header
  RtpSpec v1;
  v1.version = 1;
  bad.push_back(BuildRtp(v1, {1}));
  RtpSpec csrc;
  csrc.csrcCount = 15;  // 60 bytes of CSRC that are not there
  Bytes c = BuildRtp(csrc, {});
  c.resize(20);
  bad.push_back(c);
  RtpSpec ext;
  ext.hasExtension = true;
  Bytes e = BuildRtp(ext, {});
  e.resize(14);  // extension header cut
  bad.push_back(e);
  RtpSpec pt;
  pt.pt = 97;  // not the subsession's payload type
  bad.push_back(BuildRtp(pt, {1}));
  for (const Bytes& b : bad) ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), b));
  RtpSpec good;
  good.seq = 5;
  Send(good, {42});
  ASSERT_TRUE(WaitFrames(1));
  loop.RunFor(50);
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{42}}));
  EXPECT_EQ(source->packetsDropped(), bad.size());
}

TEST_F(RtpFixture, DatagramsFromAnotherSenderAreDropped) {
  Open();
  UdpPeer stranger(0, "127.0.0.2");
  RtpSpec spec;
  spec.seq = 1;
  ASSERT_TRUE(stranger.Send(rx.sub->clientPortNum(), BuildRtp(spec, {66})));
  loop.RunFor(100);
  EXPECT_TRUE(rx.sink->frames.empty());
  EXPECT_EQ(rx.sub->rtpSocket()->foreignDatagramsDropped(), 1u);
  spec.seq = 2;
  Send(spec, {77});
  ASSERT_TRUE(WaitFrames(1));
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{77}}));
}

TEST_F(RtpFixture, ReorderingPutsPacketsBackInSequence) {
  Open();
  for (uint16_t seq : {1, 3, 2, 2, 4}) {  // one duplicate
    RtpSpec s;
    s.seq = seq;
    Send(s, {static_cast<unsigned char>(seq)});
  }
  ASSERT_TRUE(WaitFrames(4));
  loop.RunFor(150);
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{1}, {2}, {3}, {4}}));
}

TEST_F(RtpFixture, AGapIsWaitedForThenSkipped) {
  Open();
  for (uint16_t seq : {65534, 65535, 1}) {  // 0 is lost; the numbers wrap
    RtpSpec s;
    s.seq = seq;
    Send(s, {static_cast<unsigned char>(seq & 0xFF)});
  }
  ASSERT_TRUE(WaitFrames(2));
  EXPECT_EQ(rx.sink->frames.size(), 2u);  // held back while the gap may fill
  ASSERT_TRUE(WaitFrames(3, 1000));       // no further packet needed
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{0xFE}, {0xFF}, {0x01}}));
  RTPReceptionStats* stats = rx.sub->rtpSource()->receptionStatsDB().lookup(0x11223344);
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->totNumPacketsReceived(), 3u);
  EXPECT_EQ(stats->totNumPacketsExpected(), 4u);
}

TEST_F(RtpFixture, LatePacketsCloseBehindAreDroppedFarBehindFollowed) {
  Open();
  RtpSpec s;
  s.seq = 1000;
  Send(s, {1});
  ASSERT_TRUE(WaitFrames(1));
  s.seq = 950;  // 51 behind: too late
  Send(s, {2});
  s.seq = 900;  // 101 behind: the sender started again
  Send(s, {3});
  ASSERT_TRUE(WaitFrames(2, 1000));
  loop.RunFor(150);
  EXPECT_EQ(Payloads(), (std::vector<Bytes>{{1}, {3}}));
  EXPECT_EQ(source->packetsDropped(), 1u);
  s.seq = 901;
  Send(s, {4});
  ASSERT_TRUE(WaitFrames(3));
}

TEST_F(RtpFixture, MarkerBitAndTimestampsGivePresentationTimes) {
  Open();
  RtpSpec s;
  s.seq = 1;
  s.ts = 90000;
  Send(s, {1});
  s.seq = 2;
  s.ts = 90000 + 45000;  // half a second later
  Send(s, {2});
  ASSERT_TRUE(WaitFrames(2));
  const TimeVal& a = rx.sink->frames[0].presentationTime;
  const TimeVal& b = rx.sink->frames[1].presentationTime;
  int64_t diffUs = (b.tv_sec - a.tv_sec) * 1000000 + (b.tv_usec - a.tv_usec);
  EXPECT_EQ(diffUs, 500000);
}

TEST_F(RtpFixture, FrameLargerThanTheSinkIsCutWithALabelledMessage) {
  struct Case {
    const char* label;
    std::string expect;
  } cases[] = {{nullptr, "[???] "}, {"cam-1 secret-not-shown", "[cam-1] "}};
  for (const Case& c : cases) {
    rx.Close();
    rx.sink = nullptr;
    Open("GT.METADATA/90000", 1000);
    if (c.label) loop.env().setUserData(c.label, 5);
    RtpSpec s;
    s.seq = 7;
    testing::internal::CaptureStderr();
    Send(s, Bytes(1500, 0x33));
    bool got = WaitFrames(1);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(got);
    EXPECT_EQ(rx.sink->frames[0].data.size(), 1000u);
    EXPECT_EQ(rx.sink->frames[0].truncated, 500u);
    EXPECT_NE(err.find(c.expect + "MultiFramedRTPSource::doGetNextFrame1(): The total received frame size exceeds "
                                  "the client's buffer size (1000).  500 bytes of trailing data will be dropped!\n"),
              std::string::npos)
        << err;
    loop.env().setUserData(nullptr, 0);
  }
}

TEST_F(RtpFixture, PacketBufferSizeFollowsTheFactory) {
  struct Case {
    std::string codec;
    unsigned long asked;
    unsigned expectPacket;
    size_t expectFrame;
  } cases[] = {{"GT.METADATA/90000", 5000, 10000, 10000 - 12},  // a read takes one packet's size
               {"GT.METADATA/90000", 262144, 262144, 20000},
               {"H264/90000", 262144, 10000, 10000 - 12}};
  for (const Case& c : cases) {
    rx.Close();
    Open(c.codec);
    testing::internal::CaptureStderr();
    source->setBufferedPacketSize(c.asked);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("## do MultiFramedRTPSource::setBufferedPacketSize\n"), std::string::npos);
    ReorderingPacketBuffer& rb = source->reorderingBuffer();
    BufferedPacket* fresh = rb.factory()->createNewPacket(source);
    EXPECT_EQ(fresh->packetSize(), c.expectPacket) << c.codec << " " << c.asked;
    delete fresh;
    RtpSpec s;
    s.seq = 3;
    Bytes big(20000, 0x05);  // a single NAL unit of type 5 for the H.264 case
    Send(s, big);
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(rx.sink->frames[0].data.size(), c.expectFrame) << c.codec;
  }
}

// Packets queued on the socket before the loop looks: each turn of the loop
// takes them in batches.
class RtpBatchFixture : public RtpFixture {
 protected:
  // Sends seq first .. first + n - 1, none marked (payload: the sequence
  // number's two bytes, behind a slice's unit header for H.264) and waits
  // until all of them are queued.
  void Queue(uint16_t first, unsigned n, UdpPeer& from, uint32_t ssrc = 0x11223344) {
    for (unsigned i = 0; i < n; ++i) {
      RtpSpec s;
      s.seq = static_cast<uint16_t>(first + i);
      s.ssrc = ssrc;
      Bytes payload{static_cast<unsigned char>(s.seq >> 8), static_cast<unsigned char>(s.seq)};
      if (h264) payload.insert(payload.begin(), 0x41);
      ASSERT_TRUE(from.Send(rx.sub->clientPortNum(), BuildRtp(s, payload)));
    }
    ASSERT_EQ(NetWaitReadable(rx.sub->rtpSocket()->socketNum(), 1000), 1);
  }
  std::vector<unsigned> Seqs(const CollectSink& sink) const {
    const size_t size = h264 ? 3 : 2;
    std::vector<unsigned> out;
    for (const rtsptest::Frame& f : sink.frames) {
      out.push_back(f.data.size() == size ? f.data[size - 2] << 8 | f.data[size - 1] : 0);
    }
    return out;
  }
  static std::vector<unsigned> Range(unsigned first, unsigned n) {
    std::vector<unsigned> out;
    for (unsigned i = 0; i < n; ++i) out.push_back((first + i) & 0xFFFF);
    return out;
  }
  // Steps of the loop in ms of real time; a loop that spins takes thousands.
  int StepsIn(int ms) {
    int steps = 0;
    uint64_t end = QvClock().MonotonicMs() + ms;
    while (QvClock().MonotonicMs() < end) {
      loop.sched().SingleStep(50000);
      ++steps;
    }
    return steps;
  }
  void FloodBesideAnotherCamera();
  static constexpr unsigned kPerTurn = MultiFramedRTPSource::kMaxBatch * MultiFramedRTPSource::kMaxBatchesPerWakeUp;
};

TEST_F(RtpBatchFixture, ABatchMixingTheCameraAStrangerAndTwoSsrcsKeepsTheCamerasInOrder) {
  Open();
  UdpPeer stranger(0, "127.0.0.2");
  // Alternating senders, and the camera changing SSRC half-way, all in the
  // socket before the first read.
  for (uint16_t seq = 1; seq <= 20; ++seq) {
    Queue(seq, 1, camera, seq <= 10 ? 0xAAAA0001 : 0xBBBB0002);
    Queue(static_cast<uint16_t>(seq + 1000), 1, stranger);
  }
  ASSERT_TRUE(WaitFrames(20));
  loop.RunFor(50);
  EXPECT_EQ(Seqs(*rx.sink), Range(1, 20));
  EXPECT_EQ(rx.sub->rtpSocket()->foreignDatagramsDropped(), 20u);
  RTPReceptionStatsDB& db = rx.sub->rtpSource()->receptionStatsDB();
  ASSERT_NE(db.lookup(0xAAAA0001), nullptr);
  ASSERT_NE(db.lookup(0xBBBB0002), nullptr);
  EXPECT_EQ(db.lookup(0xAAAA0001)->totNumPacketsReceived(), 10u);
  EXPECT_EQ(db.lookup(0xBBBB0002)->totNumPacketsReceived(), 10u);
  EXPECT_EQ(source->packetsDropped(), 0u);
}

// One turn of the loop serves a flooded socket and another one of the loop.
void RtpBatchFixture::FloodBesideAnotherCamera() {
  UdpPeer otherCamera;
  Receiver other;
  ASSERT_TRUE(other.Open(loop.env(), rtsptest::VideoSdp("GT.METADATA/90000", 0), otherCamera.Port()));
  const unsigned flood = 2 * kPerTurn + 5;
  Queue(100, flood, camera);
  RtpSpec s;
  s.seq = 7;
  ASSERT_TRUE(otherCamera.Send(other.sub->clientPortNum(), BuildRtp(s, {0x77})));
  ASSERT_EQ(NetWaitReadable(other.sub->rtpSocket()->socketNum(), 1000), 1);
  loop.sched().SingleStep(0);
  // One turn served both sockets, and took no more of the flood than a turn's share.
  ASSERT_EQ(other.sink->frames.size(), 1u);
  EXPECT_EQ(other.sink->frames[0].data, (Bytes{0x77}));
  EXPECT_LE(rx.sink->frames.size(), kPerTurn);
  EXPECT_GE(rx.sink->frames.size(), MultiFramedRTPSource::kMaxBatch);
  ASSERT_TRUE(WaitFrames(flood));
  EXPECT_EQ(Seqs(*rx.sink), Range(100, flood));
}

TEST_F(RtpBatchFixture, AFloodedSocketDoesNotStarveAnotherOfTheSameLoop) {
  Open();
  FloodBesideAnotherCamera();
}

// Video that never ends its frame: the holds stay within the turn's share,
// and the loop then waits.
TEST_F(RtpBatchFixture, AFrameThatNeverEndsDoesNotStarveAnotherEither) {
  Open("H264/90000");
  FloodBesideAnotherCamera();
  EXPECT_GE(source->frameHolds(), 1u);
  EXPECT_LT(source->frameHolds(), MultiFramedRTPSource::kMaxBatchesPerWakeUp);
  EXPECT_LT(StepsIn(300), 50);
}

// A burst far larger than a batch (10,000 packets where the socket buffer
// holds them) arrives whole and in order, and the loop then waits instead of
// spinning.
TEST_F(RtpBatchFixture, ABurstLargerThanABatchArrivesWholeAndInOrder) {
  Open();
  unsigned buffer = NetSetReceiveBuffer(rx.sub->rtpSocket()->socketNum(), 32u << 20);
  // A queued small datagram takes about a kilobyte of the buffer.
  unsigned burst = std::min(10000u, buffer / 2048);
  ASSERT_GT(burst, kPerTurn);
  Queue(65000, burst, camera);  // the numbers wrap on the way
  ASSERT_TRUE(loop.RunUntil([&] { return rx.sink->frames.size() >= burst; }, 20000)) << rx.sink->frames.size();
  EXPECT_EQ(Seqs(*rx.sink), Range(65000, burst));
  EXPECT_EQ(source->packetsDropped(), 0u);
  EXPECT_LT(StepsIn(300), 50);
}

// Packets held up behind a gap go on once its wait runs out, a turn's
// worth of frames each turn: one frame a turn would let a socket that keeps
// filling outgrow the queue.
TEST_F(RtpBatchFixture, PacketsHeldUpByAGapAreHandedOverInAFewTurns) {
  Open();
  Queue(1, 1, camera);
  Queue(3, 400, camera);  // 2 never comes
  ASSERT_TRUE(loop.RunUntil([&] { return source->reorderingBuffer().numQueued() == 400; }));
  ASSERT_EQ(rx.sink->frames.size(), 1u);
  int turns = 0;
  while (rx.sink->frames.size() < 401 && turns < 1000) {
    loop.sched().SingleStep(500000);
    ++turns;
  }
  std::vector<unsigned> expect = Range(1, 1);
  for (unsigned seq : Range(3, 400)) expect.push_back(seq);
  EXPECT_EQ(Seqs(*rx.sink), expect);
  EXPECT_LE(turns, 8);
}

// Video whose marker bit ends a frame: a wake-up that leaves a frame open
// holds the read briefly for the rest of it; anything else never holds.
struct HoldCase {
  const char* name;
  const char* codec;
  bool marked;     // the last datagram queued carries the marker bit
  bool stranger;   // sent from another address than the camera's
  unsigned holds;  // in one turn of the loop
};

TEST_F(RtpBatchFixture, OnlyAVideoFrameLeftOpenHoldsTheRead) {
  const HoldCase cases[] = {
      {"open H.264 frame", "H264/90000", false, false, 1},
      {"finished H.264 frame", "H264/90000", true, false, 0},
      {"open frame of a stranger", "H264/90000", false, true, 0},
      {"metadata without markers", "GT.METADATA/90000", false, false, 0},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestLoop caseLoop;
    UdpPeer cam, stranger(0, "127.0.0.2");
    Receiver r;
    ASSERT_TRUE(r.Open(caseLoop.env(), rtsptest::VideoSdp(c.codec, 0), cam.Port()));
    MultiFramedRTPSource* src = static_cast<MultiFramedRTPSource*>(r.sub->rtpSource());
    for (uint16_t seq = 1; seq <= 3; ++seq) {
      RtpSpec s;
      s.seq = seq;
      s.marker = c.marked && seq == 3;
      ASSERT_TRUE((c.stranger ? stranger : cam).Send(r.sub->clientPortNum(), BuildRtp(s, {0x41, 0x9A, 0x00})));
    }
    ASSERT_EQ(NetWaitReadable(r.sub->rtpSocket()->socketNum(), 1000), 1);
    caseLoop.sched().SingleStep(0);
    EXPECT_EQ(src->frameHolds(), c.holds);
    EXPECT_EQ(r.sink->frames.size(), c.stranger ? 0u : 3u);
  }
}

struct Written {
  int socketNum = -1;
  unsigned char channel = 0;
  std::vector<Bytes> packets;
};

Boolean WriteInterleaved(void* ctx, int socketNum, unsigned char channelId, unsigned char const* data, unsigned size) {
  Written* w = static_cast<Written*>(ctx);
  w->socketNum = socketNum;
  w->channel = channelId;
  w->packets.emplace_back(data, data + size);
  return True;
}

// Interleaved on the RTSP connection: the connection's reader hands packets
// in, RTCP goes out through its writer, and the datagram sockets are idle.
TEST(Interleaved, PacketsComeFromTheConnectionAndReportsGoBack) {
  TestLoop loop;
  Receiver rx;
  ASSERT_TRUE(rx.Open(loop.env(), rtsptest::VideoSdp("H264/90000", 0), 0, 262144, nullptr, false));
  const int kConnection = 1000;  // stands for the RTSP socket; never touched here
  rx.sub->rtpSource()->setStreamSocket(kConnection, 0);
  rx.sub->rtcpInstance()->setStreamSocket(kConnection, 1);
  Written written;
  rx.sub->rtcpInstance()->rtcpInterface().setStreamWriter(WriteInterleaved, &written);
  rx.sink->startPlaying(*rx.sub->readSource(), nullptr, nullptr);
  RtpSpec s;
  s.seq = 9;
  Bytes p1 = BuildRtp(s, {0x7C, 0x85, 1});
  s.seq = 10;
  Bytes p2 = BuildRtp(s, {0x7C, 0x45, 2});
  rx.sub->rtpSource()->rtpInterface().deliverStreamPacket(p1.data(), static_cast<unsigned>(p1.size()));
  rx.sub->rtpSource()->rtpInterface().deliverStreamPacket(p2.data(), static_cast<unsigned>(p2.size()));
  ASSERT_TRUE(loop.RunUntil([&] { return rx.sink->frames.size() == 1; }));
  EXPECT_EQ(rx.sink->frames[0].data, (Bytes{0x65, 1, 2}));
  Medium::close(rx.sink);
  rx.sink = nullptr;
  Medium::close(rx.session);  // says goodbye on the connection
  rx.session = nullptr;
  ASSERT_EQ(written.packets.size(), 1u);
  EXPECT_EQ(written.socketNum, kConnection);
  EXPECT_EQ(written.channel, 1);
  EXPECT_EQ(written.packets[0][1], 201);  // receiver report, then BYE
}

// An interleaved packet is read where it lies in the connection's buffer; one
// that waits its turn behind a missing one must keep its own bytes when the
// next read reuses that buffer.
TEST(Interleaved, PacketsWaitingTheirTurnKeepTheirBytesWhenTheReadBufferIsReused) {
  TestLoop loop;
  Receiver rx;
  ASSERT_TRUE(rx.Open(loop.env(), rtsptest::VideoSdp("H264/90000", 0), 0, 262144, nullptr, false));
  rx.sub->rtpSource()->setStreamSocket(1000, 0);
  static_cast<MultiFramedRTPSource*>(rx.sub->rtpSource())->setPacketReorderingThresholdTime(1000000);
  rx.sink->startPlaying(*rx.sub->readSource(), nullptr, nullptr);
  RtpSpec s;
  s.seq = 19;
  s.marker = true;
  Bytes first = BuildRtp(s, {0x65, 9});
  // A frame in three fragments, sent last to first.
  s.marker = false;
  s.ts += 3000;
  s.seq = 20;
  Bytes start = BuildRtp(s, {0x7C, 0x85, 1, 2, 3});
  s.seq = 21;
  Bytes middle = BuildRtp(s, {0x7C, 0x05, 4, 5});
  s.seq = 22;
  s.marker = true;
  Bytes end = BuildRtp(s, {0x7C, 0x45, 6});
  Bytes readBuffer(64);
  for (const Bytes* p : {&first, &end, &middle, &start}) {
    std::copy(p->begin(), p->end(), readBuffer.begin());
    rx.sub->rtpSource()->rtpInterface().deliverStreamPacket(readBuffer.data(), static_cast<unsigned>(p->size()));
    std::fill(readBuffer.begin(), readBuffer.end(), 0xEE);
  }
  ASSERT_TRUE(loop.RunUntil([&] { return rx.sink->frames.size() == 2; }));
  EXPECT_EQ(rx.sink->frames[0].data, (Bytes{0x65, 9}));
  EXPECT_EQ(rx.sink->frames[1].data, (Bytes{0x65, 1, 2, 3, 4, 5, 6}));
}

TEST(RawUdp, EachDatagramIsAFrame) {
  TestLoop loop;
  UdpPeer camera;
  Receiver rx;
  std::string sdp = "v=0\r\ns=u\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video 0 UDP 33\r\n";
  ASSERT_TRUE(rx.Open(loop.env(), sdp, camera.Port())) << loop.env().getResultMsg();
  EXPECT_EQ(rx.sub->rtpSource(), nullptr);
  EXPECT_EQ(rx.sub->rtcpInstance(), nullptr);
  ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), {0x47, 1, 2}));
  ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), {0x47, 3}));
  ASSERT_TRUE(loop.RunUntil([&] { return rx.sink->frames.size() == 2; }));
  EXPECT_EQ(rx.sink->frames[1].data, (Bytes{0x47, 3}));
}

}  // namespace
