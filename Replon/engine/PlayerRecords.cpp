/*
 * Brings pictures into one packed 4:2:0 layout, luma then Cr then Cb, whether a record holds bytes
 * or refers to a decoder's frame. CopyPicturePlanes packs a decoder's frame, and CopyPlanes
 * chooses between that and a plain copy of data. The remaining methods go through CopyPlanes
 * wherever a decoder's frame is involved.
 */
#include "Replon/engine/PlayerRecords.h"

#include <cstring>

namespace replon {

namespace {

// A 4 x 2 picture takes 8 luma and 4 chroma bytes, 12 in all; a size of 0 or less counts as no
// picture.
size_t PlanarLength(int w, int h) { return w > 0 && h > 0 ? static_cast<size_t>(w) * h * 3 / 2 : 0; }

// Row r of plane p (0 luma, 1 Cr, 2 Cb) of the frame's planes, and its length.
const BYTE* FrameRow(const clientkit::CDecodedPicture& p, int plane, int r) {
  if (plane == 0) return p.luma + static_cast<ptrdiff_t>(r) * p.lumaPitch;
  return (plane == 1 ? p.cr : p.cb) + static_cast<ptrdiff_t>(r) * p.chromaPitch;
}

}  // namespace

bool CopyPicturePlanes(const clientkit::CDecodedPicture& p, int width, int height, BYTE* dst) {
  if (!p || width <= 0 || height <= 0 || p.width < width || p.height < height) return false;
  // Those of an odd size keep the bytes' layout: w / 2 by h / 2 chroma.
  const size_t w = static_cast<size_t>(width), cw = w / 2, ch = static_cast<size_t>(height / 2);
  // Row by row, since the frame's pitch may be larger than the width.
  for (int y = 0; y < height; ++y) memcpy(dst + y * w, FrameRow(p, 0, y), w);
  BYTE* c = dst + w * static_cast<size_t>(height);
  // At 5 x 3 the chroma planes are 2 x 1: Cr starts at byte 15 and Cb at 17.
  for (int plane = 1; plane <= 2; ++plane, c += cw * ch) {
    for (size_t y = 0; y < ch; ++y) memcpy(c + y * cw, FrameRow(p, plane, static_cast<int>(y)), cw);
  }
  return true;
}

bool FrameRecord::CopyPlanes(BYTE* dst) const {
  const size_t need = PlanarLength(width, height);
  if (need == 0) return false;
  if (picture) return CopyPicturePlanes(picture, width, height, dst);
  if (data.size() < need) return false;
  memcpy(dst, data.data(), need);
  return true;
}

const BYTE* FrameRecord::PlanarBytes(std::vector<BYTE>& scratch) const {
  const size_t need = PlanarLength(width, height);
  if (need == 0) return nullptr;
  if (!picture) return data.size() >= need ? data.data() : nullptr;
  // The result then points into scratch and lasts only until the caller changes it.
  scratch.resize(need);
  return CopyPlanes(scratch.data()) ? scratch.data() : nullptr;
}

void FrameRecord::OwnBytes() {
  if (!picture) return;
  std::vector<BYTE> bytes(PlanarLength(width, height));
  // On failure data ends up empty, and with the reference dropped the record counts as Empty.
  if (bytes.empty() || !CopyPlanes(bytes.data())) bytes.clear();
  data = std::move(bytes);
  picture.Reset();
}

bool FrameRecord::SameDecodedPicture(const FrameRecord& o) const {
  if (time != o.time) return false;
  if (!picture && !o.picture) return data == o.data;
  if (width != o.width || height != o.height) return false;
  // The same luma address means the same decoder's frame, so the pixels need no comparing.
  if (picture && o.picture && picture.luma == o.picture.luma) return true;
  // One of them bytes, or decoded twice: row by row, as the bytes lie.
  const size_t need = PlanarLength(width, height);
  if (need == 0) return false;
  std::vector<BYTE> a(need), b(need);
  return CopyPlanes(a.data()) && o.CopyPlanes(b.data()) && a == b;
}

}  // namespace replon
