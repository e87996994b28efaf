/*
 * Shrinks a plane row by row, sixteen outputs at a time where SSE2 exists, with a plain loop for
 * the rest of the row or for all of it.
 */
#include "clientkit/render/HalfSize.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clientkit {

namespace {

// Halves round up, so a 0, 0 over 1, 0 block gives 1, not its mean of 0.25. Both paths must keep
// this order of averaging to agree.
inline int Avg(int a, int b) { return (a + b + 1) >> 1; }

}  // namespace

void HalvePlane(const BYTE* src, int srcPitch, BYTE* dst, int dstPitch, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const BYTE* top = src + static_cast<size_t>(2 * y) * srcPitch;
    const BYTE* bottom = top + srcPitch;
    BYTE* out = dst + static_cast<size_t>(y) * dstPitch;
    int x = 0;
#if defined(__SSE2__)
    // Sixteen outputs a step: the rows averaged bytewise, then each pair of
    // neighbours as 16-bit lanes, the same rounding as the plain loop.
    const __m128i low = _mm_set1_epi16(0x00FF);
    // A step reads 32 bytes of each source row, never past 2 * width. A width of 20 takes one step
    // and leaves 4 to the plain loop.
    for (; x + 16 <= width; x += 16) {
      const __m128i a = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * x)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * x)));
      const __m128i b = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * x + 16)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * x + 16)));
      const __m128i ha = _mm_avg_epu16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8));
      const __m128i hb = _mm_avg_epu16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(ha, hb));
    }
#endif
    for (; x < width; ++x)
      out[x] = static_cast<BYTE>(Avg(Avg(top[2 * x], bottom[2 * x]), Avg(top[2 * x + 1], bottom[2 * x + 1])));
  }
}

}  // namespace clientkit
