/*
 * Holds a snapshot as two buffers of equal size, blue, green, red without row padding: the source
 * as it came, and the display picture made from it. SetPicture fills both, and Compose renews the
 * display and sets the current region. Callers may paint on the display after that. Crop cuts the
 * current region out of the display, and both SaveImage and ClipboardDib build on it, so they
 * deliver what was last composed and painted. SetClipboardDib is the counterpart that unpacks such
 * a bitmap for the clipboard.
 */
#include "clientkit/ui/SnapshotModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clientkit/platform/UiServices.h"
#include "clientkit/res/ImageEnc.h"
#include "clientkit/res/ImageStamp.h"

namespace ck = clientkit;

namespace clientkit {

namespace {

constexpr int kBlankWidth = 320;
constexpr int kBlankHeight = 240;
constexpr size_t kDibHeaderSize = 40;

// Bitmap rows end on a multiple of 4 bytes: 5 pixels are 15 bytes and take 16, 4 pixels are 12 and
// stay 12.
size_t PaddedRow(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

// A fraction of a side in pixels, rounded; out-of-range values (a zoom the
// pane never gives) come out of the frame and are clamped by the caller.
int Scaled(float fraction, int side) {
  const double v = static_cast<double>(fraction) * side + 0.5;
  // Converting NaN, infinity or a value beyond int's range to int is undefined, so these are
  // caught before the cast.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::max(-1e9, std::min(1e9, std::trunc(v))));
}

void Put16(std::vector<BYTE>& out, size_t at, uint16_t v) {
  out[at] = static_cast<BYTE>(v);
  out[at + 1] = static_cast<BYTE>(v >> 8);
}

void Put32(std::vector<BYTE>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

uint32_t Get32(const std::vector<BYTE>& in, size_t at) {
  return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8 |
         static_cast<uint32_t>(in[at + 2]) << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

}  // namespace

// Expects pixels as width * 3 bytes per row, without padding. Without pixels or with a side of 0
// or less, the result is a black frame of the blank size.
void CSnapshotModel::SetPicture(const BYTE* pixels, int width, int height, bool frame43, const std::string& title,
                                const float zoom[3], const std::string& cameraName, const ck::CDateTime& capture) {
  const bool picture = pixels != nullptr && width > 0 && height > 0;
  int frameW = kBlankWidth, frameH = kBlankHeight;
  if (picture) {
    frameW = width;
    frameH = height;
    if (frame43) {
      // Bars are added and nothing is cut or scaled: 1920 x 1080 is wider than 4:3 and gets a
      // height of 1440. 704 x 576 is narrower and gets a width of 768, rounded up to a multiple of
      // 4. The frame is never smaller than the picture, so the offsets below cannot be negative.
      if (3LL * width > 4LL * height) {
        frameH = static_cast<int>(3LL * width / 4);
      } else {
        frameW = static_cast<int>((4LL * height / 3 + 3) / 4 * 4);
      }
    }
  }
  m_nWidth = frameW;
  m_nHeight = frameH;
  m_strTitle = title;
  // A null zoom keeps the values already held.
  if (zoom != nullptr) std::copy(zoom, zoom + 3, m_zoom);
  const size_t rowBytes = static_cast<size_t>(frameW) * 3;
  m_source.assign(rowBytes * static_cast<size_t>(frameH), 0);
  if (picture) {
    // Centres the picture: 1080 rows in a frame of 1440 start at row 180, with black above and
    // below.
    const int offX = (frameW - width) / 2, offY = (frameH - height) / 2;
    for (int y = 0; y < height; ++y)
      memcpy(&m_source[static_cast<size_t>(y + offY) * rowBytes + static_cast<size_t>(offX) * 3],
             pixels + static_cast<size_t>(y) * width * 3, static_cast<size_t>(width) * 3);
  }
  m_display = m_source;
  m_strCameraName = cameraName;
  m_tCapture = capture;
  m_rcRegion = Region(false);
}

// The zoom holds left, top and size as fractions of the frame, one size for both sides. On 640 x
// 480, the values 0.5, 0.25 and 0.5 give left 320, top 120, right 640, bottom 360.
SnapRect CSnapshotModel::Region(bool selected) const {
  SnapRect r{0, 0, m_nWidth, m_nHeight};
  if (!selected) return r;
  const int w = Scaled(m_zoom[2], m_nWidth), h = Scaled(m_zoom[2], m_nHeight);
  const int x = Scaled(m_zoom[0], m_nWidth), y = Scaled(m_zoom[1], m_nHeight);
  r.left = std::max(0, std::min(x, m_nWidth));
  r.top = std::max(0, std::min(y, m_nHeight));
  // Adds to the unclamped x, so a part hanging out on the left is cut off rather than moved in: x
  // = -64 with w = 320 gives 0 to 256. The max with left keeps the width from going negative; it
  // can be 0.
  r.right = std::max(r.left, std::min(static_cast<int>(std::min<long long>(1LL * x + w, m_nWidth)), m_nWidth));
  r.bottom = std::max(r.top, std::min(static_cast<int>(std::min<long long>(1LL * y + h, m_nHeight)), m_nHeight));
  return r;
}

void CSnapshotModel::Compose(bool selected) {
  m_rcRegion = Region(selected);
  // Starting from the source again keeps the darkening, and texts painted on the display, from
  // adding up over repeated calls.
  m_display = m_source;
  if (!selected) return;
  const size_t rowBytes = static_cast<size_t>(m_nWidth) * 3;
  for (int y = 0; y < m_nHeight; ++y) {
    BYTE* row = &m_display[static_cast<size_t>(y) * rowBytes];
    const bool rowInside = y >= m_rcRegion.top && y < m_rcRegion.bottom;
    for (int x = 0; x < m_nWidth; ++x) {
      if (rowInside && x >= m_rcRegion.left && x < m_rcRegion.right) continue;
      for (int c = 0; c < 3; ++c) {
        BYTE& v = row[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)];
        // Darkens and flattens what lies outside the region: 0 becomes 10 and 255 becomes 61.
        v = static_cast<BYTE>(v * 0.2 + 10.5);
      }
    }
  }
}

std::string CSnapshotModel::InfoText() const {
  return m_strTitle + " (" + std::to_string(m_rcRegion.Width()) + " x " + std::to_string(m_rcRegion.Height()) + ")";
}

// Copies the current region row by row, with rows padded to 4 bytes for a bitmap or packed for the
// encoder. A region without area gives an empty result, which callers must check for.
std::vector<BYTE> CSnapshotModel::Crop(bool padded) const {
  const int w = m_rcRegion.Width(), h = m_rcRegion.Height();
  if (w <= 0 || h <= 0) return {};
  const size_t rowOut = padded ? PaddedRow(w) : static_cast<size_t>(w) * 3;
  const size_t rowIn = static_cast<size_t>(m_nWidth) * 3;
  std::vector<BYTE> out(rowOut * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    memcpy(&out[static_cast<size_t>(y) * rowOut],
           &m_display[static_cast<size_t>(y + m_rcRegion.top) * rowIn + static_cast<size_t>(m_rcRegion.left) * 3],
           static_cast<size_t>(w) * 3);
  return out;
}

// Writes a 40-byte BITMAPINFOHEADER with one plane and 24 bits per pixel, then the padded rows.
// The fields left at zero include the compression, which means plain RGB. The rows run top down
// already, so they need no flipping, only the negative height.
std::vector<BYTE> CSnapshotModel::ClipboardDib() const {
  const std::vector<BYTE> rows = Crop(true);
  if (rows.empty()) return {};
  const int w = m_rcRegion.Width(), h = m_rcRegion.Height();
  std::vector<BYTE> dib(kDibHeaderSize, 0);
  Put32(dib, 0, kDibHeaderSize);
  Put32(dib, 4, static_cast<uint32_t>(w));
  Put32(dib, 8, static_cast<uint32_t>(-h));  // top-down
  Put16(dib, 12, 1);
  Put16(dib, 14, 24);
  Put32(dib, 20, static_cast<uint32_t>(PaddedRow(w) * static_cast<size_t>(h)));
  dib.insert(dib.end(), rows.begin(), rows.end());
  return dib;
}

// Checks the extension before any file is written, then encodes, then stamps the finished file.
// False can therefore also mean that the image was written but the stamp failed.
bool CSnapshotModel::SaveImage(const std::string& path) const {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = path.substr(dot + 1);
  // Another extension would have the stamp step rewrite a file of that name
  // that this save did not write.
  if (ck::StampKindOfExtension(extension) == ck::StampKind::kNone) return false;
  const std::vector<BYTE> rows = Crop(false);
  ck::CImageEnc image;
  if (rows.empty() || image.Allocate(m_rcRegion.Width(), m_rcRegion.Height()) == nullptr) return false;
  image.CopyFrom(rows.data());
  // A failed encoding must not stamp an older file of the same name.
  if (!image.Save(path, extension)) return false;
  return AppendSnapshotDigest(path, extension, m_tCapture, m_strCameraName);
}

// Keeps ASCII letters, digits and '-', and turns each run of other characters into one '_', with
// none at the start or end: "Cam 1: Door" becomes "Cam_1_Door". This also drops path separators
// from the title.
std::string CSnapshotModel::SuggestedFileName(const std::string& extension) const {
  std::string name;
  for (const char c : m_strTitle) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    if (kept) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty()) name = "snapshot";
  // A picture of no known time (the zero date) goes without one.
  if (m_tCapture.GetStatus() == ::CDateTime::valid && m_tCapture.GetYear() >= 1970) {
    char when[32];
    snprintf(when, sizeof when, "_%04d%02d%02d_%02d%02d%02d", m_tCapture.GetYear(), m_tCapture.GetMonth(),
             m_tCapture.GetDay(), m_tCapture.GetHour(), m_tCapture.GetMinute(), m_tCapture.GetSecond());
    name += when;
  }
  return name + "." + extension;
}

bool CSnapshotModel::AppendSnapshotDigest(const std::string& path, const std::string& extension,
                                          const ck::CDateTime& capture, const std::string& label) {
  return ck::AppendImageStamp(path, ck::StampKindOfExtension(extension), capture, label, ck::kSnapshotApp1Length);
}

bool SetClipboardDib(const std::vector<BYTE>& dib) {
  // The size test must come first, as the reads after it index into the header.
  if (dib.size() < kDibHeaderSize || Get32(dib, 0) != kDibHeaderSize || dib[14] != 24) return false;
  const int w = static_cast<int>(Get32(dib, 4));
  // Only top-down bitmaps pass: a positive height, meaning bottom-up, turns negative here and is
  // refused below.
  const int h = -static_cast<int>(Get32(dib, 8));
  if (w <= 0 || h <= 0 || dib.size() < kDibHeaderSize + PaddedRow(w) * static_cast<size_t>(h)) return false;
  ck::UiImage image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const BYTE* row = &dib[kDibHeaderSize + PaddedRow(w) * static_cast<size_t>(y)];
    for (int x = 0; x < w; ++x) {
      const BYTE* p = row + static_cast<size_t>(x) * 3;
      // Packs blue, green, red into 0xAARRGGBB with full alpha, since the bitmap has none of its
      // own.
      image.pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)] =
          0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  }
  return ck::Ui().SetClipboardImage(image);
}

}  // namespace clientkit
