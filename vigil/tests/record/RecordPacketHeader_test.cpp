// The packet headers of record files as the checker's walk and the playback
// sources both read them, and a walk over a "VIVO" file whose sizes do not
// fit in 32 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/RecordFileReader.h"
#include "formats/ZyloHeader.h"
#include "support/TestRoot.h"

namespace {

using Bytes = std::vector<BYTE>;

void PutWord(Bytes& b, size_t at, WORD v) { memcpy(b.data() + at, &v, 2); }
void PutDword(Bytes& b, size_t at, DWORD v) { memcpy(b.data() + at, &v, 4); }

// A packet header of size bytes: tag, type, time stamp, then the 32-bit
// fields at 8 and 12 (VIVO: bitstream_size and offset).
Bytes Header(size_t size, WORD type, DWORD time, DWORD at8, DWORD at12) {
  Bytes h(size, 0);
  PutWord(h, 0, ZYLO_PACKET_TAG);
  PutWord(h, 2, type);
  PutDword(h, 4, time);
  PutDword(h, 8, at8);
  if (size >= 16) PutDword(h, 12, at12);
  return h;
}

TEST(RecordPacketHeaderTest, SizesOfBothHeaderForms) {
  struct Case {
    const char* what;
    DWORD headerSize;
    DWORD at8, at12;
    DWORD size;
  } cases[] = {
      {"12-byte: the length alone", 12, 500, 0, 500},
      {"12-byte: what follows is not the size", 12, 7, 0xFFFFFFFF, 7},
      {"VIVO: offset plus bitstream size", 40, 500, 28, 528},
      {"VIVO: a sum at 2^32 saturates", 40, 0x10, 0xFFFFFFF0, 0xFFFFFFFF},
      {"VIVO: both fields at their top", 40, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes h = Header(c.headerSize == 12 ? 16 : c.headerSize, 3, 33, c.at8, c.at12);
    const RecordPacketInfo p = DecodeRecordPacketHeader(h.data(), c.headerSize, 64);
    EXPECT_EQ(c.size, p.size);
    EXPECT_EQ(3u, p.type);
    EXPECT_EQ(33u, p.time_stamp);
    EXPECT_EQ(c.headerSize, p.headerSize);
    EXPECT_EQ(64u, p.pos);
  }
}

// A damaged second packet whose offset and size add up past 32 bits: the
// walk ends there as at a cut packet, rather than taking the wrapped sum
// (8 bytes) for its size and walking on over garbage.
TEST(RecordPacketHeaderTest, VivoWalkEndsAtASizeBeyond32Bits) {
  vigiltest::CTestRoot root;
  Bytes file(64, 0);
  memcpy(file.data(), "VIVO", 4);
  const Bytes good = Header(40, 1, 0, 8, 0);
  file.insert(file.end(), good.begin(), good.end());
  file.insert(file.end(), 8, 0xAB);
  const Bytes bad = Header(40, 2, 33, 0x10, 0xFFFFFFF8);
  file.insert(file.end(), bad.begin(), bad.end());
  file.insert(file.end(), 8, 0xCD);
  const Bytes next = Header(40, 2, 33, 4, 0);
  file.insert(file.end(), next.begin(), next.end());
  file.insert(file.end(), 4, 0xEF);
  const std::string path = root.Dir() + "/vivo.rcd";
  vigiltest::WriteFile(path, std::string(file.begin(), file.end()));

  RecordFileScan scan;
  ASSERT_TRUE(ScanRecordFile(path.c_str(), scan));
  ASSERT_EQ(1u, scan.packets.size());
  EXPECT_EQ(64u, scan.packets[0].pos);
  EXPECT_EQ(8u, scan.packets[0].size);
  EXPECT_EQ(64u + 40 + 8, scan.packetsEnd);
  EXPECT_FALSE(scan.marker);
}

}  // namespace
