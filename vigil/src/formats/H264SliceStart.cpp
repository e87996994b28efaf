#include "formats/H264SliceStart.h"

namespace {

bool StartCodeAt(const BYTE* frame, int i) { return frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1; }

}  // namespace

int H264FirstSliceAt(const BYTE* frame, int length) {
  if (frame == nullptr) return -1;
  for (int i = 0; i + 4 < length; ++i) {
    if (!StartCodeAt(frame, i)) continue;
    const int nal = frame[i + 3] & 0x1F;
    if (nal == 1 || nal == 2 || nal == 5) return i;
    i += 3;
  }
  return -1;
}

H264SliceStart H264FirstSliceStart(const BYTE* frame, int length) {
  const int at = H264FirstSliceAt(frame, length);
  // first_mb_in_slice leads the slice header in Exp-Golomb code: 0 is a
  // single 1 bit.
  if (at >= 0) return (frame[at + 4] & 0x80) != 0 ? H264SliceStart::kFirstSlice : H264SliceStart::kLaterSlice;
  for (int i = 0; frame != nullptr && i + 4 < length; ++i) {
    if (StartCodeAt(frame, i)) return H264SliceStart::kNoSlice;
  }
  return H264SliceStart::kNoStartCode;
}

int H264PicturesBegun(const BYTE* frame, int length) {
  if (H264FirstSliceStart(frame, length) == H264SliceStart::kNoStartCode) return 1;
  int begun = 0;
  for (int from = 0;;) {
    const int at = H264FirstSliceAt(frame + from, length - from);
    if (at < 0) return begun;
    begun += (frame[from + at + 4] & 0x80) != 0;
    from += at + 3;
  }
}

bool H264BeginsPicture(const BYTE* frame, int length) {
  const H264SliceStart start = H264FirstSliceStart(frame, length);
  return start == H264SliceStart::kFirstSlice || start == H264SliceStart::kNoStartCode;
}
