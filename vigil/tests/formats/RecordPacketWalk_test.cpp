// Damaged and odd record files as the store's checker (ScanRecordFile) and
// the playback file sources (frame counting and frame reading) each walk
// them. The two walks keep different rules on purpose: the checker stops
// before a packet it cannot read whole and always starts at 64; the sources
// count such a packet, give up on sizes past 16 MiB and start "VIVO" files
// without the 64-byte header at 12.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/QvMD5.h"
#include "formats/DataSource.h"
#include "formats/PacketType.h"
#include "formats/RecordFileReader.h"
#include "formats/ZyloHeader.h"
#include "support/TestRoot.h"

namespace {

using Bytes = std::vector<BYTE>;

void PutWord(Bytes& b, size_t at, WORD v) { memcpy(b.data() + at, &v, 2); }
void PutDword(Bytes& b, size_t at, DWORD v) { memcpy(b.data() + at, &v, 4); }

// A file built front to back; sparse() leaves a hole of n zero bytes that
// takes no disk.
struct FileBytes {
  Bytes bytes;
  size_t hole = 0;  // zero bytes after bytes, before tailBytes
  Bytes tailBytes;

  // The stream header: tag, then (for VIVO) the u16 file type at 4; size
  // bytes in all.
  FileBytes& Header(const char* tag, size_t size, WORD fileType = 0) {
    bytes.assign(size, 0);
    memcpy(bytes.data(), tag, 4);
    if (size >= 6) PutWord(bytes, 4, fileType);
    return *this;
  }
  // A packet header (12 or 40 bytes) whose fields at 8 and 12 are at8 and
  // at12 (VIVO: bitstream_size and offset), and data bytes of payload.
  FileBytes& Packet(size_t headerSize, WORD type, DWORD time, DWORD at8, DWORD at12, size_t data) {
    Bytes& b = hole ? tailBytes : bytes;
    const size_t at = b.size();
    b.resize(at + headerSize, 0);
    PutWord(b, at, ZYLO_PACKET_TAG);
    PutWord(b, at + 2, type);
    PutDword(b, at + 4, time);
    PutDword(b, at + 8, at8);
    if (headerSize == 40) PutDword(b, at + 12, at12);
    b.insert(b.end(), data, 0x5A);
    return *this;
  }
  FileBytes& Packet12(WORD type, DWORD time, DWORD size) { return Packet(12, type, time, size, 0, size); }
  FileBytes& Raw(const Bytes& more) {
    Bytes& b = hole ? tailBytes : bytes;
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  FileBytes& Sparse(size_t n) {
    hole = n;
    return *this;
  }

  bool Write(const std::string& path) const {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (hole) ok = ok && fseeko(f, static_cast<off_t>(hole), SEEK_CUR) == 0;
    ok = ok && (tailBytes.empty() || fwrite(tailBytes.data(), 1, tailBytes.size(), f) == tailBytes.size());
    ok = fclose(f) == 0 && ok;
    // A hole at the very end needs the length set.
    if (ok && hole && tailBytes.empty()) ok = truncate(path.c_str(), static_cast<off_t>(bytes.size() + hole)) == 0;
    return ok;
  }
};

constexpr DWORD kOverCap = C264DataSource::kMaxPayload + 1;
// The tail begins with this; what follows does not matter to the walks.
const Bytes kMarker = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0xEE, 0xFF, 0x20, 0, 0, 0, 0, 0, 0, 0};

struct Expect {
  BOOL scanOk;
  size_t scanPackets;
  DWORD packetsEnd;
  bool marker;
  DWORD sourceFrames;  // ParseH264File2's count
  // Each ReadNextFrame until the end of the data: "<bytes>v<video>a<audio>".
  std::vector<std::string> reads;
};

struct Case {
  const char* what;
  FileBytes file;
  Expect expect;
};

FileBytes H264() { return FileBytes().Header("H264", 64); }

std::vector<Case> Cases() {
  return {
      {"whole file with its tail marker",
       H264().Packet12(kPACKET_TYPE_I, 0, 100).Packet12(kPACKET_TYPE_P, 33, 50).Raw(kMarker),
       {TRUE, 2, 64 + 112 + 62, true, 2, {"112v1a0", "62v1a0"}}},
      {"cut last packet: its data runs past the end",
       H264().Packet12(kPACKET_TYPE_I, 0, 100).Packet(12, kPACKET_TYPE_P, 33, 50, 0, 20),
       {TRUE, 1, 64 + 112, false, 2, {"112v1a0", "0v1a0"}}},
      {"last header cut short",
       H264().Packet12(kPACKET_TYPE_I, 0, 100).Raw({0xFF, 0x01, 2, 0, 0}),
       {TRUE, 1, 64 + 112, false, 1, {"112v1a0"}}},
      {"a whole packet past the 16 MiB cap, then one more",
       H264()
           .Packet(12, kPACKET_TYPE_I, 0, 100, 0, 100)
           .Packet(12, kPACKET_TYPE_P, 33, kOverCap, 0, 0)
           .Sparse(kOverCap)
           .Packet12(kPACKET_TYPE_P, 33, 10),
       {TRUE, 3, 64 + 112 + 12 + kOverCap + 22, false, 2, {"112v1a0", "0v1a0"}}},
      {"a packet tag that is neither FF 01 nor the tail's",
       H264().Packet12(kPACKET_TYPE_I, 0, 100).Raw(Bytes(12, 0x33)),
       {TRUE, 1, 64 + 112, false, 1, {"112v1a0"}}},
      {"audio in front of video",
       H264()
           .Packet12(kPACKET_TYPE_I, 0, 100)
           .Packet12(kPACKET_TYPE_AUDIO, 0, 20)
           .Packet12(kPACKET_TYPE_P, 33, 10)
           .Raw(kMarker),
       {TRUE, 3, 64 + 112 + 32 + 22, true, 2, {"112v1a0", "54v1a1"}}},
      {"VIVO: offset and bitstream size wrap past 32 bits",
       FileBytes()
           .Header("VIVO", 64, 2)
           .Packet(40, kPACKET_TYPE_I, 0, 8, 0, 8)
           .Packet(40, kPACKET_TYPE_P, 33, 0x10, 0xFFFFFFF8, 8)
           .Packet(40, kPACKET_TYPE_P, 33, 4, 0, 4),
       {TRUE, 1, 64 + 48, false, 2, {"48v1a0", "0v1a0"}}},
      {"VIVO without the type-2 header: packets from 12",
       FileBytes()
           .Header("VIVO", 12, 1)
           .Packet(40, kPACKET_TYPE_I, 0, 30, 0, 30)
           .Packet(40, kPACKET_TYPE_P, 33, 20, 0, 20)
           .Raw(kMarker),
       {TRUE, 0, 64, false, 2, {"70v1a0", "60v1a0"}}},
      {"ZYLO: 12-byte header, packets from 12",
       FileBytes().Header("ZYLO", 12).Packet12(kPACKET_TYPE_I, 0, 100).Packet12(kPACKET_TYPE_P, 33, 50),
       {TRUE, 0, 64, false, 2, {"112v1a0", "62v1a0"}}},
      {"empty file", FileBytes(), {FALSE, 0, 0, false, 0, {}}},
      {"header only", H264(), {TRUE, 0, 64, false, 0, {}}},
      {"header cut short", FileBytes().Header("H264", 40), {FALSE, 0, 0, false, 0, {}}},
  };
}

// The checker's walk, with the digest: it covers exactly the header and
// the whole packets it lists.
void CheckScan(const std::string& path, const Expect& e) {
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  RecordFileScan scan;
  ASSERT_EQ(e.scanOk, ScanRecordFile(path.c_str(), scan, &ctx));
  if (!e.scanOk) return;
  EXPECT_EQ(e.scanPackets, scan.packets.size());
  EXPECT_EQ(e.packetsEnd, scan.packetsEnd);
  EXPECT_EQ(e.marker, scan.marker);
  RecordFileScan plain;
  ASSERT_TRUE(ScanRecordFile(path.c_str(), plain));
  EXPECT_EQ(scan.packets.size(), plain.packets.size());
  EXPECT_EQ(scan.packetsEnd, plain.packetsEnd);

  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  qv::MD5_CTX want;
  qv::MD5::MD5Init(&want);
  std::vector<BYTE> buf(64 * 1024);
  for (DWORD left = scan.packetsEnd; left > 0;) {
    const size_t n = fread(buf.data(), 1, std::min<size_t>(buf.size(), left), f);
    ASSERT_GT(n, 0u);
    qv::MD5::MD5Update(&want, buf.data(), static_cast<unsigned>(n));
    left -= static_cast<DWORD>(n);
  }
  fclose(f);
  BYTE a[16], b[16];
  qv::MD5::MD5Final(a, &ctx);
  qv::MD5::MD5Final(b, &want);
  EXPECT_EQ(0, memcmp(a, b, 16));
}

std::unique_ptr<CFileDataSource> Source(const std::string& path) {
  BYTE tag[4] = {0};
  if (FILE* f = fopen(path.c_str(), "rb")) {
    if (fread(tag, 1, 4, f) != 4) memset(tag, 0, 4);
    fclose(f);
  }
  std::unique_ptr<CFileDataSource> s = CFileDataSource::CreateForTag(tag);
  H264FileInfo info;
  info.H264FileName = path.c_str();
  s->m_vH264File.push_back(info);
  return s;
}

TEST(RecordPacketWalkTest, CheckerAndFileSourcesOnDamagedFiles) {
  vigiltest::CTestRoot root;
  int n = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string path = root.Dir() + "/f" + std::to_string(n++) + ".dat";
    ASSERT_TRUE(c.file.Write(path));

    CheckScan(path, c.expect);

    std::unique_ptr<CFileDataSource> counter = Source(path);
    counter->ParseH264File2(0);
    EXPECT_EQ(c.expect.sourceFrames, counter->m_vH264File[0].dwTotalFrame);

    std::unique_ptr<CFileDataSource> s = Source(path);
    s->ReadHeaderOf(0);
    std::vector<std::string> reads;
    for (int i = 0; i < 10 && !s->EndOfData(); ++i) {
      FrameDesc d;
      TimeQueue q;
      s->ReadNextFrame(&d, q);
      if (d.lSize == 0 && d.nVideoFrame == 0 && d.nAudioFrame == 0 && s->EndOfData()) break;
      reads.push_back(std::to_string(d.lSize) + "v" + std::to_string(d.nVideoFrame) + "a" +
                      std::to_string(d.nAudioFrame));
    }
    EXPECT_TRUE(s->EndOfData());
    EXPECT_EQ(c.expect.reads, reads);
  }
}

// The backup cut begins at the packet that begins the picture of the key
// picture it found, walking back over slices. A camera codes a picture as
// several slices, a packet each; a key picture whose first slice was lost
// on the way must not send the walk into the P picture before it.
TEST(RecordPacketWalkTest, APictureStartsAtItsFirstSliceOrThePreviousKeyPicture) {
  // The slice's NAL header (5: key picture, 1: other), then
  // first_mb_in_slice coded ue(v): 0x80 for 0, 0x40 for 1.
  auto slice = [](FileBytes& f, WORD type, bool first) {
    const Bytes unit = {0,
                        0,
                        0,
                        1,
                        static_cast<BYTE>(type == kPACKET_TYPE_I ? 0x65 : 0x41),
                        static_cast<BYTE>(first ? 0x88 : 0x40),
                        0x11,
                        0x22,
                        0x33,
                        0x44};
    const size_t at = f.bytes.size();
    f.Packet12(type, type == kPACKET_TYPE_AUDIO ? 0 : 40, static_cast<DWORD>(unit.size()));
    std::copy(unit.begin(), unit.end(), f.bytes.begin() + static_cast<long>(at + 12));
  };
  FileBytes f = H264();
  slice(f, kPACKET_TYPE_I, true);      // 0  key picture, first slice
  slice(f, kPACKET_TYPE_I, false);     // 1  its second
  slice(f, kPACKET_TYPE_P, true);      // 2  P picture, first slice
  slice(f, kPACKET_TYPE_P, false);     // 3  its second
  slice(f, kPACKET_TYPE_AUDIO, true);  // 4  audio
  slice(f, kPACKET_TYPE_I, false);     // 5  key picture without its first slice
  slice(f, kPACKET_TYPE_I, false);     // 6  its third
  slice(f, kPACKET_TYPE_P, true);      // 7  P picture
  slice(f, kPACKET_TYPE_I, true);      // 8  key picture, first slice
  slice(f, kPACKET_TYPE_AUDIO, true);  // 9  audio between its slices
  slice(f, kPACKET_TYPE_I, false);     // 10 its second
  slice(f, kPACKET_TYPE_P, false);     // 11 a P picture's later slice
  vigiltest::CTestRoot root;
  const std::string path = root.Dir() + "/sliced.dat";
  ASSERT_TRUE(f.Write(path));
  RecordFileScan scan;
  ASSERT_TRUE(ScanRecordFile(path.c_str(), scan));
  ASSERT_EQ(12u, scan.packets.size());
  std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(path.c_str(), "rb"), fclose);
  const struct {
    const char* what;
    size_t from, start;
  } cases[] = {
      {"a first slice", 0, 0},
      {"a key picture's second slice", 1, 0},
      {"a key picture without its first slice", 5, 0},
      {"a later slice of it", 6, 0},
      {"across audio between slices", 10, 8},
      {"a P picture's later slice", 3, 2},
      {"a P picture's later slice after a key picture", 11, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.start, PictureStartPacket(in.get(), scan, c.from));
  }
}

}  // namespace
