// JpegFile: packed 24-bit pictures to and from JPEG files through libjpeg,
// and the buffer helpers the callers use around them.
//
// Pixel buffers are rows of width x 3 bytes without padding, first row
// first, in the order red, green, blue.
#pragma once

#include <string>

#include "base/Types.h"

namespace clientkit {

class JpegFile {
 public:
  // Larger pictures are refused when read: a few bytes of header must not
  // be able to ask for gigabytes.
  static constexpr UINT kMaxReadSide = 16384;

  // FALSE for a null buffer, a zero size, a file that cannot be opened
  // (message box) or a libjpeg error. color FALSE writes one grey channel.
  static BOOL WriteJpegFile(const std::string& fileName, const BYTE* buffer, UINT width, UINT height, BOOL color,
                            int quality);
  // A new[] buffer of width x height x 3 bytes (the caller delete[]s it), or
  // null; width and height are 0 on failure.
  static BYTE* ReadJpegFile(const std::string& fileName, UINT* width, UINT* height);

  static void StoreRgbRow(const BYTE* row, UINT width, BYTE* buffer, UINT rowIndex);
  static void StoreGrayRow(const BYTE* row, UINT width, BYTE* buffer, UINT rowIndex);
  static BOOL FlipVertically(BYTE* buffer, UINT rowBytes, UINT rowCount);
  static BOOL SwapRedBlue(BYTE* buffer, UINT width, UINT height);
};

}  // namespace clientkit
