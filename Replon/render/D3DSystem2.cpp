/*
 * Moves channel pictures into surfaces, directly or through a queue, and composes them cell by
 * cell into the back buffer. Uploads pass through ReadyToUpload, which rebuilds the devices and
 * the channel's surface when they are gone. Render takes the queue, blits the cells, runs the
 * overlay callback and presents. A lost surface makes Render call ReleaseAll, which keeps window,
 * monitor, channel sizes and zoom, so the next upload can build everything again. That recovery
 * needs one earlier successful Create, which leaves the window and the monitor list behind. Zoom
 * and pan shift the source rectangle that Render reads under m_zoomLock.
 */
#include "Replon/render/D3DSystem2.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "base/QvClock.h"
#include "clientkit/render/ColorSpace.h"

namespace replon {

using namespace clientkit;

// Indexed by zoom level: steps of about 1.1 times the one before, with the last set to a round 8.
const float CD3DSystem2::s_zoomFactors[kMaxZoomLevel + 1] = {1.0f,  1.1f,  1.21f, 1.33f, 1.46f, 1.61f, 1.77f, 1.95f,
                                                             2.14f, 2.36f, 2.59f, 2.85f, 3.14f, 3.45f, 3.8f,  4.18f,
                                                             4.59f, 5.05f, 5.56f, 6.12f, 6.73f, 7.4f,  8.0f};

// Columns, rows, channels. The first three share one cell but differ in CellDestination: 0 centres
// the search-view size, 1 fits the picture, 2 fills the cell.
const CD3DSystem2::LayoutInfo CD3DSystem2::s_layouts[kLayouts] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1},
                                                                  {2, 2, 4}, {3, 3, 9}, {4, 4, 16}};

namespace {

// One value for the whole process: unsupported blits reset the devices at
// most once every 10 seconds, whichever renderer sees them.
std::atomic<uint64_t> g_lastUnsupportedReset{0};

const CColorSpace& ColorSpace() {
  static const CColorSpace cs;
  return cs;
}

}  // namespace

CD3DSystem2::CD3DSystem2() = default;

CD3DSystem2::~CD3DSystem2() {
  m_pfnDeviceLost = nullptr;  // the owner is going away with us
  ReleaseAll();
}

// Fills the sizes for every layout at once, so SetLayout has nothing to recompute. Fractions are
// kept: a client 1000 wide gives 333.33 in the 3 x 3 layout, and rounding waits until
// CellDestination.
void CD3DSystem2::ComputeCells(IRenderWindow* window) {
  const QSize client = window->ClientSize();
  CMutexLock lock(m_zoomLock);  // Pan reads them
  for (int i = 0; i < kLayouts; ++i) {
    m_fCellWidth[i] = static_cast<float>(client.width()) / s_layouts[i].columns;
    m_fCellHeight[i] = static_cast<float>(client.height()) / s_layouts[i].rows;
  }
}

// Needs m_pDeviceEntry selected and monitor already range-checked. On failure m_pDisplay is left
// null, which Render and the accessors test for.
bool CD3DSystem2::BuildDisplay(IRenderWindow* window, int monitor) {
  m_pDisplay.reset(new CD3DRenderTarget);
  if (m_pDisplay->Initialize(window, m_pDeviceEntry, m_monitors[monitor].rect.topLeft()) != S_OK) {
    m_pDisplay.reset();
    return false;
  }
  m_nMaxSurfaceWidth = m_pDeviceEntry->MaxSurfaceWidth();
  return true;
}

bool CD3DSystem2::Create(IRenderWindow* window, int monitor) {
  if (!window) return false;
  m_devices.Clear();
  m_monitors = CD3DDeviceList::Monitors();
  if (m_monitors.empty() || monitor < 0 || monitor >= static_cast<int>(m_monitors.size())) return false;
  if (m_devices.Enumerate() != S_OK) return false;
  m_pDeviceEntry = m_devices.Select(m_monitors[monitor].handle, nullptr);
  if (!m_pDeviceEntry) return false;
  if (!BuildDisplay(window, monitor)) return false;
  ComputeCells(window);
  m_nMonitor = monitor;
  m_hWnd = window;
  m_bInitialised = true;
  m_bFirstFrame = true;
  return true;
}

// Needs the monitor list an earlier Create filled; with an empty list every index is refused.
// Channel sizes survive, so ReadyToUpload makes the surfaces again at the same size.
bool CD3DSystem2::Reattach(IRenderWindow* window, int monitor) {
  if (!window || monitor < 0 || monitor >= static_cast<int>(m_monitors.size())) return false;
  ComputeCells(window);
  m_pDeviceEntry = m_devices.Select(m_monitors[monitor].handle, nullptr);
  if (!m_pDeviceEntry) return false;
  ReleaseSurfaces();
  DeviceLost();
  // The old display goes before BuildDisplay, whose reset(new ...) would otherwise construct the
  // new one while the old still exists.
  m_pDisplay.reset();
  if (!BuildDisplay(window, monitor)) {
    m_bInitialised = false;  // the next upload runs Create
    return false;
  }
  m_nMonitor = monitor;
  m_hWnd = window;
  m_bFirstFrame = true;
  return true;
}

void CD3DSystem2::DeviceLost() {
  if (m_pfnDeviceLost) m_pfnDeviceLost(m_pLostContext);
}

void CD3DSystem2::ReleaseSurfaces() {
  for (CVideoSurface& s : m_surface) s.Release();
  for (CVideoSurface& s : m_queued) s.Release();
  for (bool& q : m_bQueued) q = false;
  for (int ch = 0; ch < kChannels; ++ch) DropPictures(ch);
}

void CD3DSystem2::DropPictures(int ch) {
  m_queuedPicture[ch].Reset();
  m_shownPicture[ch].Reset();
}

// The lost callback runs while the display still exists, so the owner can let go of what it made
// on the device first.
void CD3DSystem2::ReleaseAll() {
  m_bInitialised = false;
  ReleaseSurfaces();
  DeviceLost();
  m_pDisplay.reset();
}

// Tries YV12, then 32-bit RGB. The size is stored on success alone; after a failure the channel
// has no surface but keeps its former size, which ReadyToUpload tries again.
bool CD3DSystem2::CreateChannelSurface(int ch, int width, int height) {
  if (!ValidChannel(ch)) return false;
  CVideoSurface& s = m_surface[ch];
  s.Release();
  m_bQueued[ch] = false;  // of the old size
  DropPictures(ch);
  bool made = false;
  if (m_bPlanar) {
    made = !m_failYv12 && s.Create(width, height, SurfaceFormat::YV12);
    if (!made) m_bPlanar = false;  // for good
  }
  if (!made) made = !m_failRgb && s.Create(width, height, SurfaceFormat::XRGB32);
  if (!made) return false;
  CMutexLock lock(m_zoomLock);
  m_nWidth[ch] = width;
  m_nHeight[ch] = height;
  return true;
}

void CD3DSystem2::ClearChannelSurface(int ch) {
  if (!ValidChannel(ch)) return;
  m_surface[ch].Clear();
  m_bQueued[ch] = false;  // handed over before: black wins, as it did drawn at once
  DropPictures(ch);
}

int CD3DSystem2::DestroyChannelSurface(int ch) {
  if (!ValidChannel(ch)) return 1;
  m_surface[ch].Release();
  m_queued[ch].Release();
  m_bQueued[ch] = false;
  DropPictures(ch);
  CMutexLock lock(m_zoomLock);
  m_nWidth[ch] = m_nHeight[ch] = 0;
  m_nZoomLevel[ch] = 0;
  m_ptPan[ch] = POINT{0, 0};
  m_ptAnchor[ch] = POINT{0, 0};
  return 1;
}

const CVideoSurface* CD3DSystem2::ChannelSurface(int ch) const {
  return ValidChannel(ch) && m_surface[ch].Exists() ? &m_surface[ch] : nullptr;
}

const clientkit::CDecodedPicture& CD3DSystem2::ShownPicture(int ch) const {
  static const clientkit::CDecodedPicture none;
  return ValidChannel(ch) ? m_shownPicture[ch] : none;
}

// Expects a valid channel. The call in which surfaces fall back from YV12 to RGB returns false
// although the surface was made, so that one picture is dropped and the next finds the surface in
// place.
bool CD3DSystem2::ReadyToUpload(int ch) {
  if (!m_bInitialised && !Create(m_hWnd, m_nMonitor)) return false;
  if (m_surface[ch].Exists()) return true;
  int w, h;
  {
    // Scoped, because CreateChannelSurface below takes m_zoomLock itself.
    CMutexLock lock(m_zoomLock);
    w = m_nWidth[ch];
    h = m_nHeight[ch];
  }
  const bool wasPlanar = m_bPlanar;
  if (!CreateChannelSurface(ch, w, h)) return false;
  return !(wasPlanar && !m_bPlanar);
}

// Finds the planes by offset. For 1920 x 1080 with padded rows, pad is 8: Cr starts at 1920 * 1088
// = 2088960, and Cb at 2088960 + 518400 + 3840 = 2611200, the 3840 being four padding rows of 960.
bool CD3DSystem2::CopyPicture(CVideoSurface& s, const BYTE* picture, int length, BOOL paddedRows) {
  const int W = s.Width(), H = s.Height(), P = s.Pitch();
  const int pad = (paddedRows && H % 16) ? 16 - H % 16 : 0;
  const size_t chroma = static_cast<size_t>(W / 2) * (H / 2);
  const size_t first = static_cast<size_t>(W) * H + static_cast<size_t>(W) * pad;
  // The odd-height term completes the half row lost to division. For 352 x 241, pad is 15: 352 *
  // 15 / 4 = 1320, plus 88, makes 1408, or 8 rows of 176, taking the 120 chroma rows to 128.
  const size_t second = first + chroma + static_cast<size_t>(W) * pad / 4 + ((H & 1) ? W / 4 : 0);
  // Checked before any plane is read. Padding after the last plane is not required, as nothing
  // reads it.
  if (length < 0 || static_cast<size_t>(length) < second + chroma) return false;
  const BYTE* cr = picture + first;
  const BYTE* cb = picture + second;
  if (s.Format() == SurfaceFormat::XRGB32) {
    ColorSpace().ConvertPlanes(picture, cb, cr, W, H, s.Bits(), P, 32, FALSE, TRUE);
    return true;
  }
  BYTE* dst = s.Bits();
  // Row by row, since the surface's pitch may be wider than the picture; the chroma planes below
  // use half that pitch.
  for (int y = 0; y < H; ++y) memcpy(dst + static_cast<size_t>(y) * P, picture + static_cast<size_t>(y) * W, W);
  const SImageView& v = s.View();
  const int cw = W / 2, cp = P / 2;
  for (int y = 0; y < H / 2; ++y) {
    memcpy(v.CrPlane() + static_cast<size_t>(y) * cp, cr + static_cast<size_t>(y) * cw, cw);
    memcpy(v.CbPlane() + static_cast<size_t>(y) * cp, cb + static_cast<size_t>(y) * cw, cw);
  }
  return true;
}

void CD3DSystem2::UploadFrame(int ch, const BYTE* picture, int length, BOOL paddedRows) {
  if (!ValidChannel(ch) || !picture || !ReadyToUpload(ch)) return;
  // Later than the one waiting: that one is not shown.
  if (!CopyPicture(m_surface[ch], picture, length, paddedRows)) return;
  // Render prefers m_shownPicture to the surface's bytes, so without the drop the new upload would
  // stay hidden behind an older decoder frame.
  m_bQueued[ch] = false;
  DropPictures(ch);
}

void CD3DSystem2::QueueFrame(int ch, const BYTE* picture, int length, BOOL paddedRows) {
  if (!ValidChannel(ch) || !picture || !ReadyToUpload(ch)) return;
  const CVideoSurface& shown = m_surface[ch];
  CVideoSurface& q = m_queued[ch];
  if (!q.Exists() || q.Width() != shown.Width() || q.Height() != shown.Height() || q.Format() != shown.Format()) {
    if (!q.Create(shown.Width(), shown.Height(), shown.Format())) return;
  }
  // A picture that cannot be shown leaves the one waiting before it.
  if (!CopyPicture(q, picture, length, paddedRows)) return;
  m_bQueued[ch] = true;
  // TakeQueued looks at the reference first; one left here would be shown in place of the newer
  // bytes.
  m_queuedPicture[ch].Reset();
}

void CD3DSystem2::QueueFrame(int ch, const clientkit::CDecodedPicture& picture) {
  if (!ValidChannel(ch) || !picture || !ReadyToUpload(ch)) return;
  const CVideoSurface& shown = m_surface[ch];
  if (picture.width != shown.Width() || picture.height != shown.Height()) return;
  if (shown.Format() == SurfaceFormat::YV12) {
    m_queuedPicture[ch] = picture;
    m_bQueued[ch] = true;
    return;
  }
  // The 32-bit surfaces (no YV12 to be had) convert at the hand-over.
  m_rgbFrom.resize(static_cast<size_t>(picture.width) * picture.height * 3 / 2);
  picture.CopyTo(m_rgbFrom.data());
  // Here Cb comes before Cr, the reverse of the byte overload. For 704 x 576, Cb starts at 405504
  // and Cr at 506880, and the buffer ends at 608256.
  const BYTE* cb = m_rgbFrom.data() + static_cast<size_t>(picture.width) * picture.height;
  const BYTE* cr = cb + static_cast<size_t>(picture.width / 2) * (picture.height / 2);
  CVideoSurface& q = m_queued[ch];
  if (!q.Exists() || q.Width() != shown.Width() || q.Height() != shown.Height() || q.Format() != shown.Format()) {
    if (!q.Create(shown.Width(), shown.Height(), shown.Format())) return;
  }
  ColorSpace().ConvertPlanes(m_rgbFrom.data(), cb, cr, q.Width(), q.Height(), q.Bits(), q.Pitch(), 32, FALSE, TRUE);
  m_bQueued[ch] = true;
  m_queuedPicture[ch].Reset();
}

// Runs at the start of Render, so m_surface does not change while cells are drawn. Bytes whose
// size or format no longer matches the channel's surface are dropped with their flag.
void CD3DSystem2::TakeQueued() {
  for (int ch = 0; ch < kChannels; ++ch) {
    if (!m_bQueued[ch]) continue;
    m_bQueued[ch] = false;
    // A surface made again since the hand-over (a new size) is the newer:
    // it dropped a frame waiting.
    if (m_queuedPicture[ch]) {
      m_shownPicture[ch] = std::move(m_queuedPicture[ch]);
      m_queuedPicture[ch].Reset();
      continue;
    }
    const CVideoSurface& q = m_queued[ch];
    const CVideoSurface& s = m_surface[ch];
    if (s.Exists() && q.Width() == s.Width() && q.Height() == s.Height() && q.Format() == s.Format()) {
      // The surface shown until now becomes the buffer the next QueueFrame overwrites.
      std::swap(m_surface[ch], m_queued[ch]);
      m_shownPicture[ch].Reset();
    }
  }
}

// Shrinks to fit, keeping the aspect ratio, and never enlarges. 1000 x 500 into 400 x 300: ratio 2
// exceeds 1.33, so width rules and gives 400 x 200. 500 x 1000 in the same box gives 150 x 300.
void CD3DSystem2::FitSize(int mw, int mh, int& w, int& h) {
  if (mw >= w && mh >= h) return;
  if (w <= 0 || h <= 0 || mh <= 0) return;
  const float r = static_cast<float>(w) / h;
  if (static_cast<float>(mw) / mh < r) {
    w = mw;
    h = static_cast<int>(mw / r);
  } else {
    w = static_cast<int>(r * mh);
    h = mh;
  }
}

// Single-cell layouts show the selected channel; the grids count row by row, so row 1, column 2 of
// the 3 x 3 layout is channel 5.
int CD3DSystem2::CellChannel(int row, int column) const {
  const LayoutInfo& l = s_layouts[m_nLayout];
  return l.channels == 1 ? m_nSelChannel : row * l.columns + column;
}

RECT CD3DSystem2::CellDestination(int row, int column, int ch) {
  const float cw = m_fCellWidth[m_nLayout], chh = m_fCellHeight[m_nLayout];
  auto t = [](float v) { return static_cast<LONG>(v + 0.5f); };
  int sw = 0, sh = 0;
  if (m_nLayout == 0) {
    CMutexLock lock(m_zoomLock);
    sw = m_sizeSearchView.cx;
    sh = m_sizeSearchView.cy;
  } else if (m_nLayout == 1 && ValidChannel(ch)) {
    {
      CMutexLock lock(m_zoomLock);
      sw = m_nWidth[ch];
      sh = m_nHeight[ch];
    }
    FitSize(static_cast<int>(cw + 0.5f), static_cast<int>(chh + 0.5f), sw, sh);
  }
  if (m_nLayout <= 1) return RECT{t((cw - sw) / 2), t((chh - sh) / 2), t((cw + sw) / 2), t((chh + sh) / 2)};
  // Neighbours round the same product for their common edge, so no gap or overlap appears: a width
  // of 1000 in three columns gives edges 0, 333, 667 and 1000.
  return RECT{t(column * cw), t(row * chh), t((column + 1) * cw), t((row + 1) * chh)};
}

void CD3DSystem2::Render(BOOL waitVerticalBlank) {
  if (!m_bInitialised || !m_pDisplay) return;
  TakeQueued();
  // Into a buffer the window does not hold: it shows the last frame from
  // the memory it was drawn in, uncopied.
  m_pDisplay->BeginFrame();
  CSoftDevice* device = m_pDisplay->Device();
  QImage* bb = device->BackBuffer();
  SImageView back;
  back.bits = bb->bits();
  back.pitch = bb->bytesPerLine();
  back.width = bb->width();
  back.height = bb->height();
  const LayoutInfo& l = s_layouts[m_nLayout];
  // Cells that fill the whole back buffer are each drawn or blackened
  // below; only a picture centred in its cell needs the whole clear.
  const RECT last = CellDestination(l.rows - 1, l.columns - 1, -1);
  const bool tiled = m_nLayout > 1 && last.right >= back.width && last.bottom >= back.height;
  if (!tiled) device->Clear();
  // Does nothing when the whole buffer was cleared above. Otherwise any cell left undrawn must
  // come through here, or it would keep what the buffer held before.
  auto blacken = [&](const RECT& r) {
    if (!tiled) return;
    const int x0 = std::max<int>(0, r.left), x1 = std::min<int>(back.width, r.right);
    const int y0 = std::max<int>(0, r.top), y1 = std::min<int>(back.height, r.bottom);
    for (int y = y0; y < y1; ++y) {
      uint32_t* px = reinterpret_cast<uint32_t*>(back.bits + static_cast<size_t>(y) * back.pitch);
      std::fill(px + x0, px + x1, 0xFF000000u);
    }
  };
  for (int row = 0; row < l.rows; ++row) {
    for (int col = 0; col < l.columns; ++col) {
      const int ch = CellChannel(row, col);
      const RECT dst = CellDestination(row, col, ch);
      if (!ValidChannel(ch)) {
        blacken(dst);
        continue;
      }
      RECT src;
      {
        // Held just long enough to take size, zoom and pan as one consistent set; the blit runs
        // without it. At level 22 a 704 x 576 picture panned to (100, 50) gives the source (100,
        // 50) to (188, 122).
        CMutexLock lock(m_zoomLock);
        const int w = m_nWidth[ch], h = m_nHeight[ch];
        if (m_nLayout == 0 || m_bNoZoom[ch]) {
          src = RECT{0, 0, w, h};
        } else {
          const float f = s_zoomFactors[m_nZoomLevel[ch]];
          const POINT p = m_ptPan[ch];
          src = RECT{p.x, p.y, p.x + static_cast<LONG>(w / f), p.y + static_cast<LONG>(h / f)};
        }
      }
      if (!m_surface[ch].Exists()) {
        blacken(dst);
        continue;
      }
      const HRESULT hr = device->TakeFault();
      // The frame is abandoned unpresented, because the display and the surfaces are gone after
      // ReleaseAll.
      if (hr == DDERR_SURFACELOST) {
        ReleaseAll();
        return;
      }
      if (hr == DDERR_UNSUPPORTED) {
        const uint64_t now = QvClock().MonotonicMs();
        // After a reset at 50000 ms, a fault at 58000 blackens its cell, and one at 60001 resets
        // again.
        if (now - g_lastUnsupportedReset.load() > 10000) {
          g_lastUnsupportedReset = now;
          ReleaseAll();
          return;
        }
        blacken(dst);
        continue;
      }
      const SImageView from = m_shownPicture[ch] ? DecodedView(m_shownPicture[ch]) : m_surface[ch].View();
      if (!m_stretch[row * l.columns + col].Blit(from, src, back, dst)) blacken(dst);
    }
  }
  const HRESULT hr = device->BeginScene();
  if (hr == S_OK) {
    if (m_pfnDrawOverlay) {
      // The first-frame flag stays set until an overlay routine has really been called with it,
      // even if earlier scenes failed to begin.
      m_pfnDrawOverlay(device, m_bFirstFrame ? TRUE : FALSE, m_pDrawContext);
      m_bFirstFrame = false;
    }
    device->EndScene();
  } else if (hr == DDERR_SURFACELOST) {
    ReleaseAll();
    return;
  }
  m_pDisplay->Present(waitVerticalBlank);
}

void CD3DSystem2::SetLayout(int layout) {
  // m_nLayout indexes s_layouts and the cell arrays unchecked elsewhere, so its range is kept
  // here.
  if (layout < 0 || layout >= kLayouts) return;
  CMutexLock lock(m_zoomLock);  // Pan reads it
  m_nLayout = layout;
}

int CD3DSystem2::Layout() {
  CMutexLock lock(m_zoomLock);
  return m_nLayout;
}

void CD3DSystem2::SetSelectedChannel(int ch) {
  if (ValidChannel(ch)) m_nSelChannel = ch;
}

// Level and pan are kept while zoom is off, and apply again once it is back on.
void CD3DSystem2::SetNoZoom(int ch, BOOL on) {
  if (!ValidChannel(ch)) return;
  CMutexLock lock(m_zoomLock);
  m_bNoZoom[ch] = on;
}

void CD3DSystem2::SetSearchViewSize(int width, int height) {
  CMutexLock lock(m_zoomLock);
  m_sizeSearchView = SIZE{width, height};
}

// Keeps the visible part inside the picture: 704 wide at factor 8 shows 88, so x stays within 0 to
// 616. At level 0 the limit is 0, which forces the pan back to the corner.
void CD3DSystem2::ClampLocked(int ch) {
  const int w = m_nWidth[ch], h = m_nHeight[ch];
  const float f = s_zoomFactors[m_nZoomLevel[ch]];
  const LONG maxX = w - static_cast<LONG>(w / f), maxY = h - static_cast<LONG>(h / f);
  POINT& p = m_ptPan[ch];
  p.x = std::max<LONG>(0, std::min<LONG>(p.x, maxX));
  p.y = std::max<LONG>(0, std::min<LONG>(p.y, maxY));
}

// The caller checks newLevel. From level 0 to 1, a width of 704 shows 640, so the pan moves by 64
// / 2 = 32. Going back moves it by -31 after truncation, and the clamp removes the remaining 1.
void CD3DSystem2::ZoomStepLocked(int ch, int newLevel) {
  const int w = m_nWidth[ch], h = m_nHeight[ch];
  const float oldF = s_zoomFactors[m_nZoomLevel[ch]], newF = s_zoomFactors[newLevel];
  m_nZoomLevel[ch] = newLevel;
  // Keeps the visible centre where it was.
  m_ptPan[ch].x += static_cast<LONG>(w / oldF - w / newF + 0.5f) / 2;
  m_ptPan[ch].y += static_cast<LONG>(h / oldF - h / newF + 0.5f) / 2;
  ClampLocked(ch);
}

void CD3DSystem2::ZoomIn(int ch) {
  if (!ValidChannel(ch)) return;
  CMutexLock lock(m_zoomLock);
  if (m_nZoomLevel[ch] < kMaxZoomLevel) ZoomStepLocked(ch, m_nZoomLevel[ch] + 1);
}

void CD3DSystem2::ZoomOut(int ch) {
  if (!ValidChannel(ch)) return;
  CMutexLock lock(m_zoomLock);
  if (m_nZoomLevel[ch] > 0) ZoomStepLocked(ch, m_nZoomLevel[ch] - 1);
}

void CD3DSystem2::ResetZoom(int ch) {
  if (!ValidChannel(ch)) return;
  CMutexLock lock(m_zoomLock);
  m_nZoomLevel[ch] = 0;
  m_ptPan[ch] = POINT{0, 0};
  ClampLocked(ch);
}

void CD3DSystem2::ClearZoom(int ch) {
  if (!ValidChannel(ch)) return;
  CMutexLock lock(m_zoomLock);
  m_nZoomLevel[ch] = 0;
  m_ptPan[ch] = POINT{0, 0};
}

void CD3DSystem2::BeginPan(int ch) {
  if (!ValidChannel(ch)) return;
  CMutexLock lock(m_zoomLock);
  m_ptAnchor[ch] = m_ptPan[ch];
}

// dx and dy count from BeginPan, not from the previous call, so rounding does not add up during a
// drag.
void CD3DSystem2::Pan(int ch, int dx, int dy) {
  if (!ValidChannel(ch)) return;
  CMutexLock lock(m_zoomLock);
  const int w = m_nWidth[ch], h = m_nHeight[ch];
  if (w <= 0 || h <= 0) return;
  const float f = s_zoomFactors[m_nZoomLevel[ch]];
  const float cw = m_fCellWidth[m_nLayout], chh = m_fCellHeight[m_nLayout];
  if (cw <= 0 || chh <= 0) return;
  // Turns window pixels into picture pixels: at factor 8, a 704-wide picture in a 352-wide cell is
  // magnified 4 times, so dx = 40 moves the pan by 10. The checks above keep the divisors from
  // being zero.
  m_ptPan[ch].x = m_ptAnchor[ch].x + static_cast<LONG>(dx / (f * cw / w) + 0.5f);
  m_ptPan[ch].y = m_ptAnchor[ch].y + static_cast<LONG>(dy / (f * chh / h) + 0.5f);
  ClampLocked(ch);
}

bool CD3DSystem2::IsZoomed(int ch) {
  if (!ValidChannel(ch)) return false;
  CMutexLock lock(m_zoomLock);
  return !m_bNoZoom[ch] && m_nZoomLevel[ch] != 0;
}

void CD3DSystem2::GetZoomState(int ch, float state[3]) {
  // Set before any check, so the caller gets the unzoomed state on every early return. At level
  // 22, a pan of 176 in a width of 704 gives 0.25 and a scale of 0.125.
  state[0] = 0;
  state[1] = 0;
  state[2] = 1;
  if (!ValidChannel(ch)) return;
  CMutexLock lock(m_zoomLock);
  const int w = m_nWidth[ch], h = m_nHeight[ch];
  if (m_bNoZoom[ch] || w <= 0 || h <= 0) return;
  const float f = s_zoomFactors[m_nZoomLevel[ch]];
  state[0] = static_cast<float>(m_ptPan[ch].x) / w;
  state[1] = static_cast<float>(m_ptPan[ch].y) / h;
  state[2] = 1.0f / f;
}

int CD3DSystem2::ZoomLevel(int ch) {
  if (!ValidChannel(ch)) return 0;
  CMutexLock lock(m_zoomLock);
  return m_nZoomLevel[ch];
}

POINT CD3DSystem2::PanOf(int ch) {
  if (!ValidChannel(ch)) return POINT{0, 0};
  CMutexLock lock(m_zoomLock);
  return m_ptPan[ch];
}

}  // namespace replon
