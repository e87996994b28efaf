// Where the slices of an H.264 picture begin, on hand-made packets: the
// parameter sets the recorder puts in front, three- and four-byte start
// codes, key and other slices, first and later ones, cut packets.
#include <gtest/gtest.h>

#include "clientkit/codec/lav/H264Headers.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "codec/CodecFixtures.h"

using namespace clientkit::lav;
using codectest::Bytes;
using codectest::Cat;

// Offsets are of a start code's 00 00 01 (a four-byte code's first zero
// stays with what stands before).
TEST(SliceStart, FirstLaterAndKeySlicesOfATable) {
  const Bytes sets = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0A, 0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
  const struct {
    const char* name;
    Bytes packet;
    int first, later;
    bool key;
  } cases[] = {
      {"IDR, first", Cat({sets, {0, 0, 0, 1, 0x65, 0x88, 0x84}}), 17, -1, true},
      {"IDR, later", Cat({sets, {0, 0, 0, 1, 0x65, 0x02, 0x84}}), 17, 17, false},
      {"I slice of type 7, first", {0, 0, 1, 0x41, 0x88, 0x10}, 0, -1, true},
      {"I slice of type 2, first", {0, 0, 1, 0x21, 0xB8, 0x10}, 0, -1, true},
      {"P slice, first", {0, 0, 0, 1, 0x41, 0x9A, 0x10}, 1, -1, false},
      {"P slice, later", {0, 0, 0, 1, 0x41, 0x0F, 0x10}, 1, 1, false},
      // Data partition A carries its slice's header; B and C do not.
      {"partition A, first", {0, 0, 1, 0x22, 0x9A, 0x10}, 0, -1, false},
      {"partition A, later", {0, 0, 1, 0x22, 0x0F, 0x10}, 0, 0, false},
      {"partition B alone", {0, 0, 1, 0x23, 0x80, 0x10}, -1, -1, false},
      {"parameter sets only", sets, -1, -1, false},
      {"cut after the unit's header", {0, 0, 0, 1, 0x65}, -1, -1, false},
      {"no start code", {0x65, 0x88, 0x84, 0x00}, -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.packet.size());
    EXPECT_EQ(FirstSliceAt(c.packet.data(), n), c.first);
    EXPECT_EQ(LaterSliceAt(c.packet.data(), n), c.later);
    EXPECT_EQ(BeginsKeyPicture(c.packet.data(), n), c.key);
  }
  EXPECT_EQ(FirstSliceAt(nullptr, 10), -1);
  EXPECT_EQ(LaterSliceAt(nullptr, 10), -1);
  EXPECT_FALSE(BeginsKeyPicture(nullptr, 10));
}

// The slice headers of a clip of three slices a picture with B pictures,
// read with the parameter sets that pass before them: each picture's
// slices begin at its first macroblock and go on in order, they read as
// one picture and the next picture as another, and the frame numbers of
// reference pictures count up from each key picture. A slice cut inside
// its header or of parameter sets never seen reads as nothing.
TEST(SliceStart, SliceHeadersTellPicturesApart) {
  const std::string clip = codectest::MakeClip("h264", 160, 128, 10, 3, 2);
  ASSERT_FALSE(clip.empty());
  CH264Headers headers;
  std::vector<std::vector<SliceHeader>> pictures;
  for (const Bytes& u : codectest::NalUnits(codectest::ReadFile(clip))) {
    const int at = u[2] == 1 ? 3 : 4;
    const BYTE* unit = u.data() + at;
    const int n = static_cast<int>(u.size()) - at;
    const int type = unit[0] & 0x1F;
    headers.Take(unit, n);
    if (type != 1 && type != 5) continue;
    SliceHeader s;
    ASSERT_TRUE(headers.Read(unit, n, &s));
    if (s.firstMb == 0) pictures.emplace_back();
    ASSERT_FALSE(pictures.empty());
    pictures.back().push_back(s);
    EXPECT_FALSE(headers.Read(unit, 2, &s)) << "cut in its header";
  }
  ASSERT_EQ(pictures.size(), 10u);
  int refs = 0, prevRef = 0;
  for (size_t p = 0; p < pictures.size(); ++p) {
    SCOPED_TRACE(p);
    const std::vector<SliceHeader>& slices = pictures[p];
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].mbWidth, 10);
    EXPECT_EQ(slices[1].firstMb, 30);  // 8 rows of 10 macroblocks in three
    EXPECT_EQ(slices[2].firstMb, 50);
    for (const SliceHeader& s : slices) EXPECT_TRUE(SlicesOfOnePicture(slices[0], s));
    if (p > 0) {
      EXPECT_FALSE(SlicesOfOnePicture(pictures[p - 1][0], slices[0]));
    }
    const SliceHeader& s = slices[0];
    if (s.nalType == 5) {
      EXPECT_EQ(s.frameNum, 0);
    } else {
      EXPECT_EQ(s.frameNum, (prevRef + 1) % s.maxFrameNum);
    }
    if (s.refIdc != 0) {
      prevRef = s.frameNum;
      ++refs;
    }
  }
  EXPECT_LT(refs, 10) << "the B pictures between are not all references";

  CH264Headers none;
  SliceHeader s;
  const Bytes idr = {0x65, 0x88, 0x84, 0x00, 0x10};
  EXPECT_FALSE(none.Read(idr.data(), static_cast<int>(idr.size()), &s));
  EXPECT_FALSE(none.Read(nullptr, 10, &s));
}
