/*
 * Turns a fisheye picture into one flat view or four by looking up, for each output pixel, which
 * input pixel to copy. The setters only store values and mark the map dirty; Update rebuilds the
 * map if needed and then copies through it, so a picture with unchanged settings costs no
 * trigonometry. SetVideoParams must come first, since it supplies both buffers and their sizes.
 * Pixels are taken singly, without blending neighbours.
 */
#include "clientkit/codec/imv1/IMV1.h"

#include <cmath>
#include <cstring>

namespace clientkit {

namespace {

constexpr float kPi = 3.14159265358979f;

// A NaN fails both comparisons and comes back unchanged, which is why SetPosition tests for finite
// values itself.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

IMV_CameraInterface::IMV_CameraInterface() = default;
IMV_CameraInterface::~IMV_CameraInterface() = default;

int IMV_CameraInterface::SetVideoParams(IMV_Buffer* input, IMV_Buffer* output, int format, int viewType, int position) {
  if (input == nullptr || output == nullptr || format != kImvFormatYV12) return -1;
  for (const IMV_Buffer* b : {input, output}) {
    if (b->width < 2 || b->height < 2 || b->width > 8192 || b->height > 8192) return -2;
  }
  // The pointers are kept, not the contents: both structures must outlive their use here, and a
  // changed size needs another call so that the map is rebuilt.
  m_in = input;
  m_out = output;
  m_viewType = viewType;
  m_position = position;
  m_dirty = true;
  return 0;
}

int IMV_CameraInterface::SetLens(const char* name) { return name != nullptr ? 0 : -1; }

int IMV_CameraInterface::SetZoomLimits(float minimum, float maximum) {
  // Written as negated comparisons so that a NaN limit is refused too.
  if (!(minimum > 0.0f) || !(maximum >= minimum) || maximum > 180.0f) return -1;
  m_zoomMin = minimum;
  m_zoomMax = maximum;
  // Views set earlier are pulled inside the new limits at once.
  for (View& v : m_views) v.zoom = Clamp(v.zoom, m_zoomMin, m_zoomMax);
  m_dirty = true;
  return 0;
}

int IMV_CameraInterface::SetPosition(const float* pan, const float* tilt, const float* zoom, int, int view) {
  if (view < 1 || view > 4 || pan == nullptr || tilt == nullptr || zoom == nullptr) return -1;
  View& v = m_views[view - 1];
  // fmod keeps the sign, so -30 stays -30 and becomes 330 below, while 725 becomes 5.
  float p = std::fmod(*pan, 360.0f);
  if (p < 0.0f) p += 360.0f;
  v.pan = std::isfinite(p) ? p : 0.0f;
  v.tilt = std::isfinite(*tilt) ? Clamp(*tilt, -90.0f, 90.0f) : 0.0f;
  // A zoom that is not finite falls back to the widest view allowed.
  v.zoom = std::isfinite(*zoom) ? Clamp(*zoom, m_zoomMin, m_zoomMax) : m_zoomMax;
  m_dirty = true;
  return 0;
}

int IMV_CameraInterface::GetPosition(float* pan, float* tilt, float* zoom, int view) {
  if (view < 1 || view > 4 || pan == nullptr || tilt == nullptr || zoom == nullptr) return -1;
  *pan = m_views[view - 1].pan;
  *tilt = m_views[view - 1].tilt;
  *zoom = m_views[view - 1].zoom;
  return 0;
}

int IMV_CameraInterface::GetViewType(int* type) {
  if (type == nullptr) return -1;
  *type = m_viewType;
  return 0;
}

int IMV_CameraInterface::SetViewType(int type) {
  m_viewType = type;
  m_dirty = true;
  return 0;
}

int IMV_CameraInterface::GetCameraPosition(int* position) {
  if (position == nullptr) return -1;
  *position = m_position;
  return 0;
}

int IMV_CameraInterface::SetCameraPosition(int position) {
  m_position = position;
  m_dirty = true;
  return 0;
}

// For every output pixel, the input pixel its ray meets: the view's ray in
// camera space, turned by tilt and pan, onto an equidistant lens whose
// circle fills the shorter side of the input.
void IMV_CameraInterface::BuildMap() {
  const int ow = static_cast<int>(m_out->width), oh = static_cast<int>(m_out->height);
  const int iw = static_cast<int>(m_in->width), ih = static_cast<int>(m_in->height);
  m_lumaMap.assign(static_cast<size_t>(ow) * oh, 0);
  const float cx = iw / 2.0f, cy = ih / 2.0f;
  const float radius = (iw < ih ? iw : ih) / 2.0f;
  // Any type other than kImvViewSingle is laid out as four quarters.
  const int tiles = m_viewType == kImvViewSingle ? 1 : 2;
  const int tw = ow / tiles, th = oh / tiles;
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      const int tx = tw > 0 ? x / tw : 0, ty = th > 0 ? y / th : 0;
      // Views run row by row: upper left 0, upper right 1, lower left 2, lower right 3. An odd
      // width of 641 gives tiles of 320, and column 640 would be tile 2, so it is held to the last
      // tile.
      const int viewIndex = tiles == 1 ? 0 : (ty < tiles ? ty : tiles - 1) * tiles + (tx < tiles ? tx : tiles - 1);
      const View& v = m_views[viewIndex];
      const float lx = static_cast<float>(x - (tx < tiles ? tx : tiles - 1) * tw) - tw / 2.0f;
      const float ly = static_cast<float>(y - (ty < tiles ? ty : tiles - 1) * th) - th / 2.0f;
      // Half the zoom angle in radians; a tile 960 wide at 90 degrees gives a focal length of 480
      // pixels.
      const float focal = (tw / 2.0f) / std::tan(v.zoom * kPi / 360.0f);
      // Camera ray (x right, y down, z forward), then tilt about x and pan about the lens axis.
      float rx = lx, ry = ly, rz = focal;
      // Tilt 90 gives no turn, so the view looks along the lens axis at the circle's centre; tilt
      // 0 looks at its rim.
      const float t = (90.0f - v.tilt) * kPi / 180.0f;
      const float ry2 = ry * std::cos(t) - rz * std::sin(t);
      const float rz2 = ry * std::sin(t) + rz * std::cos(t);
      ry = ry2;
      rz = rz2;
      const float p = (m_position == kImvPositionGround ? -v.pan : v.pan) * kPi / 180.0f;
      const float rx2 = rx * std::cos(p) - ry * std::sin(p);
      const float ry3 = rx * std::sin(p) + ry * std::cos(p);
      const float len = std::sqrt(rx2 * rx2 + ry3 * ry3 + rz * rz);
      // Rounding can push the quotient just past 1, where acos would give NaN.
      const float theta = std::acos(Clamp(rz / (len > 0.0f ? len : 1.0f), -1.0f, 1.0f));
      // Equidistant means the distance from the centre grows evenly with the angle: with a radius
      // of 500, a ray at 45 degrees lands at 250.
      const float r = radius * theta / (kPi / 2.0f);
      const float planar = std::sqrt(rx2 * rx2 + ry3 * ry3);
      float sx = cx, sy = cy;
      // A ray exactly along the axis has no direction in the plane; it keeps the centre and avoids
      // dividing by zero.
      if (planar > 0.0f) {
        sx = cx + r * rx2 / planar;
        sy = cy + r * ry3 / planar;
      }
      // Rays that land outside the picture repeat its nearest edge pixel.
      const int ix = static_cast<int>(Clamp(sx, 0.0f, static_cast<float>(iw - 1)));
      const int iy = static_cast<int>(Clamp(sy, 0.0f, static_cast<float>(ih - 1)));
      m_lumaMap[static_cast<size_t>(y) * ow + x] = iy * iw + ix;
    }
  }
  const int cw = ow / 2, ch = oh / 2;
  m_chromaMap.assign(static_cast<size_t>(cw) * ch, 0);
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      const int src = m_lumaMap[static_cast<size_t>(2 * y) * ow + 2 * x];
      // Each chroma sample follows the top left luma pixel of its 2x2 block. With an input 640
      // wide, offset 32741 is column 101, row 51, so the chroma offset is 25 * 320 + 50 = 8050.
      m_chromaMap[static_cast<size_t>(y) * cw + x] = (src / iw / 2) * (iw / 2) + (src % iw) / 2;
    }
  }
  m_dirty = false;
}

int IMV_CameraInterface::Update() {
  if (m_in == nullptr || m_out == nullptr || m_in->data == nullptr || m_out->data == nullptr) return -1;
  if (m_dirty) BuildMap();
  const size_t ol = static_cast<size_t>(m_out->width) * m_out->height;
  const size_t il = static_cast<size_t>(m_in->width) * m_in->height;
  const BYTE* in = m_in->data;
  BYTE* out = m_out->data;
  for (size_t i = 0; i < ol; ++i) out[i] = in[m_lumaMap[i]];
  const size_t oc = m_chromaMap.size();
  const size_t ic = (m_in->width / 2) * static_cast<size_t>(m_in->height / 2);
  // Both chroma planes share one map and keep the input's plane order.
  for (size_t i = 0; i < oc; ++i) {
    out[ol + i] = in[il + m_chromaMap[i]];
    out[ol + oc + i] = in[il + ic + m_chromaMap[i]];
  }
  return 0;
}

}  // namespace clientkit
