#include "clientkit/render/VideoSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/RenderTestSupport.h"

using namespace clientkit;
using namespace rendertest;

namespace {

constexpr uint32_t kUntouched = 0xABABABABu;

// A source surface of one colour.
CVideoSurface Source(int w, int h, const Yuv& colour) {
  CVideoSurface s;
  EXPECT_TRUE(s.Create(w, h, SurfaceFormat::YV12));
  const SImageView& v = s.View();
  for (int y = 0; y < h; ++y) memset(v.bits + static_cast<size_t>(y) * v.pitch, colour.y, w);
  for (int y = 0; y < (h + 1) / 2; ++y) {
    memset(v.CbPlane() + static_cast<size_t>(y) * (v.pitch / 2), colour.cb, (w + 1) / 2);
    memset(v.CrPlane() + static_cast<size_t>(y) * (v.pitch / 2), colour.cr, (w + 1) / 2);
  }
  return s;
}

}  // namespace

// libswscale writes whole vector widths past a row's end (up to six pixels
// for even widths that are not a multiple of eight); whether the blit
// scales in place (room past the rectangle) or through its scratch picture
// (a rectangle at the edge of rows without padding), no pixel outside the
// rectangle changes. The destination is exactly pitch x height bytes, so a
// write past its end is a heap overflow under the address sanitizer.
TEST(StretcherTest, ABlitChangesOnlyItsDestinationRectangle) {
  const struct {
    int srcW, srcH, width, height, padPixels;
    RECT dst;
  } cases[] = {
      {320, 240, 200, 60, 0, {40, 10, 122, 50}},      // inside, room on the right
      {320, 240, 202, 60, 16, {0, 0, 202, 60}},       // whole picture, padded rows
      {320, 240, 200, 60, 0, {0, 0, 200, 60}},        // whole picture, rows without padding
      {320, 240, 200, 60, 0, {150, 20, 200, 60}},     // bottom-right corner, no padding
      {320, 240, 200, 60, 3, {150, 20, 200, 60}},     // padding too short to scale in place
      {64, 48, 200, 60, 16, {101, 7, 108, 58}},       // seven pixels wide, odd edges
      {320, 240, 1930, 12, 0, {1, 1, 1919, 11}},      // a wide row, two pixels short of the edge
      {320, 240, 1940, 12, 0, {2, 1, 1920, 11}},      // a wide row, just room to scale in place
      {320, 240, 1918, 8, 16, {-50, -3, 1921, 9}},    // clipped on every side
      {16, 16, 100, 40, 0, {30, 5, 31, 6}},           // one pixel
  };
  for (const auto& c : cases) {
    const CVideoSurface src = Source(c.srcW, c.srcH, kRed);
    const int pitchPixels = c.width + c.padPixels;
    std::vector<uint32_t> back(static_cast<size_t>(pitchPixels) * c.height, kUntouched);
    SImageView dst;
    dst.format = SurfaceFormat::XRGB32;
    dst.bits = reinterpret_cast<BYTE*>(back.data());
    dst.pitch = pitchPixels * 4;
    dst.width = c.width;
    dst.height = c.height;
    CStretcher stretcher;
    // Twice: the second blit reuses the scaler and the guard of the first.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(stretcher.Blit(src.View(), RECT{0, 0, c.srcW, c.srcH}, dst, c.dst))
          << c.dst.left << "," << c.dst.top << " " << c.width;
      int outside = 0, wrong = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < pitchPixels; ++x) {
          const uint32_t p = back[static_cast<size_t>(y) * pitchPixels + x];
          const bool in = x >= c.dst.left && x < c.dst.right && y >= c.dst.top && y < c.dst.bottom && x < c.width;
          if (!in && x < c.width && p != kUntouched) ++outside;
          if (in && !Near(p, kRed.rgb)) ++wrong;
        }
      }
      EXPECT_EQ(outside, 0) << "pixels changed outside " << c.dst.left << "," << c.dst.top << "-" << c.dst.right
                            << "," << c.dst.bottom << " in " << c.width << "x" << c.height << "+" << c.padPixels;
      EXPECT_EQ(wrong, 0) << "pixels not drawn inside " << c.dst.left << "," << c.dst.top << "-" << c.dst.right
                          << "," << c.dst.bottom;
    }
  }
}

// Limited range is shown as full range (black 0, white 255) whether the
// blit enlarges (scaled as YV12, then converted), shrinks or only converts,
// at even and odd sizes.
TEST(StretcherTest, LimitedRangeBlackAndWhiteComeOutFullRangeAtAnyScale) {
  const Yuv black = {16, 128, 128, 0xFF000000}, white = {235, 128, 128, 0xFFFFFFFF};
  const struct {
    int srcW, srcH, dstW, dstH;
  } sizes[] = {{320, 240, 1920, 1080}, {1920, 1080, 640, 360}, {320, 240, 320, 240}, {64, 48, 203, 77}};
  for (const auto& z : sizes) {
    for (const Yuv& colour : {black, white}) {
      const CVideoSurface src = Source(z.srcW, z.srcH, colour);
      std::vector<uint32_t> back(static_cast<size_t>(z.dstW + 16) * z.dstH, kUntouched);
      SImageView dst;
      dst.format = SurfaceFormat::XRGB32;
      dst.bits = reinterpret_cast<BYTE*>(back.data());
      dst.pitch = (z.dstW + 16) * 4;
      dst.width = z.dstW;
      dst.height = z.dstH;
      CStretcher stretcher;
      ASSERT_TRUE(stretcher.Blit(src.View(), RECT{0, 0, z.srcW, z.srcH}, dst, RECT{0, 0, z.dstW, z.dstH}));
      int wrong = 0;
      for (int y = 0; y < z.dstH; ++y)
        for (int x = 0; x < z.dstW; ++x) wrong += (back[static_cast<size_t>(y) * (z.dstW + 16) + x] | 0xFF000000u) != colour.rgb;
      EXPECT_EQ(wrong, 0) << "Y " << int(colour.y) << " from " << z.srcW << "x" << z.srcH << " to " << z.dstW << "x"
                          << z.dstH;
    }
  }
}
