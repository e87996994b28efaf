/*
 * Finds the picture size in compressed data by reading header fields. The H.264 and MPEG-4 probes
 * search for a start code, attach a CBitReader behind it and hand over to ParseSps or ParseVol,
 * which must consume the fields in stream order, as one misread field shifts those after it. The
 * JPEG probe walks from marker to marker over the raw bytes. The size is written only just before
 * TRUE is returned.
 */
#include "clientkit/codec/PictureSize.h"

#include "clientkit/codec/BitReader.h"

namespace clientkit {

namespace {

// Reads past one scaling list so that the fields behind it line up. Once next is 0 the remaining
// passes read nothing: from last = 8, a delta of -8 gives (8 - 8 + 256) % 256 = 0.
void SkipScalingList(CBitReader& br, int entries) {
  int last = 8;
  int next = 8;
  for (int i = 0; i < entries; ++i) {
    if (next != 0) next = (last + br.GetSE() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

BOOL ParseSps(CBitReader& br, int* width, int* height) {
  const DWORD profile = br.GetBits(8);
  br.GetBits(8);  // constraint flags
  br.GetBits(8);  // level
  br.GetUE();     // seq_parameter_set_id
  DWORD chroma = 1;
  if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
    chroma = br.GetUE();
    if (chroma == 3) br.GetBits(1);
    br.GetUE();
    br.GetUE();
    br.GetBits(1);
    if (br.GetBits(1)) {
      for (int i = 0; i < 8; ++i) {
        if (br.GetBits(1)) SkipScalingList(br, i < 6 ? 16 : 64);
      }
    }
  }
  br.GetUE();  // log2_max_frame_num_minus4
  const DWORD pocType = br.GetUE();
  if (pocType == 0) {
    br.GetUE();
  } else if (pocType == 1) {
    br.GetBits(1);
    br.GetSE();
    br.GetSE();
    const DWORD cycle = br.GetUE();
    for (DWORD i = 0; i < cycle; ++i) br.GetSE();  // runs out of data on a damaged count
  }
  br.GetUE();  // max_num_ref_frames
  br.GetBits(1);
  // Widened before the 1 is added, as 0xFFFFFFFF + 1 would wrap to 0 in 32 bits.
  const uint64_t widthMbs = static_cast<uint64_t>(br.GetUE()) + 1;
  const uint64_t heightUnits = static_cast<uint64_t>(br.GetUE()) + 1;
  const DWORD frameMbsOnly = br.GetBits(1);
  if (!frameMbsOnly) br.GetBits(1);
  br.GetBits(1);  // direct_8x8_inference_flag
  uint64_t left = 0, right = 0, top = 0, bottom = 0;
  if (br.GetBits(1)) {
    left = br.GetUE();
    right = br.GetUE();
    top = br.GetUE();
    bottom = br.GetUE();
  }
  br.GetBits(1);  // vui_parameters_present_flag
  // 1 for streams of frames only, else 2, as the height is then counted in units of half the
  // frame's rows. In 4:2:0, 68 units with a bottom crop of 4 give 68 * 16 - 2 * 4 = 1080; with
  // fields = 2, 34 units and a crop of 2 give 34 * 2 * 16 - 4 * 2 = 1080.
  const uint64_t fields = 2 - frameMbsOnly;
  uint64_t unitX, unitY;
  switch (chroma) {
    case 0:
      unitX = 1;
      unitY = fields;
      break;
    case 1:
      unitX = 2;
      unitY = 2 * fields;
      break;
    case 2:
      unitX = 2;
      unitY = fields;
      break;
    case 3:
      unitX = 1;
      unitY = fields;
      break;
    default: return FALSE;
  }
  const int64_t w = static_cast<int64_t>(widthMbs * 16) - static_cast<int64_t>(unitX * (left + right));
  const int64_t h = static_cast<int64_t>(heightUnits * fields * 16) - static_cast<int64_t>(unitY * (top + bottom));
  // Exp-Golomb values reach 2^32: anything outside int is damaged data.
  if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return FALSE;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return TRUE;
}

BOOL ParseVol(CBitReader& br, int* width, int* height) {
  br.GetBits(1);  // random_accessible_vol
  br.GetBits(8);  // video_object_type_indication
  if (br.GetBits(1)) {
    br.GetBits(4);
    br.GetBits(3);
  }
  if (br.GetBits(4) == 15) {
    br.GetBits(8);
    br.GetBits(8);
  }
  if (br.GetBits(1)) {
    br.GetBits(2);
    br.GetBits(1);
    if (br.GetBits(1)) {
      br.GetBits(15);
      br.GetMarker();
      br.GetBits(15);
      br.GetMarker();
      br.GetBits(15);
      br.GetMarker();
      br.GetBits(3);
      br.GetBits(11);
      br.GetMarker();
      br.GetBits(15);
      br.GetMarker();
    }
  }
  if (br.GetBits(2) != 0) return FALSE;  // only rectangular shapes
  br.GetMarker();
  const DWORD resolution = br.GetBits(16);
  br.GetMarker();
  if (br.GetBits(1)) {
    // Bits needed to hold 0 to resolution - 1, at least 1. 30 has its high bit at 4 and is no
    // power of two, so it takes 5; 32 is one, so its high bit, 5, stands as it is.
    int bits = 1;
    if (resolution > 1) {
      int high = 0;
      for (int i = 15; i >= 0; --i) {
        if (resolution & (1u << i)) {
          high = i;
          break;
        }
      }
      bits = high + (((resolution & (resolution - 1)) == 0) ? 0 : 1);
      if (bits < 1) bits = 1;
    }
    br.GetBits(bits);
  }
  br.GetMarker();
  // A 0 is passed on with TRUE; TakeProbedSize refuses it.
  const int w = static_cast<int>(br.GetBits(13));
  br.GetMarker();
  const int h = static_cast<int>(br.GetBits(13));
  *width = w;
  *height = h;
  return TRUE;
}

}  // namespace

BOOL GetH264PictureSize(const BYTE* data, int length, int* width, int* height) {
  if (data == nullptr || length < 5) return FALSE;
  for (int i = 0; i <= length - 5; ++i) {
    // The low five bits are the NAL unit type, so 0x67 and 0x27 both give 7. The first match
    // decides: if its parse fails, no later one is tried.
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1 && (data[i + 4] & 0x1F) == 7) {
      CMemInputSource src(data + i + 5, static_cast<size_t>(length - i - 5));
      CBitReader br;
      br.Attach(&src);
      try {
        return ParseSps(br, width, height);
      } catch (int) {
        return FALSE;
      }
    }
  }
  return FALSE;
}

BOOL GetMPEG4PictureSize(const BYTE* data, int length, int* width, int* height) {
  if (data == nullptr || length < 4) return FALSE;
  for (int i = 0; i <= length - 4; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] >= 0x20 && data[i + 3] <= 0x2F) {
      CMemInputSource src(data + i + 4, static_cast<size_t>(length - i - 4));
      CBitReader br;
      br.Attach(&src);
      try {
        return ParseVol(br, width, height);
      } catch (int) {
        return FALSE;
      }
    }
  }
  return FALSE;
}

BOOL GetMJPEGPictureSize(const BYTE* data, int length, int* width, int* height) {
  if (data == nullptr || length < 4 || data[0] != 0xFF || data[1] != 0xD8) return FALSE;
  int pos = 2;
  const int last = length - 1;
  // Each step needs the marker's two bytes.
  auto nextMarkerOk = [&](int p) { return p < last && data[p] == 0xFF && data[p + 1] != 0; };
  if (!nextMarkerOk(pos)) return FALSE;
  while (pos < last && !(data[pos] == 0xFF && data[pos + 1] == 0xD9)) {
    const BYTE m = data[pos + 1];
    // Entropy-coded data has no stated length, so the next marker is searched for. FF 00 is passed
    // over, being a data byte FF with its stuffing.
    if (m == 0xDA || (m >= 0xD0 && m <= 0xD7)) {
      int p = pos + 2;
      while (p < last && !(data[p] == 0xFF && data[p + 1] != 0)) ++p;
      if (p >= last) return FALSE;
      pos = p;
      continue;
    }
    if (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC3 || m == 0xC9 || m == 0xCA || m == 0xCB) {
      // Two length bytes and the precision come before the height, then the width: 04 38 07 80 is
      // 1920 by 1080.
      if (pos + 8 >= length) return FALSE;
      *height = (data[pos + 5] << 8) | data[pos + 6];
      *width = (data[pos + 7] << 8) | data[pos + 8];
      return TRUE;
    }
    if (pos + 3 >= length) return FALSE;
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20.
    const int seg = (data[pos + 2] << 8) | data[pos + 3];
    pos += 2 + seg;
    if (!nextMarkerOk(pos)) return FALSE;
  }
  return FALSE;
}

}  // namespace clientkit
