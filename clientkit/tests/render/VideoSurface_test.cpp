#include "clientkit/render/VideoSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "clientkit/render/HalfSize.h"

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
      {320, 240, 200, 60, 0, {40, 10, 122, 50}},    // inside, room on the right
      {320, 240, 202, 60, 16, {0, 0, 202, 60}},     // whole picture, padded rows
      {320, 240, 200, 60, 0, {0, 0, 200, 60}},      // whole picture, rows without padding
      {320, 240, 200, 60, 0, {150, 20, 200, 60}},   // bottom-right corner, no padding
      {320, 240, 200, 60, 3, {150, 20, 200, 60}},   // padding too short to scale in place
      {64, 48, 200, 60, 16, {101, 7, 108, 58}},     // seven pixels wide, odd edges
      {320, 240, 1930, 12, 0, {1, 1, 1919, 11}},    // a wide row, two pixels short of the edge
      {320, 240, 1940, 12, 0, {2, 1, 1920, 11}},    // a wide row, just room to scale in place
      {320, 240, 1918, 8, 16, {-50, -3, 1921, 9}},  // clipped on every side
      {16, 16, 100, 40, 0, {30, 5, 31, 6}},         // one pixel
      {320, 240, 200, 150, 0, {20, 15, 180, 135}},  // exactly half, in place
      {320, 240, 160, 120, 0, {0, 0, 160, 120}},    // exactly half, rows without padding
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
      EXPECT_EQ(outside, 0) << "pixels changed outside " << c.dst.left << "," << c.dst.top << "-" << c.dst.right << ","
                            << c.dst.bottom << " in " << c.width << "x" << c.height << "+" << c.padPixels;
      EXPECT_EQ(wrong, 0) << "pixels not drawn inside " << c.dst.left << "," << c.dst.top << "-" << c.dst.right << ","
                          << c.dst.bottom;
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
  } sizes[] = {
      {320, 240, 1920, 1080}, {1920, 1080, 640, 360}, {1920, 1080, 960, 540}, {320, 240, 320, 240}, {64, 48, 203, 77}};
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
        for (int x = 0; x < z.dstW; ++x)
          wrong += (back[static_cast<size_t>(y) * (z.dstW + 16) + x] | 0xFF000000u) != colour.rgb;
      EXPECT_EQ(wrong, 0) << "Y " << int(colour.y) << " from " << z.srcW << "x" << z.srcH << " to " << z.dstW << "x"
                          << z.dstH;
    }
  }
}

// Each output byte is its 2x2 block's average, rounded the same way over
// the vector body and the plain tail of a row (a row of 40: 16, 16, then 8).
TEST(HalvePlaneTest, EachByteIsItsBlocksAverage) {
  const struct {
    BYTE topLeft, topRight, bottomLeft, bottomRight, out;
  } blocks[] = {
      {10, 20, 30, 40, 25}, {0, 1, 0, 0, 1}, {255, 255, 255, 254, 255}, {0, 255, 255, 255, 192}, {7, 7, 7, 7, 7},
  };
  constexpr int kWidth = 40, kHeight = 3, kSrcPitch = 2 * kWidth + 5, kDstPitch = kWidth + 3;
  std::vector<BYTE> src(static_cast<size_t>(kSrcPitch) * 2 * kHeight, 99);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto& b = blocks[(x + y) % 5];
      BYTE* top = &src[static_cast<size_t>(2 * y) * kSrcPitch + 2 * x];
      top[0] = b.topLeft;
      top[1] = b.topRight;
      top[kSrcPitch] = b.bottomLeft;
      top[kSrcPitch + 1] = b.bottomRight;
    }
  }
  std::vector<BYTE> dst(static_cast<size_t>(kDstPitch) * kHeight, 0xAB);
  HalvePlane(src.data(), kSrcPitch, dst.data(), kDstPitch, kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kDstPitch; ++x) {
      const BYTE want = x < kWidth ? blocks[(x + y) % 5].out : 0xAB;
      EXPECT_EQ(want, dst[static_cast<size_t>(y) * kDstPitch + x]) << x << "," << y;
    }
  }
}

// A picture shown at exactly half its size comes out as libswscale's
// bilinear scaling makes it, nearer than its fast scaling (what every other
// size takes) comes: that one samples half a pixel off at this ratio.
TEST(StretcherTest, APictureAtHalfItsSizeMatchesBilinearScaling) {
  constexpr int kW = 640, kH = 360, kDw = kW / 2, kDh = kH / 2;
  CVideoSurface src;
  ASSERT_TRUE(src.Create(kW, kH, SurfaceFormat::YV12));
  const SImageView& v = src.View();
  // Smooth, as a camera's picture mostly is: an edge sampled a pixel to one
  // side or the other would differ by the whole edge.
  auto wave = [](int x, int y, double fx, double fy, int mid, int swing) {
    return static_cast<BYTE>(mid + swing * std::sin(x / fx) * std::cos(y / fy));
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) v.bits[static_cast<size_t>(y) * v.pitch + x] = wave(x, y, 23, 17, 126, 100);
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x) {
      v.CbPlane()[static_cast<size_t>(y) * v.ChromaPitch() + x] = wave(x, y, 13, 19, 128, 90);
      v.CrPlane()[static_cast<size_t>(y) * v.ChromaPitch() + x] = wave(y, x, 11, 15, 128, 90);
    }
  std::vector<uint32_t> back(static_cast<size_t>(kDw + 16) * kDh, kUntouched);
  SImageView dst;
  dst.format = SurfaceFormat::XRGB32;
  dst.bits = reinterpret_cast<BYTE*>(back.data());
  dst.pitch = (kDw + 16) * 4;
  dst.width = kDw;
  dst.height = kDh;
  CStretcher stretcher;
  ASSERT_TRUE(stretcher.Blit(src.View(), RECT{0, 0, kW, kH}, dst, RECT{0, 0, kDw, kDh}));

  // Bilinear scaling, then the stretcher's own conversion.
  const int* coef = sws_getCoefficients(SWS_CS_ITU601);
  SwsContext* scale =
      sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kDw, kDh, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  SwsContext* convert =
      sws_getContext(kDw, kDh, AV_PIX_FMT_YUV420P, kDw, kDh, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
  ASSERT_TRUE(scale && convert);
  sws_setColorspaceDetails(scale, coef, 0, coef, 0, 0, 1 << 16, 1 << 16);
  sws_setColorspaceDetails(convert, coef, 0, coef, 1, 0, 1 << 16, 1 << 16);
  const int midPitch = kDw + 64;
  std::vector<BYTE> mid(static_cast<size_t>(midPitch) * kDh * 2 + 64);
  uint8_t* md[4] = {mid.data(), mid.data() + midPitch * kDh, mid.data() + midPitch * kDh * 3 / 2, nullptr};
  int ms[4] = {midPitch, midPitch / 2, midPitch / 2, 0};
  const uint8_t* sd[4] = {v.bits, v.CbPlane(), v.CrPlane(), nullptr};
  int ss[4] = {v.pitch, v.ChromaPitch(), v.ChromaPitch(), 0};
  sws_scale(scale, sd, ss, 0, kH, md, ms);
  std::vector<uint32_t> want(static_cast<size_t>(kDw + 16) * kDh);
  uint8_t* wd[4] = {reinterpret_cast<uint8_t*>(want.data()), nullptr, nullptr, nullptr};
  int ws[4] = {(kDw + 16) * 4, 0, 0, 0};
  sws_scale(convert, md, ms, 0, kDh, wd, ws);
  sws_freeContext(scale);
  sws_freeContext(convert);

  int far = 0, worst = 0;
  for (int y = 0; y < kDh; ++y)
    for (int x = 0; x < kDw; ++x) {
      const QRgb a = back[static_cast<size_t>(y) * (kDw + 16) + x], b = want[static_cast<size_t>(y) * (kDw + 16) + x];
      const int d =
          std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      worst = std::max(worst, d);
      far += d > 8;
    }
  EXPECT_EQ(far, 0) << "worst " << worst << " far " << far;
}
