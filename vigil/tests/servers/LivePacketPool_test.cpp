// The live packet pool on its own: bounds, trimming at key frames, the
// numbering and timeline, which packet a reader gets, header packets, and
// ports that name no camera.
#include "servers/LivePacketPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/QvAssert.h"
#include "servers/LiveServerFixture.h"
#include "support/TestRoot.h"

namespace livetest {
namespace {

constexpr WORD kI = kPACKET_TYPE_I;
constexpr WORD kP = kPACKET_TYPE_P;
constexpr WORD IF = kPACKET_TYPE_I_FLIPPED;

std::vector<DWORD> Seqs(CLivePacketPool& pool, int cam) {
  std::vector<DWORD> out;
  for (const H264Packet& p : pool.GetPackets(cam)) out.push_back(p.seq);
  return out;
}

std::vector<DWORD> Range(DWORD from, DWORD to) {
  std::vector<DWORD> out;
  for (DWORD s = from; s <= to; ++s) out.push_back(s);
  return out;
}

// Puts the types in order with a delta of 40 ms each.
void PutTypes(CLivePacketPool& pool, int cam, const std::vector<WORD>& types) {
  for (size_t i = 0; i < types.size(); ++i) Put(&pool, cam, types[i], 40, Payload(static_cast<int>(i)));
}

TEST(LivePacketPool, QueueLengthBounds) {
  struct Case {
    int length;
    BOOL accepted;
  };
  CLivePacketPool pool;
  for (const Case& c : std::vector<Case>{{3, FALSE}, {1025, FALSE}, {0, FALSE}, {-1, FALSE}, {4, TRUE}, {1024, TRUE}}) {
    EXPECT_EQ(c.accepted, pool.SetMaxPacketQueueLength(c.length)) << c.length;
  }
  // 1024 is in force: 1030 packets leave 1024.
  PutTypes(pool, 0, std::vector<WORD>(1030, kP));
  EXPECT_EQ(1024u, pool.GetPackets(0).size());
}

TEST(LivePacketPool, TrimmingAndBounds) {
  struct Case {
    const char* name;
    int length;  // 0: the default
    std::vector<WORD> types;
    std::vector<DWORD> left;
  };
  std::vector<WORD> p25(25, kP), p30(30, kP), withKey = p25, flipped = p25, short4(9, kP), keysOnly(20, kI);
  withKey.push_back(kI);
  flipped.push_back(IF);
  short4.push_back(kI);
  const std::vector<Case> cases = {
      {"25 packets and a key frame leave 7", 0, withKey, Range(19, 25)},
      {"a flipped key frame trims too", 0, flipped, Range(19, 25)},
      {"the default bound is 25", 0, p30, Range(5, 29)},
      {"length 4: never more than 4", 4, short4, Range(6, 9)},
      {"key frames only: each trims the queue by one", 0, keysOnly, Range(13, 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLivePacketPool pool;
    if (c.length) {
      ASSERT_TRUE(pool.SetMaxPacketQueueLength(c.length));
    }
    PutTypes(pool, 2, c.types);
    EXPECT_EQ(c.left, Seqs(pool, 2));
    EXPECT_EQ(c.types.size(), pool.PutCount(2));
  }
}

TEST(LivePacketPool, NumberingTimelineAndAudio) {
  CLivePacketPool pool;
  Put(&pool, 1, kI, 0, Payload(0));
  Put(&pool, 1, kP, 40, Payload(1));
  Put(&pool, 1, kPACKET_TYPE_AUDIO, 15, Payload(2), TRUE);
  Put(&pool, 1, kP, 40, Payload(3), FALSE, kRECORDING_STATUS_EVENT);
  const std::vector<H264Packet> q = pool.GetPackets(1);
  ASSERT_EQ(4u, q.size());
  struct Want {
    DWORD seq;
    DWORD64 time;
    bool sync;
    RECORDING_STATUS status;
  };
  const Want want[] = {{0, 0, true, kRECORDING_STATUS_NONE},
                       {1, 40, false, kRECORDING_STATUS_NONE},
                       {2, 55, true, kRECORDING_STATUS_NONE},     // rides on the timeline
                       {3, 80, false, kRECORDING_STATUS_EVENT}};  // the audio delta did not move it
  for (size_t i = 0; i < q.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].seq, q[i].seq);
    EXPECT_EQ(want[i].time, q[i].dwTimestamp);
    EXPECT_EQ(want[i].sync, q[i].bSyncPoint);
    EXPECT_EQ(want[i].status, q[i].eRecordingStatus);
    const WORD type = i == 2 ? static_cast<WORD>(kPACKET_TYPE_AUDIO) : (i ? kP : kI);
    EXPECT_EQ(Packet(type, i == 2 ? 15 : (i ? 40 : 0), Payload(static_cast<int>(i))),
              Bytes(q[i].GetBuffer(), q[i].GetBuffer() + q[i].GetBufferLen()));
  }
  pool.ClearPacketQueue(1);
  EXPECT_TRUE(pool.IsEmpty(1));
  Put(&pool, 1, kP, 40, Payload(4));
  EXPECT_EQ(4u, pool.GetPackets(1)[0].seq);  // numbering and timeline stay
  EXPECT_EQ(120u, pool.GetPackets(1)[0].dwTimestamp);
}

TEST(LivePacketPool, WhichPacketAReaderGets) {
  struct Case {
    const char* name;
    std::vector<WORD> types;  // packets 0..n-1, each 40 ms after the last
    DWORD64 lastTime;         // 0: a new reader
    DWORD lastSeq;
    int want;  // sequence number, -1: none
  };
  std::vector<Case> cases = {
      {"new reader, newest is a key frame", {kP, kP, kP, kI}, 0, 0, 3},
      {"new reader, key frame before the newest", {kP, kP, kI, kP}, 0, 0, 2},
      {"new reader, no key frame among the two newest: next in order", {kI, kP, kP, kP}, 0, 0, 1},
      {"the very first packet only when it is a key frame among the two newest", {kI}, 0, 0, 0},
      {"late reader jumps to the newest key frame with three after it",
       {kI, kP, kI, kP, kP, kI, kP, kP, kP, kP},
       40,
       1,
       5},
      {"key frame with only two after it is not a jump target", {kI, kP, kI, kP, kP, kP, kP, kI, kP, kP}, 80, 2, 3},
      {"caught-up reader gets the next one", {kI, kP, kP, kP, kP}, 120, 3, 4},
      {"nothing newer", {kI, kP, kP}, 80, 2, -1},
  };
  // Packets 0..31: the bound drops the oldest, the key frame at 30 trims
  // to the six before it, 24..31 stay.
  std::vector<WORD> dropped(30, kP), droppedNoKey(30, kP);
  dropped[0] = droppedNoKey[0] = kI;
  dropped.push_back(kI);
  dropped.push_back(kP);
  cases.push_back({"a reader whose next packets were dropped goes on at the newest key frame, however few follow it",
                   dropped, 80, 2, 30});
  cases.push_back({"...and waits for one where none is left", droppedNoKey, 80, 2, -1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLivePacketPool pool;
    PutTypes(pool, 4, c.types);
    H264Packet out;
    const BOOL got = pool.GetPacket(4, c.lastTime, c.lastSeq, &out, nullptr);
    EXPECT_EQ(c.want >= 0, got != FALSE);
    if (got && c.want >= 0) {
      EXPECT_EQ(static_cast<DWORD>(c.want), out.seq);
    }
  }
  CLivePacketPool empty;
  H264Packet out;
  EXPECT_FALSE(empty.GetPacket(0, 0, 0, &out, nullptr));

  // A camera's first packets carry the time 0: a reader that says it took
  // packet 0 already is not given it again.
  CLivePacketPool zero;
  Put(&zero, 0, kI, 0, Payload(0));
  ASSERT_TRUE(zero.GetPacket(0, 0, 0, &out, nullptr, 1));
  EXPECT_EQ(0u, out.seq);
  EXPECT_FALSE(zero.GetPacket(0, 0, 0, &out, nullptr, 0));
  Put(&zero, 0, kP, 0, Payload(1));
  ASSERT_TRUE(zero.GetPacket(0, 0, 0, &out, nullptr, 0));
  EXPECT_EQ(1u, out.seq);
}

TEST(LivePacketPool, HeaderPacketsFirstAndAfterEachChange) {
  CLivePacketPool pool;
  BYTE readerHeader[CLivePacketPool::kHeaderSlot] = {};
  Bytes header(64, 0x11);
  memcpy(header.data(), "H264", 4);
  pool.PutHeader(0, header.data(), 64);
  Put(&pool, 0, kI, 0, Payload(0));

  H264Packet p;
  ASSERT_TRUE(pool.GetPacket(0, 0, 0, &p, readerHeader));
  EXPECT_EQ(kPACKET_TYPE_HEADER, p.packetType);
  EXPECT_EQ(0u, p.seq);
  EXPECT_EQ(0u, p.dwTimestamp);
  EXPECT_EQ(header, Bytes(p.GetBuffer(), p.GetBuffer() + p.GetBufferLen()));
  memcpy(readerHeader, p.GetBuffer(), p.GetBufferLen());  // as the sender keeps it

  H264Packet frame;
  ASSERT_TRUE(pool.GetPacket(0, 0, 0, &frame, readerHeader));
  EXPECT_EQ(kI, frame.packetType);

  header[20] = 0x22;  // the camera's header changes
  pool.PutHeader(0, header.data(), 64);
  ASSERT_TRUE(pool.GetPacket(0, 0, 0, &p, readerHeader));
  EXPECT_EQ(kPACKET_TYPE_HEADER, p.packetType);

  H264Packet plain;  // a reader without a header buffer never gets one
  ASSERT_TRUE(pool.GetPacket(0, 0, 0, &plain, nullptr));
  EXPECT_EQ(kI, plain.packetType);

  pool.PutHeader(0, nullptr, 0);
  BYTE out[CLivePacketPool::kHeaderSlot];
  int length = 7;
  EXPECT_FALSE(pool.GetHeader(0, out, length));
  EXPECT_EQ(7, length);
  ASSERT_TRUE(pool.GetPacket(0, 0, 0, &p, readerHeader));
  EXPECT_EQ(kI, p.packetType);

  Bytes big(150, 0x33);  // cut to the slot, never past it
  pool.PutHeader(0, big.data(), 150);
  ASSERT_TRUE(pool.GetHeader(0, out, length));
  EXPECT_EQ(CLivePacketPool::kHeaderSlot, length);
}

TEST(LivePacketPool, PortsThatNameNoCamera) {
  vigiltest::CTestRoot root;
  CLivePacketPool pool;
  const std::string log = QvAssertLogPath();
  for (int port : {-1, 9}) {
    SCOPED_TRACE(port);
    const size_t before = vigiltest::ReadFile(log).size();
    Put(&pool, port, kI, 0, Payload(0));
    pool.ClearPacketQueue(port);
    H264Packet p;
    EXPECT_FALSE(pool.GetPacket(port, 0, 0, &p, nullptr));
    BYTE h[CLivePacketPool::kHeaderSlot];
    int length = 0;
    EXPECT_FALSE(pool.GetHeader(port, h, length));
    pool.PutHeader(port, h, 10);
    const std::string after = vigiltest::ReadFile(log).substr(before);
    size_t lines = 0;
    for (char c : after) lines += c == '\n';
    EXPECT_EQ(5u, lines) << after;
  }
  for (int cam = 0; cam < MAX_NUM_OF_IPCAM; ++cam) EXPECT_EQ(0u, pool.PutCount(cam));
}

TEST(LivePacketPool, LastAccessTime) {
  CQvManualClock clock(500000);
  CQvClockOverride over(&clock);
  CLivePacketPool pool;
  EXPECT_EQ(0u, pool.GetLastAccessTime(-1));
  H264Packet p;
  pool.GetPacket(2, 0, 0, &p, nullptr);
  const DWORD first = pool.GetLastAccessTime(2);
  EXPECT_NE(0u, first);
  clock.Advance(500);
  pool.GetPacket(5, 0, 0, &p, nullptr);
  EXPECT_EQ(first, pool.GetLastAccessTime(2));
  EXPECT_EQ(first + 500, pool.GetLastAccessTime(-1));
}

// The packets a reader that comes now is sent, as the live sender takes
// them: from the first key picture's start on, reading what is queued, then
// what more puts after it came.
std::vector<DWORD> Watch(CLivePacketPool& pool, int cam, const std::vector<WORD>& more) {
  std::vector<DWORD> sent;
  pool.AddReader(cam);
  DWORD64 time = 0;
  DWORD seq = 0;
  bool first = true;
  auto readAll = [&] {
    H264Packet p;
    while (pool.GetPacket(cam, time, seq, &p, nullptr, first ? 1 : 0)) {
      if (!sent.empty() || p.StartsKeyPicture()) sent.push_back(p.seq);
      first = false;
      time = p.dwTimestamp;
      seq = p.seq;
    }
  };
  readAll();
  PutTypes(pool, cam, more);
  readAll();
  pool.RemoveReader(cam);
  return sent;
}

// A camera nobody reads copies and holds only what a reader that comes
// starts from at once; that reader is sent what it would be sent by a pool
// that kept every packet.
TEST(LivePacketPool, UnreadCameraCopiesOnlyWhereANewReaderStarts) {
  struct Case {
    const char* name;
    int length;  // 0: the default
    std::vector<WORD> types;
    DWORD copies;
    std::vector<DWORD> held;
  };
  auto then = [](std::vector<WORD> a, size_t n, WORD type) {
    a.insert(a.end(), n, type);
    return a;
  };
  const std::vector<WORD> p30(30, kP), key{kI};
  const std::vector<Case> cases = {
      {"no key picture: nothing copied, nothing held", 0, p30, 0, {}},
      {"a key picture and what follows it", 0, then(then(std::vector<WORD>(20, kP), 1, kI), 2, kP), 3, Range(20, 22)},
      {"a key picture while the bound would hold it", 0, then(key, 24, kP), 25, Range(0, 24)},
      {"past the bound: neither held nor copied any more", 0, then(key, 40, kP), 25, {}},
      {"the next key picture starts again", 0, then(then(then(key, 40, kP), 1, IF), 1, kP), 27, Range(41, 42)},
      {"key frames only: the newest", 0, std::vector<WORD>(10, kI), 10, {9}},
      {"length 4", 4, then(then(key, 5, kP), 1, kI), 5, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLivePacketPool unread, kept;
    unread.SetReadersRegister(true);
    if (c.length) {
      ASSERT_TRUE(unread.SetMaxPacketQueueLength(c.length));
      ASSERT_TRUE(kept.SetMaxPacketQueueLength(c.length));
    }
    PutTypes(unread, 2, c.types);
    PutTypes(kept, 2, c.types);
    EXPECT_EQ(c.copies, unread.CopyCount(2));
    EXPECT_EQ(c.held, Seqs(unread, 2));
    EXPECT_EQ(c.types.size(), unread.PutCount(2));
    const std::vector<WORD> more{kP, kP, kI, kP};
    const std::vector<DWORD> sent = Watch(unread, 2, more);
    EXPECT_EQ(Watch(kept, 2, more), sent);
    EXPECT_FALSE(sent.empty());
    // A reader's packets are all copied.
    EXPECT_EQ(c.copies + more.size(), unread.CopyCount(2));
  }
}

// The last reader leaving lets go of every packet before the newest key
// picture's start; while one reads on, nothing goes.
TEST(LivePacketPool, LastReaderLeavingLetsGoOfTheQueue) {
  struct Case {
    const char* name;
    int readers;
    std::vector<WORD> types;
    std::vector<DWORD> held;
  };
  const std::vector<Case> cases = {
      {"from the newest key picture on", 1, {kI, kP, kP, kI, kP, kP}, Range(3, 5)},
      {"nothing without a key picture", 1, std::vector<WORD>(30, kP), {}},
      {"another reader holds on", 2, {kI, kP, kP, kI, kP, kP}, Range(0, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLivePacketPool pool;
    pool.SetReadersRegister(true);
    for (int r = 0; r < c.readers; ++r) pool.AddReader(5);
    PutTypes(pool, 5, c.types);
    EXPECT_EQ(c.types.size(), pool.CopyCount(5));
    std::vector<H264Packet> taken = pool.GetPackets(5);  // held by a sender meanwhile
    pool.RemoveReader(5);
    EXPECT_EQ(c.held, Seqs(pool, 5));
    EXPECT_EQ(c.readers - 1, pool.ReaderCount(5));
    // What a sender still holds keeps its bytes.
    for (const H264Packet& p : taken) {
      EXPECT_EQ(Packet(c.types[p.seq], 40, Payload(static_cast<int>(p.seq))),
                Bytes(p.GetBuffer(), p.GetBuffer() + p.GetBufferLen()));
    }
  }
}

// Packet n of the mixed streams below: every tenth a large key frame, every
// fifth an audio packet, the rest small, so buffers of all sizes come back
// and go out again.
struct Mixed {
  WORD type;
  size_t size;
  BOOL audio;
};
Mixed MixedPacket(int n) {
  if (n % 10 == 0) return {kI, 20000 + static_cast<size_t>(n % 7) * 1000, FALSE};
  if (n % 5 == 0) return {kPACKET_TYPE_AUDIO, 200, TRUE};
  return {kP, 3000 + static_cast<size_t>(n % 3) * 500, FALSE};
}
void PutMixed(CLivePacketPool* pool, int cam, int n) {
  const Mixed m = MixedPacket(n);
  Put(pool, cam, m.type, 40, Payload(n, m.size), m.audio);
}
// Whether p holds packet n's bytes, n read from its payload.
bool HoldsMixedPacket(const H264Packet& p, int* n) {
  if (p.GetBufferLen() < 16) return false;
  memcpy(n, p.GetBuffer() + 12, sizeof(*n));
  const Mixed m = MixedPacket(*n);
  return Packet(m.type, 40, Payload(*n, m.size)) == Bytes(p.GetBuffer(), p.GetBuffer() + p.GetBufferLen());
}

TEST(LivePacketPool, HeldPacketsKeepTheirBytesWhileBuffersAreReused) {
  std::vector<H264Packet> held;  // declared first: packets outlive their pool
  CLivePacketPool pool;
  for (int n = 0; n < 400; ++n) {
    PutMixed(&pool, 3, n);
    // A reader keeps every 13th packet to the end, long after the queue
    // dropped it.
    if (n % 13 == 0) held.push_back(pool.GetPackets(3).back());
  }
  int n = -1;
  for (const H264Packet& p : held) {
    EXPECT_TRUE(HoldsMixedPacket(p, &n)) << "held packet " << p.seq;
    EXPECT_EQ(p.seq, static_cast<DWORD>(n));
  }
  for (const H264Packet& p : pool.GetPackets(3)) {
    EXPECT_TRUE(HoldsMixedPacket(p, &n)) << "queued packet " << p.seq;
    EXPECT_EQ(p.seq, static_cast<DWORD>(n));
  }
}

TEST(LivePacketPool, ReadersOnOtherThreadsGetEveryPacketWhole) {
  auto pool = std::make_unique<CLivePacketPool>();
  constexpr int kPackets = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> faults{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      std::deque<H264Packet> kept;  // the last few, held as a slow sender would
      DWORD64 time = 0;
      DWORD seq = 0;
      bool first = true;
      int n = -1;
      while (!done.load()) {
        H264Packet p;
        if (!pool->GetPacket(1, time, seq, &p, nullptr, first ? 1 : 0)) {
          std::this_thread::yield();
          continue;
        }
        if (!HoldsMixedPacket(p, &n) || p.seq != static_cast<DWORD>(n)) ++faults;
        ++reads;
        first = false;
        time = p.dwTimestamp;
        seq = p.seq;
        kept.push_back(p);
        if (kept.size() > static_cast<size_t>(2 + r)) {
          if (!HoldsMixedPacket(kept.front(), &n)) ++faults;
          kept.pop_front();
        }
      }
      for (const H264Packet& k : kept) {
        if (!HoldsMixedPacket(k, &n)) ++faults;
      }
    });
  }
  for (int n = 0; n < kPackets; ++n) {
    PutMixed(pool.get(), 1, n);
    if (n % 50 == 0) std::this_thread::yield();
  }
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(0, faults.load());
  EXPECT_GT(reads.load(), 0);
  pool.reset();
}

}  // namespace
}  // namespace livetest
