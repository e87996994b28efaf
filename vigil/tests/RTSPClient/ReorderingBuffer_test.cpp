// The reordering queue on its own, fed arrival orders a receiver meets: a
// consumer that keeps up or one that fell behind, holes, wraps and jumps of
// the sequence numbers. The queue keeps its bound whatever comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

namespace {

constexpr unsigned kBound = ReorderingPacketBuffer::kMaxQueuedPackets;
constexpr int64_t kWaitUs = 100000;

struct Arrival {
  uint16_t seq;
  int64_t atUs;
};

// n packets from first on, one every microsecond from atUs.
std::vector<Arrival> InOrder(uint16_t first, unsigned n, int64_t atUs = 0) {
  std::vector<Arrival> out;
  for (unsigned i = 0; i < n; ++i) out.push_back({static_cast<uint16_t>(first + i), atUs + i});
  return out;
}

std::vector<Arrival> Then(std::vector<Arrival> a, const std::vector<Arrival>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Delivered {
  std::vector<uint16_t> seqs;
  std::vector<uint16_t> lossBefore;  // packets handed over with a loss before them
  unsigned maxQueued = 0;
};

// Hands over what the queue completes at nowUs, as the source does.
void Drain(ReorderingPacketBuffer& rb, int64_t nowUs, Delivered& out) {
  Boolean loss = False;
  while (BufferedPacket* p = rb.getNextCompletedPacket(loss, nowUs)) {
    out.seqs.push_back(p->rtpSeqNo());
    if (loss && !p->isFirstPacket()) out.lossBefore.push_back(p->rtpSeqNo());
    rb.releaseUsedPacket(p);
  }
}

// keepUp: the consumer takes what is complete after each packet; otherwise
// it takes nothing until all have arrived. The last drain comes once every
// wait has run out.
Delivered Feed(const std::vector<Arrival>& arrivals, bool keepUp) {
  ReorderingPacketBuffer rb(nullptr);
  rb.setThresholdTime(kWaitUs);
  Delivered out;
  const unsigned char payload[100] = {};
  int64_t last = 0;
  for (const Arrival& a : arrivals) {
    BufferedPacket* p = rb.getFreePacket(nullptr);
    p->setData(payload, sizeof(payload));
    p->assignMiscParams(a.seq, 0, TimeVal{0, 0}, False, True, a.atUs);
    if (!rb.storePacket(p)) rb.freePacket(p);
    out.maxQueued = std::max(out.maxQueued, rb.numQueued());
    if (keepUp) Drain(rb, a.atUs, out);
    last = a.atUs;
  }
  Drain(rb, last + 10 * kWaitUs, out);
  return out;
}

std::vector<uint16_t> Seqs(const std::vector<Arrival>& a) {
  std::vector<uint16_t> out;
  for (const Arrival& x : a) out.push_back(x.seq);
  return out;
}

struct Case {
  const char* name;
  std::vector<Arrival> arrivals;
  bool keepUp;
  std::vector<uint16_t> expect;
  std::vector<uint16_t> lossBefore;
};

TEST(ReorderingBuffer, KeepsItsBoundAndOrderForEveryArrivalOrder) {
  // A receiver that fell behind reads a backlog far longer than the bound:
  // only the newest bound's worth is left to hand over.
  const std::vector<Arrival> backlog = InOrder(1000, 5000);
  // More than half the sequence space behind, across a wrap.
  const std::vector<Arrival> longWrap = InOrder(60000, 40000);
  // 13 never comes; what follows waits for it until the queue is full.
  const std::vector<Arrival> hole = Then(InOrder(10, 2), InOrder(13, 1500));
  const std::vector<Arrival> jumpForward = Then(InOrder(100, 100), InOrder(30000, 100, 1000));
  const std::vector<Arrival> jumpBack = Then(InOrder(5000, 100), InOrder(100, 100, 1000));
  const std::vector<Arrival> jumpBehindBacklog = Then(InOrder(100, 500), InOrder(30000, 1001, 1000));

  const Case cases[] = {
      {"backlog", backlog, false, Seqs(InOrder(1000 + 5000 - kBound, kBound)), {1000 + 5000 - kBound}},
      {"backlog across a wrap",
       longWrap,
       false,
       Seqs(InOrder(static_cast<uint16_t>(60000 + 40000 - kBound), kBound)),
       {static_cast<uint16_t>(60000 + 40000 - kBound)}},
      {"hole never filled", hole, true, Seqs(hole), {13}},
      {"hole never filled, consumer behind",
       hole,
       false,
       Seqs(InOrder(13 + 1500 - kBound, kBound)),
       {13 + 1500 - kBound}},
      {"jump forward", jumpForward, true, Seqs(jumpForward), {30000}},
      {"sender started again", jumpBack, true, Seqs(jumpBack), {100}},
      {"jump behind a backlog",
       jumpBehindBacklog,
       false,
       Seqs(Then(InOrder(100 + 1501 - kBound, 500 - (1501 - kBound)), InOrder(30000, 1001))),
       {100 + 1501 - kBound, 30000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delivered got = Feed(c.arrivals, c.keepUp);
    EXPECT_LE(got.maxQueued, kBound);
    EXPECT_EQ(got.seqs, c.expect);
    EXPECT_EQ(got.lossBefore, c.lossBefore);
  }
}

// A packet whose size a payload format changed while it waited leaves the
// byte count as it found it.
TEST(ReorderingBuffer, BytesAreCountedAsTakenWhateverThePacketBecomes) {
  ReorderingPacketBuffer rb(nullptr);
  const unsigned char payload[1000] = {};
  const unsigned char trailer[5000] = {};
  auto store = [&](uint16_t seq) {
    BufferedPacket* p = rb.getFreePacket(nullptr);
    p->setData(payload, sizeof(payload));
    p->assignMiscParams(seq, 0, TimeVal{0, 0}, False, True, 0);
    return rb.storePacket(p);
  };
  for (uint16_t seq = 0; seq < 3; ++seq) {
    ASSERT_TRUE(store(seq));
    Boolean loss = False;
    BufferedPacket* head = rb.getNextCompletedPacket(loss, 0);
    ASSERT_NE(head, nullptr);
    head->appendData(trailer, sizeof(trailer));  // a format adding a trailer
    rb.releaseUsedPacket(head);
  }
  // A miscounted queue would look full and give the gap up at once;
  // counted right, the gap is waited for.
  ASSERT_TRUE(store(9));
  Boolean loss = False;
  EXPECT_EQ(rb.getNextCompletedPacket(loss, 1), nullptr);
}

}  // namespace
