// The frame sinks on a scripted source (exact units, no network) and, once,
// on the H.264 RTP source fed by a loopback camera.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "RTSPClient/H264NullSink.h"
#include "RTSPClient/H264NullSink2.h"
#include "RTSPClient/NullSink.h"
#include "RtspTestUtil.h"
#include "support/TestRoot.h"
#include "base/QvAssert.h"

using rtsptest::Bytes;
using rtsptest::Cat;
using rtsptest::Prefixed;
using rtsptest::TestLoop;

namespace {

// Delivers scripted frames one per request, cut to the room as the RTP
// sources cut them; records the hooks it is handed.
class ScriptSource : public FramedSource {
 public:
  static ScriptSource* createNew(UsageEnvironment& env) { return new ScriptSource(env); }
  void Push(const Bytes& frame) {
    fScript.push_back(frame);
    if (isCurrentlyAwaitingData()) doGetNextFrame();
  }
  void setRTPExtCallbackFunction(RTPExtCallbackFunc fn, void* ud, void* buf, int len) override {
    extFn = fn;
    extUd = ud;
    extBuf = buf;
    extLen = len;
  }
  void setRTPPaddingCallbackFunction(RTPPaddingCallbackFunc fn, void* ud) override {
    padFn = fn;
    padUd = ud;
  }
  RTPExtCallbackFunc extFn = nullptr;
  void* extUd = nullptr;
  void* extBuf = nullptr;
  int extLen = 0;
  RTPPaddingCallbackFunc padFn = nullptr;
  void* padUd = nullptr;

 protected:
  explicit ScriptSource(UsageEnvironment& env) : FramedSource(env) {}
  void doGetNextFrame() override {
    if (fScript.empty()) return;
    Bytes f = fScript.front();
    fScript.pop_front();
    unsigned n = static_cast<unsigned>(f.size());
    fFrameSize = n > fMaxSize ? fMaxSize : n;
    fNumTruncatedBytes = n - fFrameSize;
    if (fFrameSize > 0) memcpy(fTo, f.data(), fFrameSize);
    FramedSource::afterGetting(this);
  }

 private:
  std::deque<Bytes> fScript;
};

struct Delivered {
  Bytes data;
  BOOL audio;
};

void Collect(BYTE* frame, int length, BOOL isAudio, DWORD, LPVOID user) {
  static_cast<std::vector<Delivered>*>(user)->push_back({Bytes(frame, frame + length), isAudio});
}

Bytes Unit(std::initializer_list<int> head, size_t size, unsigned char fill = 0x5A) {
  Bytes b(size, fill);
  size_t i = 0;
  for (int v : head) b[i++] = static_cast<unsigned char>(v);
  return b;
}

int AssertLines() {
  std::string log = vigiltest::ReadFile(QvAssertLogPath());
  int n = 0;
  for (char c : log) n += c == '\n';
  return n;
}

class SinkFixture : public ::testing::Test {
 protected:
  template <class Sink>
  Sink* Play(Sink* sink) {
    sink->SetCallbackFunction(Collect, &got);
    EXPECT_TRUE(sink->startPlaying(*source, nullptr, nullptr));
    sinks.push_back(sink);
    return sink;
  }
  void TearDown() override {
    for (MediaSink* s : sinks) Medium::close(s);
    Medium::close(source);
  }

  vigiltest::CTestRoot root;
  TestLoop loop;
  ScriptSource* source = ScriptSource::createNew(loop.env());
  std::vector<MediaSink*> sinks;
  std::vector<Delivered> got;
};

// 20 bytes of parameter sets: SPS and PPS, each with its start code.
const Bytes kParams = Cat(Prefixed(Unit({0x67, 0x42}, 8)), Prefixed(Unit({0x68, 0xCE}, 4)));

TEST_F(SinkFixture, NullSinkHandsFramesOverAsTheyComeCutToItsBuffer) {
  Play(NullSink::createNew(loop.env(), 1000, false));
  source->Push(Unit({1, 2, 3}, 1500));
  source->Push(Unit({9}, 10));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data, Unit({1, 2, 3}, 1000));
  EXPECT_EQ(got[0].audio, FALSE);
  EXPECT_EQ(got[1].data, Unit({9}, 10));

  got.clear();
  Medium::close(sinks.back());
  sinks.pop_back();
  Play(NullSink::createNew(loop.env(), 100, true));
  source->Push(Unit({7}, 20));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].audio, TRUE);
}

TEST_F(SinkFixture, NullSinkWithoutCallbackKeepsReadingAndDropsFrames) {
  NullSink* sink = NullSink::createNew(loop.env(), 100, false);
  sinks.push_back(sink);
  ASSERT_TRUE(sink->startPlaying(*source, nullptr, nullptr));
  source->Push(Unit({1}, 10));
  source->Push(Unit({2}, 10));
  EXPECT_TRUE(source->isCurrentlyAwaitingData());
}

TEST_F(SinkFixture, H264SinkPutsParameterSetsBeforeTheFirstUnitAndEveryKeyFrame) {
  H264NullSink* sink = Play(H264NullSink::createNew(loop.env(), 262144, false));
  sink->addData(kParams.data(), static_cast<int>(kParams.size()));
  ASSERT_EQ(kParams.size(), 20u);
  int asserts = AssertLines();

  const Bytes pSlice = Unit({0x41, 0x9A}, 500);  // slice type coded 5: P
  const Bytes idr = Unit({0x65, 0x88}, 3000);
  const Bytes iSlice = Unit({0x41, 0xB5}, 300);  // non-IDR slice, first_mb 0, type 2: I
  const Bytes bSlice = Unit({0x01, 0xA4}, 200);  // slice type coded 1: B
  const Bytes aud = {0x09, 0xF0};
  source->Push(pSlice);
  source->Push(pSlice);
  source->Push(idr);
  source->Push(pSlice);
  source->Push(iSlice);
  source->Push(aud);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].data.size(), 524u);
  EXPECT_EQ(got[0].data, Cat(kParams, Prefixed(pSlice)));
  EXPECT_EQ(got[1].data.size(), 504u);
  EXPECT_EQ(got[1].data, Prefixed(pSlice));
  EXPECT_EQ(got[2].data.size(), 3024u);
  EXPECT_EQ(got[2].data, Cat(kParams, Prefixed(idr)));
  EXPECT_EQ(got[3].data, Prefixed(pSlice));
  EXPECT_EQ(got[4].data, Cat(kParams, Prefixed(iSlice)));
  EXPECT_EQ(got[5].data, Prefixed(aud));
  for (const Delivered& d : got) EXPECT_EQ(d.audio, FALSE);
  // P slices and a delimiter are no cause for an assertion line.
  EXPECT_EQ(AssertLines(), asserts);

  source->Push(bSlice);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[6].data, Prefixed(bSlice));
  EXPECT_EQ(AssertLines(), asserts + 1);
}

TEST_F(SinkFixture, H264SinkEdgeUnits) {
  H264NullSink* sink = Play(H264NullSink::createNew(loop.env(), 1000, false));
  sink->addData(kParams.data(), static_cast<int>(kParams.size()));
  source->Push(Unit({0x41, 0x9A}, 10));
  got.clear();
  int asserts = AssertLines();

  // An empty unit: an assertion line, no parameter sets (they are not due).
  source->Push(Bytes{});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(AssertLines(), asserts + 1);

  // A unit that fills the room is handed over cut, with an assertion line.
  source->Push(Unit({0x41, 0x9A}, 1500));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].data, Prefixed(Unit({0x41, 0x9A}, 1000)));
  EXPECT_EQ(AssertLines(), asserts + 2);
}

TEST_F(SinkFixture, H264AudioSinkHandsUnitsBareWithoutParameterSets) {
  H264NullSink* sink = Play(H264NullSink::createNew(loop.env(), 1000, true));
  sink->addData(kParams.data(), static_cast<int>(kParams.size()));
  source->Push(Unit({0x65, 0x88}, 50));
  source->Push(Unit({0x11}, 30));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data, Unit({0x65, 0x88}, 50));
  EXPECT_EQ(got[0].audio, TRUE);
  EXPECT_EQ(got[1].data, Unit({0x11}, 30));
}

TEST_F(SinkFixture, H264FrameTypeTable) {
  H264NullSink* sink = Play(H264NullSink::createNew(loop.env(), 1000, false));
  struct Case {
    Bytes data;
    DWORD type;
    int asserts;
  } cases[] = {
      {Prefixed({0x65, 0x00}), 1, 0},
      {Prefixed({0x41, 0x88, 0x00}), 1, 0},
      {Prefixed({0x41, 0xBF}), 1, 0},
      {Prefixed({0x41, 0x9A, 0x00}), 2, 0},
      {Prefixed({0x41, 0xA4, 0x00}), 2, 1},
      {Prefixed({0x41, 0x00, 0x00, 0x01, 0x00}), 2, 1},  // 16 leading zeros
      {Prefixed({0x41}), 2, 0},                          // slice header absent
      {Cat(Prefixed({0x67, 0x42}), Prefixed({0x65, 0x11})), 1, 0},
      {Cat(Prefixed({0x67, 0x42}), Prefixed({0x68, 0xCE})), 4, 0},
      {{0x65, 0x88, 0x00}, 2, 1},  // no start code
      {{}, 2, 1},
  };
  for (const Case& c : cases) {
    int before = AssertLines();
    EXPECT_EQ(sink->H264FrameType(c.data.data(), static_cast<int>(c.data.size())), c.type)
        << ::testing::PrintToString(c.data);
    EXPECT_EQ(AssertLines() - before, c.asserts) << ::testing::PrintToString(c.data);
  }
}

TEST_F(SinkFixture, H264SinkPassesTheRtpHooksToItsSource) {
  H264NullSink* sink = Play(H264NullSink::createNew(loop.env(), 1000, false));
  char buf[64];
  int user = 0;
  auto ext = [](BYTE*, int, LPVOID) {};
  auto pad = [](BYTE*, int, LPVOID) {};
  sink->SetRTPExtCallbackFunction(ext, &user, buf, sizeof buf);
  sink->SetRTPPaddingCallbackFunction(pad, &user);
  EXPECT_EQ(source->extFn, static_cast<RTPExtCallbackFunc>(ext));
  EXPECT_EQ(source->extUd, &user);
  EXPECT_EQ(source->extBuf, buf);
  EXPECT_EQ(source->extLen, 64);
  EXPECT_EQ(source->padFn, static_cast<RTPPaddingCallbackFunc>(pad));
  EXPECT_EQ(source->padUd, &user);

  // A null callback is kept by the sink but not handed to the source.
  sink->SetRTPExtCallbackFunction(nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(source->extFn, static_cast<RTPExtCallbackFunc>(ext));
}

TEST_F(SinkFixture, NullSinkHandsHooksOverOnlyOncePlaying) {
  NullSink* sink = NullSink::createNew(loop.env(), 100, false);
  sinks.push_back(sink);
  char buf[8];
  auto ext = [](BYTE*, int, LPVOID) {};
  sink->SetRTPExtCallbackFunction(ext, nullptr, buf, sizeof buf);
  EXPECT_EQ(source->extFn, nullptr);
  ASSERT_TRUE(sink->startPlaying(*source, nullptr, nullptr));
  sink->SetRTPExtCallbackFunction(ext, nullptr, buf, sizeof buf);
  EXPECT_EQ(source->extFn, static_cast<RTPExtCallbackFunc>(ext));
}

const Bytes kSps2 = Unit({0x27, 0x42}, 10);
const Bytes kPps2 = Unit({0x28, 0xCE}, 4);

TEST_F(SinkFixture, GatheringSinkHandsOverTwoCountedUnitsAsOneFrame) {
  H264NullSink2* sink = Play(H264NullSink2::createNew(loop.env(), 1000, false));
  sink->addData(kParams.data(), static_cast<int>(kParams.size()));
  const Bytes slice1 = Unit({0x25, 0xB8}, 300);
  const Bytes slice2 = Unit({0x25, 0x00}, 200);
  source->Push(kSps2);
  source->Push(kPps2);
  source->Push(slice1);
  EXPECT_TRUE(got.empty());
  source->Push(slice2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, Cat(Cat(Prefixed(kSps2), Prefixed(kPps2)), Cat(Prefixed(slice1), Prefixed(slice2))));
  EXPECT_EQ(got[0].audio, FALSE);

  // An SPS after one slice drops that slice; a PPS 28 EE counts.
  got.clear();
  source->Push(slice1);
  source->Push(kSps2);
  const Bytes ppsEE = Unit({0x28, 0xEE}, 4);
  source->Push(ppsEE);
  ASSERT_EQ(got.size(), 0u);
  source->Push(slice2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, Cat(Prefixed(kSps2), Cat(Prefixed(ppsEE), Prefixed(slice2))));
}

TEST_F(SinkFixture, GatheringSinkDoublesItsBuffer) {
  H264NullSink2* sink = Play(H264NullSink2::createNew(loop.env(), 262144, false));
  EXPECT_EQ(sink->frameBufferSize(), 262148);
  source->Push(Unit({0x25}, 200000));
  source->Push(Unit({0x21}, 200000));
  EXPECT_EQ(sink->frameBufferSize(), 524296);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data.size(), 400008u);
}

TEST_F(SinkFixture, GatheringSinkDropsAFrameBeyondItsCapWithAnAssertionLine) {
  H264NullSink2* sink = Play(H264NullSink2::createNew(loop.env(), 1000, false));
  int asserts = AssertLines();
  // Parameter sets alone never complete a frame; the cap ends the gathering.
  const int units = sink->maxFrameBufferSize() / (999 + 4) + 1;
  for (int i = 0; i < units; ++i) source->Push(i % 2 ? Unit({0x28, 0xCE}, 999) : Unit({0x27, 0x42}, 999));
  EXPECT_EQ(AssertLines(), asserts + 1);
  EXPECT_LE(sink->frameBufferSize(), sink->maxFrameBufferSize());
  EXPECT_TRUE(got.empty());
  // Gathering starts afresh after the drop.
  source->Push(Unit({0x25}, 100));
  source->Push(Unit({0x21}, 100));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, Cat(Prefixed(Unit({0x25}, 100)), Prefixed(Unit({0x21}, 100))));
}

TEST_F(SinkFixture, GatheringAudioSinkHandsUnitsBare) {
  Play(H264NullSink2::createNew(loop.env(), 1000, true));
  source->Push(Unit({0x11}, 30));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, Unit({0x11}, 30));
  EXPECT_EQ(got[0].audio, TRUE);
}

// The H.264 sink on the real RTP source: a fragmented IDR, a STAP-A and a
// single unit arrive as three, respectively two, start-code-prefixed units.
TEST(FrameSinkRtp, H264SinkOnTheRtpSourceGetsWholeUnits) {
  vigiltest::CTestRoot root;
  TestLoop loop;
  rtsptest::UdpPeer camera;
  rtsptest::Receiver rx;
  ASSERT_TRUE(rx.Open(loop.env(), rtsptest::VideoSdp("H264/90000", 0), camera.Port(), 262144, nullptr, false))
      << loop.env().getResultMsg();
  std::vector<Delivered> got;
  H264NullSink* sink = H264NullSink::createNew(loop.env(), 262144, false);
  sink->SetCallbackFunction(Collect, &got);
  sink->addData(kParams.data(), static_cast<int>(kParams.size()));
  ASSERT_TRUE(sink->startPlaying(*rx.sub->readSource(), nullptr, nullptr));

  const Bytes idr = Unit({0x65, 0x88}, 3000, 0x33);
  uint16_t seq = 7;
  auto send = [&](const Bytes& payload, bool marker) {
    rtsptest::RtpSpec spec;
    spec.seq = seq++;
    spec.ts = 9000;
    spec.marker = marker;
    ASSERT_TRUE(camera.Send(rx.sub->clientPortNum(), rtsptest::BuildRtp(spec, payload)));
  };
  for (size_t off = 1; off < idr.size(); off += 1000) {
    size_t n = std::min<size_t>(1000, idr.size() - off);
    Bytes fu{static_cast<unsigned char>((idr[0] & 0xE0) | 28),
             static_cast<unsigned char>((off == 1 ? 0x80 : 0) | (off + n == idr.size() ? 0x40 : 0) | (idr[0] & 0x1F))};
    fu.reserve(fu.size() + n);
    fu.insert(fu.end(), idr.begin() + off, idr.begin() + off + n);
    send(fu, off + n == idr.size());
  }
  const Bytes p1 = Unit({0x41, 0x9A}, 40), p2 = Unit({0x41, 0x9A}, 60, 0x44);
  Bytes stap{24, 0, 40};
  stap.insert(stap.end(), p1.begin(), p1.end());
  stap.push_back(0);
  stap.push_back(60);
  stap.insert(stap.end(), p2.begin(), p2.end());
  send(stap, true);
  ASSERT_TRUE(loop.RunUntil([&] { return got.size() >= 3; }));
  EXPECT_EQ(got[0].data, Cat(kParams, Prefixed(idr)));
  EXPECT_EQ(got[1].data, Prefixed(p1));
  EXPECT_EQ(got[2].data, Prefixed(p2));
  Medium::close(sink);
}

}  // namespace
