// The live packet pool with pictures sent as several H.264 slices, one
// packet each: every slice of a key picture is a key frame by its type, but
// only the first is a place to start, to jump to or to trim the queue at, so
// that no reader loses a picture's slices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/LivePacketPool.h"
#include "servers/LiveServerFixture.h"

namespace livetest {
namespace slicetest {
namespace {

// One packet to put: its type, and for video where its slice stands.
struct Slice {
  WORD type;
  int firstMb;  // -1: audio
};

// An Annex B slice unit (IDR for key frames) whose first_mb_in_slice is
// firstMb (0 or 1 here), behind parameter sets on a picture's first slice.
Bytes SliceBytes(const Slice& s, int n) {
  Bytes b;
  if (s.firstMb < 0) return Payload(n);
  const bool key = IsKeyFramePacketType(s.type);
  if (key && s.firstMb == 0) b = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE};
  const BYTE nal = key ? 0x65 : 0x41;
  // ue(v): 0 is "1", 1 is "010".
  const BYTE mb = s.firstMb == 0 ? 0x88 : 0x44;
  const Bytes unit = {0, 0, 0, 1, nal, mb, static_cast<BYTE>(n), 0x55, 0x55, 0x55};
  b.insert(b.end(), unit.begin(), unit.end());
  return b;
}

void PutSlices(CLivePacketPool& pool, int cam, const std::vector<Slice>& slices) {
  for (size_t i = 0; i < slices.size(); ++i) {
    const bool audio = slices[i].firstMb < 0;
    const WORD type = audio ? static_cast<WORD>(kPACKET_TYPE_AUDIO) : slices[i].type;
    Put(&pool, cam, type, 40, SliceBytes(slices[i], static_cast<int>(i)), audio ? TRUE : FALSE);
  }
}

constexpr WORD I = kPACKET_TYPE_I;
constexpr WORD P = kPACKET_TYPE_P;

// A picture of n slices of the type.
std::vector<Slice> Picture(WORD type, int n) {
  std::vector<Slice> out;
  for (int k = 0; k < n; ++k) out.push_back({type, k == 0 ? 0 : 1});
  return out;
}

std::vector<Slice> Join(std::initializer_list<std::vector<Slice>> parts) {
  std::vector<Slice> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The sequence numbers a reader gets from (lastTime, lastSeq) on until the
// pool has nothing newer.
std::vector<DWORD> ReadAll(CLivePacketPool& pool, int cam, DWORD64 lastTime, DWORD lastSeq, bool firstRead) {
  std::vector<DWORD> out;
  H264Packet p;
  while (pool.GetPacket(cam, lastTime, lastSeq, &p, nullptr, firstRead ? 1 : 0)) {
    out.push_back(p.seq);
    lastTime = p.dwTimestamp;
    lastSeq = p.seq;
    firstRead = false;
    if (out.size() > 64) break;
  }
  return out;
}

std::vector<DWORD> Range(DWORD from, DWORD to) {
  std::vector<DWORD> out;
  for (DWORD s = from; s <= to; ++s) out.push_back(s);
  return out;
}

TEST(LivePacketPoolSlices, ReadersGetEveryPictureWhole) {
  struct Case {
    const char* name;
    std::vector<Slice> put;
    bool firstRead;
    DWORD lastSeq;              // with firstRead false: the reader took this one
    std::vector<DWORD> wanted;  // what it reads, in order
  };
  const std::vector<Case> cases = {
      {"a reader two slices into a key picture of eight reads its other six",
       Join({Picture(P, 2), Picture(I, 8), Picture(P, 8)}), false, 3, Range(4, 17)},
      {"one left behind jumps to the newest key picture's first slice, not into it",
       Join({Picture(I, 3), Picture(P, 3), Picture(I, 3), Picture(P, 3)}), false, 1, Range(6, 11)},
      {"audio between a key picture's slices keeps them one picture",
       Join({Picture(P, 1), {{I, 0}, {I, 1}, {0, -1}, {I, 1}, {I, 1}}, Picture(P, 3)}), false, 1, Range(2, 8)},
      {"whole-picture key frames are still jumped to",
       Join({Picture(I, 1), Picture(P, 1), Picture(I, 1), Picture(P, 3)}), false, 0, Range(2, 5)},
      {"a new reader starts at the first slice among the two newest", Join({Picture(P, 4), Picture(I, 2)}), true, 0,
       Range(4, 5)},
      {"a new reader does not start at a later slice", Join({Picture(P, 4), Picture(I, 3)}), true, 0, Range(1, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLivePacketPool pool;
    PutSlices(pool, 2, c.put);
    EXPECT_EQ(c.wanted, ReadAll(pool, 2, c.firstRead ? 0 : 40, c.lastSeq, c.firstRead));
  }
}

TEST(LivePacketPoolSlices, OnlyAKeyPicturesStartTrimsTheQueue) {
  CLivePacketPool pool;
  PutSlices(pool, 0, Join({Picture(P, 10), Picture(I, 8)}));
  // Six packets before the picture's first slice, and all eight slices.
  std::vector<DWORD> seqs;
  std::vector<bool> starts;
  for (const H264Packet& p : pool.GetPackets(0)) {
    seqs.push_back(p.seq);
    starts.push_back(p.StartsKeyPicture());
  }
  EXPECT_EQ(Range(4, 17), seqs);
  EXPECT_EQ(std::vector<bool>(
                {false, false, false, false, false, false, true, false, false, false, false, false, false, false}),
            starts);
  // A later slice whose picture's start never came (no key frame before
  // it) starts what a reader can have.
  CLivePacketPool lost;
  PutSlices(lost, 0, {{P, 0}, {I, 1}, {I, 1}});
  const std::vector<H264Packet> got = lost.GetPackets(0);
  ASSERT_EQ(3u, got.size());
  EXPECT_TRUE(got[1].StartsKeyPicture());
  EXPECT_FALSE(got[2].StartsKeyPicture());
}

// A camera nobody reads keeps its newest key picture from the first slice
// on: the later slices neither trim it away nor start anything, and a
// reader that comes after the picture's last slice gets it whole.
TEST(LivePacketPoolSlices, AnUnreadCameraKeepsItsNewestKeyPictureWhole) {
  CLivePacketPool pool;
  pool.SetReadersRegister(true);
  PutSlices(pool, 0, Join({Picture(I, 4), Picture(P, 4), Picture(I, 4), Picture(P, 4)}));
  std::vector<DWORD> seqs;
  for (const H264Packet& p : pool.GetPackets(0)) seqs.push_back(p.seq);
  EXPECT_EQ(Range(8, 15), seqs);
  pool.AddReader(0);
  EXPECT_EQ(Range(8, 15), ReadAll(pool, 0, 0, 0, true));
  pool.RemoveReader(0);
}

}  // namespace
}  // namespace slicetest
}  // namespace livetest
