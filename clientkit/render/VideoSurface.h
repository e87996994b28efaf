// The surfaces of the software render target: CPU pictures in YV12 (luma,
// then Cr, then Cb, chroma rows pitch / 2 apart) or 32-bit XRGB (bytes
// blue, green, red, unused), and the stretching blit between them, done by
// libswscale.
#pragma once

#include <cstdint>
#include <vector>

#include "clientkit/net/DecodedPicture.h"
#include "clientkit/render/RenderTypes.h"

struct SwsContext;

namespace clientkit {

enum class SurfaceFormat { YV12, XRGB32 };

// Where a blit reads or writes: a picture in memory, not owned.
struct SImageView {
  SurfaceFormat format = SurfaceFormat::XRGB32;
  BYTE* bits = nullptr;
  int pitch = 0;  // luma or pixel row bytes
  int width = 0;
  int height = 0;

  // A YV12 picture's chroma planes where they do not follow its luma
  // (a decoder's frame read in place); null: after it, as below.
  BYTE* cb = nullptr;
  BYTE* cr = nullptr;
  int chromaPitch = 0;

  BYTE* CrPlane() const { return cr != nullptr ? cr : bits + static_cast<size_t>(pitch) * height; }
  // After the Cr plane's (height + 1) / 2 rows; pitch * height * 5 / 4 for
  // an even height.
  BYTE* CbPlane() const { return cb != nullptr ? cb : CrPlane() + static_cast<size_t>(pitch / 2) * ((height + 1) / 2); }
  int ChromaPitch() const { return cr != nullptr ? chromaPitch : pitch / 2; }
};

// A decoder's picture read in place, where its maker left its planes.
SImageView DecodedView(const CDecodedPicture& picture);

class CVideoSurface {
 public:
  // false for a size below 1 or too large to hold.
  bool Create(int width, int height, SurfaceFormat format);
  void Release();
  bool Exists() const { return !m_bits.empty(); }
  // Black: YV12 gets 0 over the luma rows and 128 over the chroma.
  void Clear();

  int Width() const { return m_view.width; }
  int Height() const { return m_view.height; }
  int Pitch() const { return m_view.pitch; }
  SurfaceFormat Format() const { return m_view.format; }
  const SImageView& View() const { return m_view; }
  BYTE* Bits() { return m_view.bits; }

 private:
  std::vector<BYTE> m_bits;
  SImageView m_view;
};

// One stretching blit path; it keeps its scaler context for the next blit
// of the same sizes, so a steady frame allocates nothing.
class CStretcher {
 public:
  CStretcher() = default;
  CStretcher(const CStretcher&) = delete;
  CStretcher& operator=(const CStretcher&) = delete;
  CStretcher(CStretcher&& other) noexcept;
  ~CStretcher();

  // Stretches src's srcRect into dst's dstRect. Both rectangles are
  // clipped to their pictures (the source part shrinks with a clipped
  // destination); false when nothing is left to draw. No pixel outside the
  // destination rectangle changes (row padding past the picture's width
  // may). An RGB destination whose rows have 64 bytes past the rectangle's
  // right edge is scaled into in place; others go through a scratch
  // picture and a copy. A YV12 source scaled into RGB is scaled into a
  // YV12 picture of the rectangle's size the stretcher keeps (by 2x2
  // averages when the rectangle is exactly half the source's even size),
  // then converted.
  bool Blit(const SImageView& src, RECT srcRect, const SImageView& dst, RECT dstRect);

 private:
  SwsContext* m_ctx = nullptr;    // into the destination's format and size
  SwsContext* m_toYuv = nullptr;  // YV12 to YV12 at the destination's size first, or none
  std::vector<BYTE> m_midBits;
  SImageView m_mid;  // the YV12 picture at the destination's size
  std::vector<BYTE> m_scratch;
  std::vector<BYTE> m_guard;  // the bytes past each row of a straight blit
  int m_key[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace clientkit
