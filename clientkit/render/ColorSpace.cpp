/*
 * Converts planar YUV pictures to packed RGB with table lookups, additions and one rounding per
 * channel. The constructor fills the tables, which are only read afterwards. The public
 * packed-picture calls locate the three planes and pass them to ConvertPlanes, which handles row
 * order, byte order and odd sizes.
 */
#include "clientkit/render/ColorSpace.h"

#include <algorithm>
#include <cmath>

namespace clientkit {

CColorSpace::CColorSpace() {
  // Limited range: luma 16 to 235 and chroma 16 to 240 stretched to the
  // screen's 0 to 255 (in 1/256 steps, rounded once at the end).
  for (int i = 0; i < 256; ++i) {
    const double d = i - 128;
    // Luma 16 gives 0 and 235 gives 65280, which is 255 * 256. Values outside that range give sums
    // below 0 or above 255, which Clamp cuts off.
    m_fromY[i] = static_cast<int>(std::lround(255.0 / 219.0 * (i - 16) * 256));
    m_redFromCr[i] = static_cast<int>(std::lround(1.402 * 255.0 / 224.0 * d * 256));
    // Both green tables carry their minus sign, so the pixel loop only adds.
    m_greenFromCr[i] = static_cast<int>(std::lround(-0.714136 * 255.0 / 224.0 * d * 256));
    m_greenFromCb[i] = static_cast<int>(std::lround(-0.344136 * 255.0 / 224.0 * d * 256));
    m_blueFromCb[i] = static_cast<int>(std::lround(1.772 * 255.0 / 224.0 * d * 256));
  }
}

// A sum in 1/256 steps, rounded and clamped to a byte.
static inline BYTE Clamp(int v) {
  // Adding 128 rounds to nearest: 383 gives 1 and 384 gives 2.
  v = (v + 128) >> 8;
  return static_cast<BYTE>(v > 255 ? 255 : (v < 0 ? 0 : v));
}

void CColorSpace::ConvertPlanes(const BYTE* luma, const BYTE* cb, const BYTE* cr, int width, int height, BYTE* target,
                                int pitch, int bitsPerPixel, BOOL bottomUp, BOOL swapped) const {
  if (!luma || !cb || !cr || !target || width <= 0 || height <= 0) return;
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return;
  const int step = bitsPerPixel / 8;
  const int cw = width / 2;
  const int chromaRows = height / 2;
  const int first = swapped ? 2 : 0;
  const int last = swapped ? 0 : 2;
  // An odd last row or column reuses the chroma before it, and a side of one
  // pixel has no chroma at all (neutral): never a byte past the planes.
  for (int y = 0; y < height; ++y) {
    const BYTE* yrow = luma + static_cast<size_t>(y) * width;
    // With height 5 there are 2 chroma rows, so row 4 uses row 1 instead of a missing row 2.
    const int cy = std::min(y / 2, chromaRows - 1);
    const size_t crow = static_cast<size_t>(cy) * cw;
    // Bottom-up output puts picture row 0 on the last target row. Widening before the
    // multiplication keeps large offsets from overflowing int.
    BYTE* out = target + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * pitch;
    for (int x = 0; x < width; ++x, out += step) {
      const int Y = m_fromY[yrow[x]];
      const bool none = cw == 0 || chromaRows == 0;
      const size_t at = none ? 0 : crow + std::min(x / 2, cw - 1);
      // 128 is the tables' zero point, so a picture without chroma comes out grey.
      const int u = none ? 128 : cb[at];
      const int v = none ? 128 : cr[at];
      out[first] = Clamp(Y + m_redFromCr[v]);
      out[1] = Clamp(Y + m_greenFromCb[u] + m_greenFromCr[v]);
      out[last] = Clamp(Y + m_blueFromCb[u]);
    }
  }
}

void CColorSpace::ConvertPacked(const BYTE* picture, int width, int height, BYTE* target, int pitch, int bitsPerPixel,
                                BOOL bottomUp, BOOL swapped) const {
  if (!picture) return;
  const size_t lumaBytes = static_cast<size_t>(width) * height;
  // Each side is halved before multiplying, so odd sizes round down: a 5 x 3 picture has 15 luma
  // bytes and 2 per chroma plane, with Cb at 15 and Cr at 17.
  const size_t chromaBytes = static_cast<size_t>(width / 2) * (height / 2);
  ConvertPlanes(picture, picture + lumaBytes, picture + lumaBytes + chromaBytes, width, height, target, pitch,
                bitsPerPixel, bottomUp, swapped);
}

void CColorSpace::ConvertToRGB24(const BYTE* picture, int width, int height, BYTE* target, int pitch, int bitsPerPixel,
                                 BOOL bottomUp) const {
  ConvertPacked(picture, width, height, target, pitch, bitsPerPixel, bottomUp, FALSE);
}

void CColorSpace::ConvertToRGB24Swapped(const BYTE* picture, int width, int height, BYTE* target, int pitch,
                                        int bitsPerPixel, BOOL bottomUp) const {
  ConvertPacked(picture, width, height, target, pitch, bitsPerPixel, bottomUp, TRUE);
}

}  // namespace clientkit
