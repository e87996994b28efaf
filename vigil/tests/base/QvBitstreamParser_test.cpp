/*
 * Checks CQvBitParser with short byte arrays whose reads can be worked out by hand, then against a
 * bit string built separately from random input. Create hands over a buffer and later reads move
 * through it, so an expected value depends on the reads before it. With no bytes to read, the
 * results are zero.
 */
#include "base/QvBitstreamParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One read step: 'b' GetBits, 's' GetSignedBits, 'y' GetByte.
struct Step {
  char op;
  int n;
  // Wide enough to hold both the unsigned 0xDEADBEEF and negative signed results.
  int64_t want;
};

struct Case {
  const char* name;
  std::vector<BYTE> bytes;
  std::vector<Step> steps;
};

TEST(QvBitParser, ReadTable) {
  // Bits come highest first: 0xA5 is 10100101, so 3 bits give 101 = 5 and the next 5 give 00101 =
  // 5. GetByte takes the next untouched byte: after 4 bits of 0x12 it returns 0x34, and the other
  // half, 2, is still there for GetBits.
  const Case cases[] = {
      {"A5 0F", {0xA5, 0x0F}, {{'b', 3, 5}, {'b', 5, 5}, {'b', 4, 0}, {'b', 4, 15}, {'b', 8, 0}}},
      {"AB CD", {0xAB, 0xCD}, {{'b', 12, 0xABC}, {'b', 4, 0xD}}},
      {"signed 111", {0xE0}, {{'s', 3, -1}}},
      {"signed 011", {0x60}, {{'s', 3, 3}}},
      {"zero bits consume nothing", {0x80}, {{'b', 0, 0}, {'s', 0, 0}, {'b', 1, 1}}},
      {"GetByte after a half byte", {0x12, 0x34}, {{'b', 4, 1}, {'y', 0, 0x34}, {'b', 4, 2}, {'y', 0, 0}}},
      {"32 bits", {0xDE, 0xAD, 0xBE, 0xEF}, {{'b', 32, 0xDEADBEEF}}},
      {"32 bits unaligned", {0xFD, 0xEA, 0xDB, 0xEE, 0xF0}, {{'b', 4, 0xF}, {'b', 32, 0xDEADBEEF}, {'b', 4, 0}}},
      {"signed 32 as it is", {0xFF, 0xFF, 0xFF, 0xFE}, {{'s', 32, -2}}},
      {"signed 1", {0x80}, {{'s', 1, -1}, {'s', 1, 0}}},
      {"signed 31", {0xC0, 0, 0, 0}, {{'s', 31, -(1 << 29)}}},
      {"past the end", {0xFF}, {{'b', 12, 0xFF0}, {'b', 32, 0}, {'y', 0, 0}}},
      {"bytes then bits", {0x01, 0x02, 0x80}, {{'y', 0, 1}, {'y', 0, 2}, {'b', 1, 1}}},
      {"bad counts consume nothing", {0xC3}, {{'b', -1, 0}, {'b', 33, 0}, {'s', 40, 0}, {'b', 8, 0xC3}}},
  };
  for (const Case& c : cases) {
    CQvBitParser p;
    p.Create(c.bytes.data(), static_cast<int>(c.bytes.size()));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      int64_t got = s.op == 'b' ? int64_t{p.GetBits(s.n)} : s.op == 's' ? int64_t{p.GetSignedBits(s.n)} : p.GetByte();
      EXPECT_EQ(got, s.want) << c.name << ", step " << i;
    }
  }
}

// Reading any split of widths reassembles the input's bit string.
TEST(QvBitParser, RandomWidthsReassembleBits) {
  std::mt19937 rng(5);
  std::vector<BYTE> bytes(64);
  for (auto& b : bytes) b = static_cast<BYTE>(rng());
  std::string want, got;
  for (BYTE b : bytes) {
    for (int i = 7; i >= 0; --i) want += ((b >> i) & 1) ? '1' : '0';
  }
  CQvBitParser p;
  p.Create(bytes.data(), static_cast<int>(bytes.size()));
  while (got.size() < want.size()) {
    // Widths run from 0 to 32 and are cut to the bits left, so got ends at exactly 512 characters;
    // a width of 0 adds nothing.
    int n = static_cast<int>(std::min<size_t>(rng() % 33, want.size() - got.size()));
    uint32_t v = p.GetBits(n);
    for (int i = n - 1; i >= 0; --i) got += ((v >> i) & 1) ? '1' : '0';
  }
  EXPECT_EQ(got, want);
}

TEST(QvBitParser, NoBytesReadsZero) {
  CQvBitParser fresh;
  EXPECT_EQ(fresh.GetBits(32), 0u);
  EXPECT_EQ(fresh.GetByte(), 0);
  BYTE b = 0xFF;
  CQvBitParser p;
  p.Create(&b, -3);
  EXPECT_EQ(p.GetBits(8), 0u);
  p.Create(nullptr, 10);
  EXPECT_EQ(p.GetBits(8), 0u);
  EXPECT_EQ(p.GetByte(), 0);
  p.Create(&b, 1);  // restarts at the first bit
  EXPECT_EQ(p.GetBits(8), 0xFFu);
}

}  // namespace
