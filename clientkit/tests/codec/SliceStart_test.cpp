// Where the slices of an H.264 picture begin, on hand-made packets: the
// parameter sets the recorder puts in front, three- and four-byte start
// codes, key and other slices, first and later ones, cut packets.
#include <gtest/gtest.h>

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
