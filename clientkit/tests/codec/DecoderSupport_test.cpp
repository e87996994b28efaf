// The size probes, the buffer pool and the decoder error log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "clientkit/codec/DecErrLog.h"
#include "clientkit/codec/PictureSize.h"
#include "clientkit/codec/QvBufferPool.h"
#include "clientkit/platform/UserFolders.h"
#include "codec/CodecFixtures.h"

using namespace clientkit;
using codectest::BitWriter;
using codectest::Bytes;
using codectest::Cat;

namespace {

// One row holds the SPS fields to write and the result to expect. A row with ok false leaves its
// width and height at 0, which the test does not compare.
struct SpsCase {
  const char* name;
  uint32_t profile;
  uint32_t chroma;
  bool scalingLists;
  uint32_t pocType;
  uint32_t widthMbsMinus1;
  // Counted in map units, 16 rows each for frames and 32 when frameMbsOnly is 0. The fields row
  // has 17, so 18 * 32 = 576 rows before cropping.
  uint32_t heightUnitsMinus1;
  uint32_t frameMbsOnly;
  // Crop units, not pixels, and their size depends on chroma format and field coding. Bottom crop
  // 4 in 4:2:0 frames removes 8 rows, 1088 to 1080; top crop 4 in 4:2:2 fields also removes 8, 576
  // to 568; 2 + 2 across in 4:4:4 removes 4 columns, 640 to 636.
  uint32_t cropLeft, cropRight, cropTop, cropBottom;
  bool fourByteStart;
  bool ok;
  int width, height;
};

Bytes Sps(const SpsCase& c) {
  BitWriter bw;
  bw.Put(8, c.profile);
  bw.Put(8, 0);
  bw.Put(8, 40);
  bw.PutUE(0);
  // In this list of profiles the chroma format, bit depths and scaling lists are part of the
  // syntax. For 66 and 77 nothing is written here, the row's chroma goes unused and 4:2:0 is
  // implied.
  if (c.profile == 100 || c.profile == 110 || c.profile == 122 || c.profile == 144) {
    bw.PutUE(c.chroma);
    if (c.chroma == 3) bw.Put(1, 0);
    bw.PutUE(0);
    bw.PutUE(0);
    bw.Put(1, 0);
    bw.Put(1, c.scalingLists ? 1 : 0);
    if (c.scalingLists) {
      for (int i = 0; i < 8; ++i) {
        bw.Put(1, 1);
        const int n = i < 6 ? 16 : 64;
        // Rising scales, then a 0 next scale half way: the rest repeat the last.
        for (int k = 0; k < n / 2; ++k) bw.PutSE(3);
        // Scales start from 8, so after n / 2 steps of 3 the last is 32 for a 16-entry list and
        // 104 for a 64-entry one. Subtracting exactly that gives 0, after which the list has no
        // more deltas in the stream; a parser that read all n would lose its place before the
        // size.
        bw.PutSE(-(8 + 3 * (n / 2)));
      }
    }
  }
  bw.PutUE(0);
  bw.PutUE(c.pocType);
  if (c.pocType == 0) bw.PutUE(2);
  // Type 1 carries a cycle of offsets whose count precedes them, here 3 with the values -1, 0 and
  // 1. Type 2 adds no fields at all.
  if (c.pocType == 1) {
    bw.Put(1, 0);
    bw.PutSE(-1);
    bw.PutSE(2);
    bw.PutUE(3);
    for (int i = 0; i < 3; ++i) bw.PutSE(i - 1);
  }
  bw.PutUE(1);
  bw.Put(1, 0);
  bw.PutUE(c.widthMbsMinus1);
  bw.PutUE(c.heightUnitsMinus1);
  bw.Put(1, c.frameMbsOnly);
  // The macroblock-adaptive flag exists only in field-capable streams; writing it always would
  // shift the crop fields by one bit.
  if (!c.frameMbsOnly) bw.Put(1, 0);
  bw.Put(1, 1);
  const bool crop = c.cropLeft || c.cropRight || c.cropTop || c.cropBottom;
  bw.Put(1, crop ? 1 : 0);
  if (crop) {
    bw.PutUE(c.cropLeft);
    bw.PutUE(c.cropRight);
    bw.PutUE(c.cropTop);
    bw.PutUE(c.cropBottom);
  }
  bw.Put(1, 0);
  Bytes start = c.fourByteStart ? Bytes{0, 0, 0, 1, 0x67} : Bytes{0, 0, 1, 0x67};
  // A leading byte and a PPS behind: the probe must find the SPS, not stop at it.
  return Cat({{0x09}, start, bw.Finish(), {0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80}});
}

TEST(PictureSizeTest, H264SequenceParameterSets) {
  const SpsCase cases[] = {
      {"1080p, bottom crop 4", 66, 1, false, 0, 119, 67, 1, 0, 0, 0, 4, true, true, 1920, 1080},
      {"three-byte start code", 66, 1, false, 0, 119, 67, 1, 0, 0, 0, 4, false, false, 0, 0},
      {"high profile, scaling lists", 100, 1, true, 0, 79, 44, 1, 0, 0, 0, 0, true, true, 1280, 720},
      {"4:4:4, left and right crop", 144, 3, false, 0, 39, 29, 1, 2, 2, 0, 0, true, true, 636, 480},
      {"picture order type 1", 77, 1, false, 1, 21, 17, 1, 0, 0, 0, 0, true, true, 352, 288},
      {"fields, 4:2:2 top crop", 122, 2, false, 2, 44, 17, 0, 0, 0, 4, 0, true, true, 720, 568},
      {"chroma format 4", 100, 4, false, 0, 19, 14, 1, 0, 0, 0, 0, true, false, 0, 0},
  };
  for (const SpsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes b = Sps(c);
    // Starting from -1 exposes a probe that reports success without storing a size.
    int w = -1, h = -1;
    EXPECT_EQ(GetH264PictureSize(b.data(), static_cast<int>(b.size()), &w, &h), c.ok ? TRUE : FALSE);
    if (c.ok) {
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    }
  }
  // Cut inside the SPS: no size, no throw.
  const Bytes full = Sps(cases[2]);
  // The cuts leave nothing, an unfinished start code, an SPS without its level byte, and one that
  // ends within the scaling lists, ahead of the size.
  for (size_t n : {size_t{0}, size_t{4}, size_t{8}, full.size() / 2}) {
    int w = 0, h = 0;
    EXPECT_FALSE(GetH264PictureSize(full.data(), static_cast<int>(n), &w, &h)) << n;
  }
}

struct VolCase {
  const char* name;
  uint32_t shape;
  bool vbv;
  uint32_t resolution;
  bool fixedRate;
  // The increment takes values from 0 to resolution - 1, so 30000 needs 15 bits, 16 needs 4 and 1
  // still takes one. A probe off by a bit would read the width from the wrong place.
  int incrementBits;  // what the writer puts
  bool ok;
};

Bytes Vol(const VolCase& c, int w, int h) {
  BitWriter bw;
  bw.Put(1, 0);
  bw.Put(8, 1);
  bw.Put(1, 1);  // is_object_layer_identifier
  bw.Put(4, 2);
  bw.Put(3, 1);
  bw.Put(4, 15);  // extended aspect ratio
  bw.Put(8, 12);
  bw.Put(8, 11);
  bw.Put(1, c.vbv ? 1 : 0);  // vol_control_parameters
  if (c.vbv) {
    bw.Put(2, 1);
    bw.Put(1, 1);
    bw.Put(1, 1);
    // Field widths in stream order, with -1 for a marker bit: 79 bits that the probe has to step
    // over.
    for (int v : {15, -1, 15, -1, 15, -1, 3, 11, -1, 15, -1}) {
      if (v < 0) bw.Put(1, 1);
      else bw.Put(v, 0x5);
    }
  }
  // Shape 0 is rectangular. For the binary shape row the size is still written below, yet the
  // probe is expected to refuse it.
  bw.Put(2, c.shape);
  bw.Put(1, 1);
  bw.Put(16, c.resolution);
  bw.Put(1, 1);
  bw.Put(1, c.fixedRate ? 1 : 0);
  if (c.fixedRate) bw.Put(c.incrementBits, 1);
  bw.Put(1, 1);
  bw.Put(13, static_cast<uint32_t>(w));
  bw.Put(1, 1);
  bw.Put(13, static_cast<uint32_t>(h));
  bw.Put(1, 1);
  // The sequence and object start codes come first; the layer's fields begin behind 00 00 01 20.
  return Cat({{0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20}, bw.Finish()});
}

TEST(PictureSizeTest, Mpeg4VideoObjectLayers) {
  const VolCase cases[] = {
      {"resolution 30000: 15-bit increment", 0, false, 30000, true, 15, true},
      {"resolution 16: 4-bit increment", 0, false, 16, true, 4, true},
      {"resolution 1: 1-bit increment", 0, false, 1, true, 1, true},
      {"no fixed rate", 0, false, 25, false, 0, true},
      {"vbv parameters", 0, true, 30000, true, 15, true},
      {"binary shape", 1, false, 30000, true, 15, false},
  };
  for (const VolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes b = Vol(c, 352, 288);
    int w = 0, h = 0;
    EXPECT_EQ(GetMPEG4PictureSize(b.data(), static_cast<int>(b.size()), &w, &h), c.ok ? TRUE : FALSE);
    if (c.ok) {
      EXPECT_EQ(w, 352);
      EXPECT_EQ(h, 288);
    }
  }
  const Bytes b = Vol(cases[0], 352, 288);
  int w = 0, h = 0;
  // Four bytes fewer leave the height incomplete, so a width alone must not count as success.
  EXPECT_FALSE(GetMPEG4PictureSize(b.data(), static_cast<int>(b.size()) - 4, &w, &h));
  EXPECT_FALSE(GetMPEG4PictureSize(b.data(), 3, &w, &h));
}

Bytes Jpeg(int w, int h) {
  // Segment lengths include their own two bytes but not the marker: 16 here for 18 bytes in all,
  // and 67 for the table below, which is 2 + 1 + 64.
  Bytes app0 = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  Bytes dqt = {0xFF, 0xDB, 0x00, 0x43, 0x00};
  dqt.resize(dqt.size() + 64, 0x10);
  // The frame header stores height before width, high byte first, so 1536 goes in as 06 00 ahead
  // of 2048 as 08 00.
  Bytes sof = {0xFF,
               0xC0,
               0x00,
               0x11,
               0x08,
               static_cast<uint8_t>(h >> 8),
               static_cast<uint8_t>(h),
               static_cast<uint8_t>(w >> 8),
               static_cast<uint8_t>(w),
               3,
               1,
               0x22,
               0,
               2,
               0x11,
               1,
               3,
               0x11,
               1};
  return Cat({{0xFF, 0xD8}, app0, dqt, sof, {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9}});
}

TEST(PictureSizeTest, JpegFrameHeaders) {
  const Bytes j = Jpeg(2048, 1536);
  int w = 0, h = 0;
  ASSERT_TRUE(GetMJPEGPictureSize(j.data(), static_cast<int>(j.size()), &w, &h));
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 1536);

  struct {
    const char* name;
    // The offsets follow from the layout: 2 + 18 + 69 bytes precede the frame header, so a cut at
    // 90 keeps just its first byte, and a cut at 12 falls inside the first segment.
    Bytes data;
  } bad[] = {
      {"no start of image", Bytes(j.begin() + 2, j.end())},
      {"cut inside the frame header", Bytes(j.begin(), j.begin() + 90)},
      {"cut inside a segment", Bytes(j.begin(), j.begin() + 12)},
      {"segment length past the end", Cat({{0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0x00}})},
      {"marker expected, data found", Cat({{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0, 0, 0x12, 0x34, 0xFF, 0xC0}})},
      {"end of image first", Cat({{0xFF, 0xD8, 0xFF, 0xD9}, Bytes(j.begin() + 2, j.end())})},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(GetMJPEGPictureSize(c.data.data(), static_cast<int>(c.data.size()), &w, &h)) << c.name;
  }
}

TEST(BufferPoolTest, SlotPassesAndLimits) {
  QvBufferPool pool(256, 8192, 8 * 1024 * 1024);
  BYTE* a = pool.Alloc(10000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pool.SlotOf(a), 0);
  EXPECT_EQ(pool.CapacityOf(0), 16384);
  pool.Free(a);
  // 9000 fits 16384 without waste: first pass, slot 0.
  BYTE* b = pool.Alloc(9000);
  EXPECT_EQ(b, a);
  pool.Free(b);
  // 5000 wants 8192: slot 0 would waste half, passed over in the first pass,
  // taken in the second.
  BYTE* c = pool.Alloc(5000);
  EXPECT_EQ(c, a);
  EXPECT_EQ(pool.CapacityOf(0), 16384);
  // A second block while slot 0 is in use goes to slot 1.
  BYTE* d = pool.Alloc(100);
  // c still holds slot 0 here; freeing it earlier would let this request reuse that block.
  EXPECT_EQ(pool.SlotOf(d), 1);
  EXPECT_EQ(pool.CapacityOf(1), 8192);
  pool.Free(c);
  pool.Free(d);

  // Foreign pointers are left alone, whatever lies in front of them.
  Bytes foreign(16, 0);
  // The offset keeps the four bytes in front of the pointer inside the vector, and they are zero,
  // so reading them as a slot number would give 0.
  pool.Free(foreign.data() + 4);
  pool.Free(a + 1);
  BYTE* e = pool.Alloc(10000);
  EXPECT_EQ(e, a) << "slot 0 is free again and reused";
  EXPECT_NE(pool.Alloc(10000), a) << "a pointer into slot 0 freed nothing";

  QvBufferPool limits(4, 8192, 8 * 1024 * 1024);
  // Four bytes of a block are not available to the caller: 8388604 + 4 just fills the largest
  // block, and one byte more is refused.
  EXPECT_EQ(limits.Alloc(8 * 1024 * 1024 - 3), nullptr);
  EXPECT_NE(limits.Alloc(8 * 1024 * 1024 - 4), nullptr);
}

TEST(BufferPoolTest, FullPoolAndUnusablePools) {
  QvBufferPool pool(2, 8192, 65536);
  BYTE* a = pool.Alloc(1);
  BYTE* b = pool.Alloc(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // With both slots in use the pool returns null instead of growing, whatever the size asked for.
  EXPECT_EQ(pool.Alloc(1), nullptr);
  pool.Free(b);
  EXPECT_EQ(pool.Alloc(1), b);

  QvBufferPool noSlots(0, 8192, 65536);
  EXPECT_EQ(noSlots.Alloc(1), nullptr);
  // The smallest block is larger than the largest allowed, so no request can be met.
  QvBufferPool inverted(4, 65536, 8192);
  EXPECT_EQ(inverted.Alloc(1), nullptr);
}

// The log lands in the data folder, whatever the current folder.
class DecErrLogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getcwd(m_old, sizeof m_old) != nullptr, true);
    // The process id keeps test runs going on at the same time out of each other's folder.
    m_dir = codectest::TempDir() + "/decerr-" + std::to_string(getpid());
    mkdir(m_dir.c_str(), 0700);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    char data[260];
    ASSERT_TRUE(clientkit::GetAppDataFolder(data));
    // The name is appended without a separator, so the folder has to end in one.
    m_log = std::string(data) + "decerr.log";
    // The test matches the whole log, so lines left from an earlier run would make it fail.
    unlink(m_log.c_str());
  }
  // The current folder belongs to the whole process, so later tests depend on its being put back.
  void TearDown() override { ASSERT_EQ(chdir(m_old), 0); }
  char m_old[4096];
  std::string m_dir;
  std::string m_log;
};

TEST_F(DecErrLogTest, TextLineThenHexOfTheFirst64Bytes) {
  Bytes data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
  WriteDecErrLog(data.data(), static_cast<int>(data.size()), "QvD:p_sz=%d,p_type=%u\n", 100, 1u);
  // Null data with size 0 must add no hex line: the pattern expects the next stamp straight after
  // this text.
  WriteDecErrLog(nullptr, 0, "no data %s\n", "here");
  WriteDecErrLog(data.data(), 2, "short\n");
  EXPECT_NE(access("decerr.log", F_OK), 0);  // nothing in the current folder
  const Bytes raw = codectest::ReadFile(m_log);
  const std::string text(raw.begin(), raw.end());
  std::string hex;
  for (int i = 0; i < 64; ++i) {
    char b[4];
    snprintf(b, sizeof b, "%02X ", data[i]);
    hex += b;
  }
  // The day of the month may be padded with a space, hence the class that takes either a space or
  // a digit.
  const std::string stamp = R"(\[\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\] )";
  const std::regex want(stamp + "QvD:p_sz=100,p_type=1\n" + hex + "\n" + stamp + "no data here\n" + stamp +
                        "short\n00 03 \n");
  EXPECT_TRUE(std::regex_match(text, want)) << text;
}

}  // namespace
