#include "clientkit/render/VideoSurface.h"

#include <string.h>

#include <algorithm>

extern "C" {
#include <libswscale/swscale.h>
}

#include "clientkit/render/HalfSize.h"

namespace clientkit {

namespace {

constexpr int kMaxSide = 16384;
// Bytes libswscale may write past a row's end (24 were seen; SIMD blocks).
constexpr size_t kRowOverrun = 64;

AVPixelFormat PixelFormat(SurfaceFormat f, bool source) {
  if (f == SurfaceFormat::YV12) return AV_PIX_FMT_YUV420P;
  // The unused byte of a source is ignored; a destination gets it opaque.
  return source ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGRA;
}

void Planes(const SImageView& v, int x, int y, uint8_t* data[4], int stride[4]) {
  if (v.format == SurfaceFormat::XRGB32) {
    data[0] = v.bits + static_cast<size_t>(y) * v.pitch + static_cast<size_t>(x) * 4;
    stride[0] = v.pitch;
    data[1] = data[2] = data[3] = nullptr;
    stride[1] = stride[2] = stride[3] = 0;
    return;
  }
  const int cp = v.ChromaPitch();
  const size_t chroma = static_cast<size_t>(y / 2) * cp + x / 2;
  data[0] = v.bits + static_cast<size_t>(y) * v.pitch + x;
  data[1] = v.CbPlane() + chroma;
  data[2] = v.CrPlane() + chroma;
  data[3] = nullptr;
  stride[0] = v.pitch;
  stride[1] = stride[2] = cp;
  stride[3] = 0;
}

SwsContext* Context(int sw, int sh, SurfaceFormat from, int dw, int dh, SurfaceFormat to, int flags) {
  SwsContext* ctx =
      sws_getContext(sw, sh, PixelFormat(from, true), dw, dh, PixelFormat(to, false), flags, nullptr, nullptr, nullptr);
  if (!ctx) return nullptr;
  // BT.601 with the pictures' limited range (black at 16, white at 235),
  // the same conversion as CColorSpace, so both surface formats show the
  // same colours; YV12 to YV12 keeps the range.
  const int* coef = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(ctx, coef, from == SurfaceFormat::YV12 ? 0 : 1, coef, to == SurfaceFormat::YV12 ? 0 : 1, 0,
                           1 << 16, 1 << 16);
  return ctx;
}

}  // namespace

SImageView DecodedView(const CDecodedPicture& p) {
  SImageView v;
  v.format = SurfaceFormat::YV12;
  v.bits = const_cast<BYTE*>(p.luma);
  v.cb = const_cast<BYTE*>(p.cb);
  v.cr = const_cast<BYTE*>(p.cr);
  v.pitch = p.lumaPitch;
  v.chromaPitch = p.chromaPitch;
  v.width = p.width;
  v.height = p.height;
  return v;
}

bool CVideoSurface::Create(int width, int height, SurfaceFormat format) {
  Release();
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  m_view.format = format;
  m_view.width = width;
  m_view.height = height;
  size_t bytes;
  if (format == SurfaceFormat::YV12) {
    // Rows of 16-byte multiples, as display drivers lay YV12 out; the
    // chroma planes then start on whole rows.
    m_view.pitch = (width + 15) & ~15;
    bytes = static_cast<size_t>(m_view.pitch) * (height + 1) * 3 / 2;
  } else {
    m_view.pitch = width * 4;
    bytes = static_cast<size_t>(m_view.pitch) * height;
  }
  m_bits.assign(bytes, 0);
  m_view.bits = m_bits.data();
  Clear();
  return true;
}

void CVideoSurface::Release() {
  std::vector<BYTE>().swap(m_bits);
  m_view = SImageView();
}

void CVideoSurface::Clear() {
  if (m_bits.empty()) return;
  const size_t luma = static_cast<size_t>(m_view.pitch) * m_view.height;
  memset(m_view.bits, 0, luma);
  if (m_view.format == SurfaceFormat::YV12) memset(m_view.bits + luma, 128, m_bits.size() - luma);
}

CStretcher::CStretcher(CStretcher&& other) noexcept
    : m_ctx(other.m_ctx),
      m_toYuv(other.m_toYuv),
      m_midBits(std::move(other.m_midBits)),
      m_mid(other.m_mid),
      m_scratch(std::move(other.m_scratch)),
      m_guard(std::move(other.m_guard)) {
  std::copy(other.m_key, other.m_key + 6, m_key);
  other.m_ctx = nullptr;
  other.m_toYuv = nullptr;
  other.m_mid = SImageView();
  other.m_key[0] = 0;
}

CStretcher::~CStretcher() {
  sws_freeContext(m_ctx);
  sws_freeContext(m_toYuv);
}

bool CStretcher::Blit(const SImageView& src, RECT s, const SImageView& dst, RECT d) {
  if (!src.bits || !dst.bits) return false;
  s.left = std::max<LONG>(s.left, 0);
  s.top = std::max<LONG>(s.top, 0);
  s.right = std::min<LONG>(s.right, src.width);
  s.bottom = std::min<LONG>(s.bottom, src.height);
  if (s.right <= s.left || s.bottom <= s.top || d.right <= d.left || d.bottom <= d.top) return false;
  // Clip the destination and take the matching part of the source.
  const double sx = double(s.right - s.left) / (d.right - d.left);
  const double sy = double(s.bottom - s.top) / (d.bottom - d.top);
  RECT c = {std::max<LONG>(d.left, 0), std::max<LONG>(d.top, 0), std::min<LONG>(d.right, dst.width),
            std::min<LONG>(d.bottom, dst.height)};
  if (c.right <= c.left || c.bottom <= c.top) return false;
  if (c.left != d.left || c.top != d.top || c.right != d.right || c.bottom != d.bottom) {
    RECT n = {s.left + LONG((c.left - d.left) * sx), s.top + LONG((c.top - d.top) * sy),
              s.left + LONG((c.right - d.left) * sx + 0.5), s.top + LONG((c.bottom - d.top) * sy + 0.5)};
    n.right = std::min<LONG>(std::max<LONG>(n.right, n.left + 1), s.right);
    n.bottom = std::min<LONG>(std::max<LONG>(n.bottom, n.top + 1), s.bottom);
    if (n.left >= n.right || n.top >= n.bottom) return false;
    s = n;
    d = c;
  }
  const int sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
  // A YV12 picture stretched to RGB is scaled in YV12 first and converted
  // at the destination's size after: libswscale's unscaled conversion is so
  // much faster than its scaling one that the two passes cost about two
  // thirds of one (an upscaled test picture comes out 47-51 dB from the one
  // pass's: rounding and where chroma is sampled).
  const bool inYuv = src.format == SurfaceFormat::YV12 && dst.format == SurfaceFormat::XRGB32 && (sw != dw || sh != dh);
  // Exactly half in both directions (even sizes, so the chroma halves too):
  // 2x2 averages, at a quarter of the scaler's cost, and nearer its
  // accurate scaling than the fast one, which samples half a pixel off.
  const bool halve = inYuv && sw == 2 * dw && sh == 2 * dh && dw % 2 == 0 && dh % 2 == 0;
  const int key[6] = {sw, sh, int(src.format), dw, dh, int(dst.format)};
  if (!m_ctx || !std::equal(key, key + 6, m_key)) {
    sws_freeContext(m_ctx);
    sws_freeContext(m_toYuv);
    m_toYuv = nullptr;
    m_ctx = nullptr;
    m_key[0] = 0;
    if (inYuv) {
      if (!halve) {
        m_toYuv = Context(sw, sh, src.format, dw, dh, src.format, SWS_FAST_BILINEAR);
        if (!m_toYuv) return false;
      }
      m_mid.format = SurfaceFormat::YV12;
      m_mid.width = dw;
      m_mid.height = dh;
      // Each plane's rows on 64-byte lines, with 64 bytes past them for the
      // scaler's whole vector widths.
      m_mid.pitch = ((dw + 127) & ~127) + 128;
      m_midBits.assign(static_cast<size_t>(m_mid.pitch) * (dh + 1) * 3 / 2 + kRowOverrun, 128);
      m_mid.bits = m_midBits.data();
      m_ctx = Context(dw, dh, src.format, dw, dh, dst.format, SWS_POINT);
    } else {
      m_ctx = Context(sw, sh, src.format, dw, dh, dst.format, SWS_FAST_BILINEAR);
    }
    if (!m_ctx) return false;
    std::copy(key, key + 6, m_key);
  }
  uint8_t* sd[4];
  int ss[4];
  uint8_t* dd[4];
  int ds[4];
  Planes(src, s.left, s.top, sd, ss);
  int srcRows = sh;
  if (inYuv) {
    uint8_t* md[4];
    int ms[4];
    Planes(m_mid, 0, 0, md, ms);
    if (halve) {
      HalvePlane(sd[0], ss[0], md[0], ms[0], dw, dh);
      HalvePlane(sd[1], ss[1], md[1], ms[1], dw / 2, dh / 2);
      HalvePlane(sd[2], ss[2], md[2], ms[2], dw / 2, dh / 2);
    } else if (sws_scale(m_toYuv, sd, ss, 0, sh, md, ms) <= 0) {
      return false;
    }
    Planes(m_mid, 0, 0, sd, ss);
    srcRows = dh;
  }
  // libswscale may write whole vector widths past the end of a row. Where
  // the row has room for that, an RGB picture is scaled straight into the
  // rectangle and the bytes past its right edge are put back after.
  if (dst.format == SurfaceFormat::XRGB32 && static_cast<size_t>(d.right) * 4 + kRowOverrun <= size_t(dst.pitch)) {
    // At the picture's right edge they are row padding, no one's pixels.
    const int guarded = d.right < dst.width ? dh : 0;
    if (m_guard.size() < size_t(guarded) * kRowOverrun) m_guard.resize(size_t(guarded) * kRowOverrun);
    BYTE* edge = dst.bits + static_cast<size_t>(d.top) * dst.pitch + static_cast<size_t>(d.right) * 4;
    for (int y = 0; y < guarded; ++y)
      memcpy(&m_guard[size_t(y) * kRowOverrun], edge + size_t(y) * dst.pitch, kRowOverrun);
    Planes(dst, d.left, d.top, dd, ds);
    const bool ok = sws_scale(m_ctx, sd, ss, 0, srcRows, dd, ds) > 0;
    for (int y = 0; y < guarded; ++y)
      memcpy(edge + size_t(y) * dst.pitch, &m_guard[size_t(y) * kRowOverrun], kRowOverrun);
    return ok;
  }
  // Elsewhere it scales into a scratch picture of its own and the rows are
  // copied into the rectangle from there.
  SImageView tmp;
  tmp.format = dst.format;
  tmp.width = dw;
  tmp.height = dh;
  tmp.pitch = dst.format == SurfaceFormat::YV12 ? (dw + 63) & ~63 : ((dw + 15) & ~15) * 4;
  const size_t need = static_cast<size_t>(tmp.pitch) * (dh + 2) * (dst.format == SurfaceFormat::YV12 ? 2 : 1) + 64;
  if (m_scratch.size() < need) m_scratch.assign(need, 0);
  tmp.bits = m_scratch.data();
  Planes(tmp, 0, 0, dd, ds);
  if (sws_scale(m_ctx, sd, ss, 0, srcRows, dd, ds) <= 0) return false;
  if (dst.format == SurfaceFormat::XRGB32) {
    for (int y = 0; y < dh; ++y)
      memcpy(dst.bits + static_cast<size_t>(d.top + y) * dst.pitch + static_cast<size_t>(d.left) * 4,
             tmp.bits + static_cast<size_t>(y) * tmp.pitch, static_cast<size_t>(dw) * 4);
    return true;
  }
  for (int y = 0; y < dh; ++y)
    memcpy(dst.bits + static_cast<size_t>(d.top + y) * dst.pitch + d.left,
           tmp.bits + static_cast<size_t>(y) * tmp.pitch, dw);
  const int rows = std::min((dh + 1) / 2, (dst.height + 1) / 2 - d.top / 2);
  const int bytes = std::min((dw + 1) / 2, dst.pitch / 2 - d.left / 2);
  const size_t to = static_cast<size_t>(d.top / 2) * (dst.pitch / 2) + d.left / 2;
  for (int y = 0; y < rows; ++y) {
    const size_t from = static_cast<size_t>(y) * (tmp.pitch / 2);
    memcpy(dst.CbPlane() + to + static_cast<size_t>(y) * (dst.pitch / 2), tmp.CbPlane() + from, bytes);
    memcpy(dst.CrPlane() + to + static_cast<size_t>(y) * (dst.pitch / 2), tmp.CrPlane() + from, bytes);
  }
  return true;
}

}  // namespace clientkit
