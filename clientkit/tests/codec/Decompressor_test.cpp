// The codec binding: begin and end, the M4NP marker, de-interlacing, and
// the libraries that must all be there.
#include <gtest/gtest.h>

#include "clientkit/codec/CodecModule.h"
#include "clientkit/codec/QvDecompressor.h"
#include "codec/CodecFixtures.h"

using namespace clientkit;
using namespace codectest;

namespace {

TEST(DecompressorTest, BeginTwiceKeepsTheFirstSizeAndM4npMarkerStays) {
  CQvDecompressor d;
  ASSERT_TRUE(d.Open());
  ASSERT_TRUE(d.Begin(352, 288, kQvCodecM4np));
  EXPECT_TRUE(d.Begin(704, 576, kQvCodecH264));
  EXPECT_EQ(d.Kind(), kQvCodecM4np);
  EXPECT_EQ(d.InputFormat().biWidth, 352);
  EXPECT_EQ(d.InputFormat().biClrImportant, 16u);
  ASSERT_TRUE(d.End());
  EXPECT_FALSE(d.End()) << "not begun";
  ASSERT_TRUE(d.Begin(704, 576, kQvCodecMpeg4));
  EXPECT_EQ(d.InputFormat().biWidth, 704);
  EXPECT_EQ(d.InputFormat().biClrImportant, 16u);
  EXPECT_EQ(d.InputFormat().biCompression, MakeFourCC('Z', 'Y', 'L', 'O'));
  d.End();
  EXPECT_FALSE(d.Begin(8193, 576, kQvCodecH264)) << "larger than any picture we decode";
  EXPECT_FALSE(d.IsBegun());
}

TEST(DecompressorTest, MissingLoadedLibraryFailsOpenAndEveryBegin) {
  const std::string empty = TempDir() + "/no-codecs";
  mkdir(empty.c_str(), 0700);
  SetCodecModuleDir(empty);
  CQvDecompressor d;
  EXPECT_FALSE(d.Open());
  EXPECT_FALSE(d.Begin(320, 240, kQvCodecH264));
  EXPECT_FALSE(d.Begin(320, 240, kQvCodecMxpeg));
  SetCodecModuleDir("");
  EXPECT_TRUE(d.Open()) << "a later Open finds them";
  EXPECT_TRUE(d.Begin(320, 240, kQvCodecMxpeg));
}

TEST(DecompressorTest, DeinterlacedPictureReachesTheTargetThroughTheFilter) {
  const int w = 320, h = 240;
  const std::vector<ClipPacket> pkts = Packets(MakeClip("h264", w, h, 1));
  ASSERT_EQ(pkts.size(), 1u);
  const int size = w * h * 3 / 2;
  Bytes plain(size), filtered(size, 0x55);
  int gw = 0, gh = 0;
  DWORD flags = 0;
  {
    CQvDecompressor d;
    ASSERT_TRUE(d.Open());
    ASSERT_TRUE(d.Begin(w, h, kQvCodecH264));
    ASSERT_TRUE(d.Decompress(pkts[0].bytes.data(), static_cast<int>(pkts[0].bytes.size()), 1, plain.data(), size, &gw,
                             &gh, &flags));
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, h);
  }
  CQvDecompressor d;
  ASSERT_TRUE(d.Open());
  ASSERT_TRUE(d.Begin(w, h, kQvCodecH264));
  d.SetDeinterlace(size, 1);
  EXPECT_EQ(d.WorkBufferSize(), size);
  d.SetDeinterlace(size / 2, 1);
  EXPECT_EQ(d.WorkBufferSize(), size) << "a smaller size keeps the buffer";
  d.SetDeinterlace(size * 2, 1);
  EXPECT_EQ(d.WorkBufferSize(), size * 2) << "a larger size replaces it";
  ASSERT_TRUE(d.Decompress(pkts[0].bytes.data(), static_cast<int>(pkts[0].bytes.size()), 1, filtered.data(), size, &gw,
                           &gh, &flags));
  // Each luma row blends with the one below.
  for (int y : {0, 100, h - 2}) {
    for (int x : {0, 17, w - 1}) {
      const int a = plain[y * w + x], b = plain[(y + 1) * w + x];
      EXPECT_EQ(filtered[y * w + x], (a + b + 1) / 2) << x << "," << y;
    }
  }
  EXPECT_EQ(filtered[(h - 1) * w + 5], plain[(h - 1) * w + 5]);
  d.SetDeinterlace(size, 0);
  EXPECT_EQ(d.DeinterlaceOn(), 0);
  EXPECT_EQ(d.WorkBufferSize(), 0);
}

TEST(DecompressorTest, PictureLargerThanTheTargetIsRefused) {
  const std::vector<ClipPacket> pkts = Packets(MakeClip("mjpeg", 640, 480, 1));
  CQvDecompressor d;
  ASSERT_TRUE(d.Open());
  ASSERT_TRUE(d.Begin(80, 60, kQvCodecMjpeg));
  Bytes small(320 * 240 * 3 / 2 + 64, 0x11);
  int w = 0, h = 0;
  DWORD flags = 0;
  EXPECT_FALSE(d.Decompress(pkts[0].bytes.data(), static_cast<int>(pkts[0].bytes.size()), 1, small.data(),
                            320 * 240 * 3 / 2, &w, &h, &flags));
  EXPECT_EQ(small.back(), 0x11);
  // The MxPEG codec restarts after data it cannot read, and decodes the next.
  ASSERT_TRUE(d.End());
  ASSERT_TRUE(d.Begin(80, 60, kQvCodecMxpeg));
  const Bytes junk(100, 0x42);
  Bytes big(640 * 480 * 3 / 2);
  EXPECT_FALSE(d.Decompress(junk.data(), 100, 1, big.data(), static_cast<int>(big.size()), &w, &h, &flags));
  EXPECT_TRUE(d.IsBegun());
  EXPECT_TRUE(d.Decompress(pkts[0].bytes.data(), static_cast<int>(pkts[0].bytes.size()), 1, big.data(),
                           static_cast<int>(big.size()), &w, &h, &flags));
  EXPECT_EQ(w, 640);
}

}  // namespace
