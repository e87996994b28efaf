#include "clientkit/render/ColorSpace.h"

#include <gtest/gtest.h>

#include <vector>

using clientkit::CColorSpace;

namespace {

// A 2 x 2 picture of one colour: four luma bytes, one Cb, one Cr.
std::vector<BYTE> Uniform(BYTE y, BYTE cb, BYTE cr) { return {y, y, y, y, cb, cr}; }

}  // namespace

TEST(ColorSpace, TableCasesInBothDepthsAndOrders) {
  struct Case {
    BYTE y, cb, cr;
    BYTE r, g, b;
  } cases[] = {
      {16, 128, 128, 0, 0, 0},         // limited-range black
      {235, 128, 128, 255, 255, 255},  // and white
      {255, 128, 255, 255, 175, 255},  // red and blue clamped, green 255 - 106
      {0, 0, 128, 0, 32, 0},           // blue clamped from below
      {81, 90, 240, 254, 0, 0},        // BT.601 red
  };
  const CColorSpace cs;
  for (const Case& c : cases) {
    const std::vector<BYTE> pic = Uniform(c.y, c.cb, c.cr);
    for (int bits : {24, 32}) {
      const int step = bits / 8;
      std::vector<BYTE> rgb(2 * 2 * step, 0xEE), bgr(2 * 2 * step, 0xEE);
      cs.ConvertToRGB24(pic.data(), 2, 2, rgb.data(), 2 * step, bits, FALSE);
      cs.ConvertToRGB24Swapped(pic.data(), 2, 2, bgr.data(), 2 * step, bits, FALSE);
      for (int px = 0; px < 4; ++px) {
        SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.cb) << "," << int(c.cr) << " bits " << bits);
        const BYTE* p = &rgb[px * step];
        const BYTE* q = &bgr[px * step];
        EXPECT_EQ(p[0], c.r);
        EXPECT_EQ(p[1], c.g);
        EXPECT_EQ(p[2], c.b);
        EXPECT_EQ(q[0], c.b);
        EXPECT_EQ(q[1], c.g);
        EXPECT_EQ(q[2], c.r);
        if (bits == 32) {
          EXPECT_EQ(p[3], 0xEE);  // the fourth byte is left as it was
          EXPECT_EQ(q[3], 0xEE);
        }
      }
    }
  }
}

TEST(ColorSpace, BottomUpWritesTheFirstRowLastAndChromaIsShared) {
  // 4 x 2: rows of luma 60 and 200; Cb/Cr neutral for the left pair,
  // strong Cr for the right pair.
  const std::vector<BYTE> pic = {60, 60, 60, 60, 200, 200, 200, 200, 128, 128, 128, 228};
  const CColorSpace cs;
  std::vector<BYTE> out(4 * 2 * 3, 0);
  cs.ConvertToRGB24(pic.data(), 4, 2, out.data(), 4 * 3, 24, TRUE);
  EXPECT_EQ(out[0], 214);                 // first target row holds the last luma row
  EXPECT_EQ(out[4 * 3 + 0], 51);          // and the last holds the first
  EXPECT_EQ(out[4 * 3 + 2 * 3], 211);     // Cr 228 on the right pair: red up
  EXPECT_EQ(out[4 * 3 + 2 * 3 + 2], 51);  // Cb neutral
}

TEST(ColorSpace, OddSizesReadOnlyInsideTheirPlanes) {
  // Planes exactly as large as the integer divisions make them; an odd last
  // row or column reuses the chroma before it, a one-pixel side has none.
  const struct {
    int w, h;
    BYTE lastRed;  // red of the bottom-right pixel, luma 100
  } cases[] = {{3, 3, 178}, {5, 2, 178}, {2, 1, 98}, {1, 1, 98}, {1, 4, 98}};
  const CColorSpace cs;
  for (const auto& c : cases) {
    const size_t luma = size_t(c.w) * c.h, chroma = size_t(c.w / 2) * (c.h / 2);
    std::vector<BYTE> pic(luma, 100);
    pic.insert(pic.end(), chroma, 128);  // Cb
    pic.insert(pic.end(), chroma, 178);  // Cr: red 178 where it reaches
    std::vector<BYTE> out(luma * 3, 0);
    cs.ConvertToRGB24(pic.data(), c.w, c.h, out.data(), c.w * 3, 24, FALSE);
    EXPECT_EQ(out[luma * 3 - 3], c.lastRed) << c.w << "x" << c.h;
  }
}
