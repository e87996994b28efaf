// Frame classification helpers of the driver base class: drivers call them
// from GetVideoPacketType.
#include "base/QvAssert.h"
#include "core/IPCamBaseLite.h"

namespace {

bool IsStartCode4(const BYTE* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1; }

// NAL unit types whose presence makes a slice-less buffer a configuration
// or filler frame rather than a P-frame.
bool IsNonPictureNal(int type) {
  return type == 0 || (type >= 6 && type <= 9) || (type >= 14 && type <= 18) || type >= 20;
}

}  // namespace

DWORD CIPCamBaseLite::GetMpeg4FrameType(const BYTE* frame, int length) {
  if (!frame || length < 5) return kPACKET_TYPE_NONE;
  for (int i = 0; i <= length - 5; ++i) {
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && frame[i + 3] == 0xB6) {
      switch (frame[i + 4] >> 6) {
        case 0: return kPACKET_TYPE_I;
        case 1: return kPACKET_TYPE_P;
        default: return kPACKET_TYPE_NONE;  // B and S planes
      }
    }
  }
  return kPACKET_TYPE_NONE;
}

DWORD CIPCamBaseLite::H264FrameType(const BYTE* frame, int length) {
  bool sawNonPicture = false;
  if (frame) {
    for (int i = 0; i <= length - 5; ++i) {
      if (!IsStartCode4(frame + i)) continue;
      const int type = frame[i + 4] & 0x1F;
      if (type == 5) return kPACKET_TYPE_I;
      if (type == 1) {
        const int next = i + 5;
        if (next < length) {
          // first_mb_in_slice 0 followed by slice_type 2 or 7 (I slices).
          const BYTE b = frame[next];
          if ((b & 0xF0) == 0xB0 || b == 0x88) return kPACKET_TYPE_I;
        }
        return H264SliceType(frame + next, length - next);
      }
      if (IsNonPictureNal(type)) sawNonPicture = true;
    }
  }
  return sawNonPicture ? kPACKET_TYPE_NONE : kPACKET_TYPE_P;
}

DWORD CIPCamBaseLite::H264SliceType(const BYTE* bytes, int length) {
  if (!bytes || length < 0) length = 0;
  const int totalBits = length * 8;
  auto bitAt = [&](int pos) { return (bytes[pos / 8] >> (7 - pos % 8)) & 1; };
  int zeros = 0;
  while (zeros < totalBits && bitAt(zeros) == 0) ++zeros;
  if (zeros > 15) {
    QV_ASSERT_FAILF("H264SliceType: %d leading zeros", zeros);
    return kPACKET_TYPE_P;
  }
  const int pos = 2 * zeros + 1;  // past first_mb_in_slice
  const int byteIndex = pos / 8;
  if (byteIndex + 1 >= length) {
    QV_ASSERT_FAILF("H264SliceType: slice header beyond %d bytes", length);
    return kPACKET_TYPE_P;
  }
  const unsigned pair = (static_cast<unsigned>(bytes[byteIndex]) << 8) | bytes[byteIndex + 1];
  const unsigned bits = (pair >> (8 - pos % 8)) & 0xFF;
  const bool pSlice = (bits & 0x80) != 0 || (bits >> 3) == 0x06;  // slice_type 0 or 5
  if (!pSlice) QV_ASSERT_FAILF("H264SliceType: unusual slice bits 0x%02x", bits);
  return kPACKET_TYPE_P;
}
