#include "formats/H264SliceStart.h"

H264SliceStart H264FirstSliceStart(const BYTE* frame, int length) {
  if (frame == nullptr) return H264SliceStart::kNoStartCode;
  bool sawStartCode = false;
  for (int i = 0; i + 4 < length; ++i) {
    if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1) continue;
    sawStartCode = true;
    const int nal = frame[i + 3] & 0x1F;
    // first_mb_in_slice leads the slice header in Exp-Golomb code: 0 is a
    // single 1 bit.
    if (nal == 1 || nal == 2 || nal == 5)
      return (frame[i + 4] & 0x80) != 0 ? H264SliceStart::kFirstSlice : H264SliceStart::kLaterSlice;
    i += 3;
  }
  return sawStartCode ? H264SliceStart::kNoSlice : H264SliceStart::kNoStartCode;
}
