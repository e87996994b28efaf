// CColorSpace: planar YUV 4:2:0 to packed RGB through integer tables:
// BT.601 in limited range (black at luma 16, white at 235), as the cameras
// code it and the decoders hand it on.
#pragma once

#include "base/Types.h"

namespace clientkit {

class CColorSpace {
 public:
  CColorSpace();
  virtual ~CColorSpace() = default;

  // picture: width x height luma bytes, then the Cb plane, then the Cr
  // plane, each (width / 2) x (height / 2). bitsPerPixel 24 or 32; with 32
  // the fourth byte of each pixel is left as it was.
  // Writes red, green, blue.
  void ConvertToRGB24(const BYTE* picture, int width, int height, BYTE* target, int pitch, int bitsPerPixel,
                      BOOL bottomUp) const;
  // Writes blue, green, red (the byte order of device-independent bitmaps).
  void ConvertToRGB24Swapped(const BYTE* picture, int width, int height, BYTE* target, int pitch, int bitsPerPixel,
                             BOOL bottomUp) const;
  // The same from three separate planes (chroma rows width / 2 apart).
  void ConvertPlanes(const BYTE* luma, const BYTE* cb, const BYTE* cr, int width, int height, BYTE* target, int pitch,
                     int bitsPerPixel, BOOL bottomUp, BOOL swapped) const;

 private:
  void ConvertPacked(const BYTE* picture, int width, int height, BYTE* target, int pitch, int bitsPerPixel,
                     BOOL bottomUp, BOOL swapped) const;

  int m_fromY[256];
  int m_redFromCr[256];
  int m_greenFromCr[256];
  int m_greenFromCb[256];
  int m_blueFromCb[256];
};

}  // namespace clientkit
