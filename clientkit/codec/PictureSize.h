// Picture-size probes: the size an H.264 sequence parameter set, an MPEG-4
// video object layer or a JPEG frame header announces, read without
// decoding, so a decoder can re-begin its codec before the first picture
// of a new size. Damaged or truncated data gives FALSE, never a throw.
#pragma once

#include "base/Types.h"

namespace clientkit {

// Only an SPS behind a four-byte start code (00 00 00 01) is looked at.
BOOL GetH264PictureSize(const BYTE* data, int length, int* width, int* height);
BOOL GetMPEG4PictureSize(const BYTE* data, int length, int* width, int* height);
BOOL GetMJPEGPictureSize(const BYTE* data, int length, int* width, int* height);

}  // namespace clientkit
