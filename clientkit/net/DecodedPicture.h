// CDecodedPicture: a decoded 4:2:0 picture handed on without a copy: its
// three planes and what keeps their memory (the decoder's reference-counted
// frame, or a buffer of a CPicturePool). Copies share the memory; it stays
// valid while any copy is held. Nobody writes a picture once it is handed
// on: its maker writes the next one into memory no holder still has.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Types.h"

namespace clientkit {

struct CDecodedPicture {
  const BYTE* luma = nullptr;
  const BYTE* cb = nullptr;
  const BYTE* cr = nullptr;
  int lumaPitch = 0;
  int chromaPitch = 0;  // of both chroma planes
  int width = 0;        // even, but for a pool's picture of an odd size
  int height = 0;
  std::shared_ptr<const void> keep;

  explicit operator bool() const { return keep != nullptr && luma != nullptr && width > 0 && height > 0; }
  void Reset() { *this = CDecodedPicture(); }
  // Luma, Cb, Cr, rows without gaps: width x height x 3/2 bytes at dst.
  void CopyTo(BYTE* dst) const {
    const size_t w = static_cast<size_t>(width), cw = w / 2;
    for (int y = 0; y < height; ++y) std::memcpy(dst + y * w, luma + static_cast<ptrdiff_t>(y) * lumaPitch, w);
    BYTE* c = dst + w * static_cast<size_t>(height);
    const size_t quarter = cw * static_cast<size_t>(height / 2);
    for (int y = 0; y < height / 2; ++y) {
      std::memcpy(c + y * cw, cb + static_cast<ptrdiff_t>(y) * chromaPitch, cw);
      std::memcpy(c + quarter + y * cw, cr + static_cast<ptrdiff_t>(y) * chromaPitch, cw);
    }
  }
};

// Buffers for pictures that are written rather than handed over (a copy,
// a down-scale, a de-warp): a buffer comes back when the last copy of its
// picture goes, so a steady stream allocates nothing. Any thread.
class CPicturePool : public std::enable_shared_from_this<CPicturePool> {
 public:
  static std::shared_ptr<CPicturePool> Make() { return std::shared_ptr<CPicturePool>(new CPicturePool); }
  // A picture of width x height whose planes lie one after the other at
  // *bits (luma, then Cb and Cr of a quarter of its bytes each), for the
  // caller to write before handing it on.
  CDecodedPicture Take(int width, int height, BYTE** bits);
  // Buffers waiting to be taken again.
  size_t Idle();

 private:
  CPicturePool() = default;
  void Give(std::vector<BYTE>* buffer);

  // A steady stream keeps at most a few pictures out (the one shown, one
  // due, one more); more than this waiting are freed.
  static constexpr size_t kKeep = 4;
  std::mutex m_lock;
  std::vector<std::unique_ptr<std::vector<BYTE>>> m_idle;
};

}  // namespace clientkit
