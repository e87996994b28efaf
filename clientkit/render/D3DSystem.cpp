/*
 * Carries a channel's picture from UploadPicture or ShowPicture to the window: Render blits it
 * into each pane, through the aspect surface where flagged, runs the draw callback in a scene and
 * ends in ShowFrame. Initialize fills the monitor and device lists that Reinitialize reuses, and
 * both finish in BuildTarget, which sets the state Render needs. A channel shows either a kept
 * picture or its own surface, and PictureView picks between them. When the device reports lost
 * surfaces, Render tears down, initialises again and skips the frame; the channels then stay empty
 * until new pictures come.
 */
#include "clientkit/render/D3DSystem.h"

#include <string.h>

#include <QRegion>
#include <algorithm>

#include "clientkit/platform/UiServices.h"

namespace clientkit {

namespace {

// QRect's right and bottom are the last pixels inside, hence the <= and the + 1. Clipping lets a
// pane reach past the buffer; an area wholly outside leaves an empty rectangle and the loop does
// not run.
void FillBlack(QImage* image, const QRect& area) {
  const QRect r = area.intersected(image->rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image->scanLine(y));
    std::fill(row + r.left(), row + r.right() + 1, 0xFF000000u);
  }
}

}  // namespace

CD3DSystem::CD3DSystem(int channels) : m_channels(channels > 0 ? channels : 0) {}

CD3DSystem::~CD3DSystem() {
  m_pfnReset = nullptr;  // the owner is going away with us
  DestroyAll();
}

// The caller must have checked monitor against m_monitors. m_window and m_monitor change only once
// the target is up; a target that fails is thrown away and its error kept in m_lastError.
bool CD3DSystem::BuildTarget(IRenderWindow* window, int monitor) {
  HRESULT hr = S_OK;
  m_device = m_devices.Select(m_monitors[monitor].handle, &hr);
  if (!m_device) {
    m_lastError = hr;
    return false;
  }
  m_target.reset(new CD3DRenderTarget);
  hr = m_target->Initialize(window, m_device, m_monitors[monitor].rect.topLeft());
  if (hr != S_OK) {
    m_lastError = hr;
    m_target.reset();
    return false;
  }
  m_nMaxSurfaceWidth = m_device->MaxSurfaceWidth();
  m_window = window;
  m_monitor = monitor;
  m_bInitialized = true;
  m_bFirstFrame = true;
  m_lastError = S_OK;
  return true;
}

BOOL CD3DSystem::Initialize(IRenderWindow* window, int monitor) {
  if (!window) {
    m_lastError = E_INVALIDARG;
    return FALSE;
  }
  window->ClearRightToLeft();
  m_devices.Clear();
  m_monitors = CD3DDeviceList::Monitors();
  if (monitor < 0 || monitor >= static_cast<int>(m_monitors.size())) {
    m_lastError = E_INVALIDARG;
    return FALSE;
  }
  const HRESULT hr = m_devices.Enumerate();
  if (hr != S_OK) {
    m_lastError = hr;
    return FALSE;
  }
  return BuildTarget(window, monitor) ? TRUE : FALSE;
}

BOOL CD3DSystem::Reinitialize(IRenderWindow* window, int monitor) {
  if (!window || monitor < 0 || monitor >= static_cast<int>(m_monitors.size()) || m_devices.Count() == 0) {
    m_lastError = E_INVALIDARG;
    return FALSE;
  }
  // Tried before anything is dropped: when the new monitor has no device, the old target and the
  // channel surfaces stay in use.
  HRESULT hr = S_OK;
  if (!m_devices.Select(m_monitors[monitor].handle, &hr)) {
    m_lastError = hr;
    return FALSE;
  }
  DropSurfaces();
  Reset();
  m_bInitialized = false;
  m_target.reset();
  return BuildTarget(window, monitor) ? TRUE : FALSE;
}

void CD3DSystem::DropSurfaces() {
  for (Channel& c : m_channels) {
    c.shown.Reset();
    c.picture.Release();
    c.aspect.Release();
  }
}

// Both callers run this before they free m_target, so the owner's callback can still let go of
// what it made on the device. m_monitor is still the monitor being left, as BuildTarget changes it
// later.
void CD3DSystem::Reset() {
  if (m_pfnReset) m_pfnReset(m_monitor, m_pResetContext);
}

void CD3DSystem::DestroyAll() {
  m_bInitialized = false;
  DropSurfaces();
  Reset();
  m_target.reset();
  m_paneStretchers.clear();
}

// A failed YV12 attempt falls through to RGB in the same call, so the caller sees one result. The
// switch leaves the surfaces of other channels as they are, so YV12 and RGB ones can exist side by
// side.
bool CD3DSystem::MakeSurface(CVideoSurface& surface, int width, int height) {
  if (m_bYuvMode) {
    if (!m_failYv12 && surface.Create(width, height, SurfaceFormat::YV12)) return true;
    m_bYuvMode = false;  // for good: the device has no YV12 surfaces
  }
  if (!m_failRgb && surface.Create(width, height, SurfaceFormat::XRGB32)) return true;
  Ui().MessageBox(0, "Failed to create back buffer surface.", "Error", MB_OK | MB_ICONERROR);
  return false;
}

BOOL CD3DSystem::CreatePictureSurface(int channel, int width, int height) {
  if (!ValidChannel(channel)) return FALSE;
  Channel& c = m_channels[channel];
  c.shown.Reset();
  c.picture.Release();
  if (width < 1 || height < 1) return FALSE;
  if (!MakeSurface(c.picture, width, height)) return FALSE;
  // The size is stored only on success and outlives the surface, which lets UploadPicture make a
  // released surface again.
  c.width = width;
  c.height = height;
  return TRUE;
}

void CD3DSystem::ReleasePictureSurface(int channel) {
  if (!ValidChannel(channel)) return;
  m_channels[channel].shown.Reset();
  m_channels[channel].picture.Release();
}

BOOL CD3DSystem::CreateAspectSurface(int channel, int width, int height) {
  if (!ValidChannel(channel)) return FALSE;
  Channel& c = m_channels[channel];
  c.aspect.Release();
  if (width < 1 || height < 1) return FALSE;
  // One side is kept and the other grows: 704x576 gives 2304 >= 2112, so the width becomes 768;
  // 1920x1080 gives 4320 < 5760, so the height becomes 1440.
  if (height * 4 >= width * 3) width = height * 4 / 3;
  else height = width * 3 / 4;
  if (!MakeSurface(c.aspect, width, height)) return FALSE;
  c.aspectWidth = width;
  c.aspectHeight = height;
  return TRUE;
}

void CD3DSystem::ReleaseAspectSurface(int channel) {
  if (ValidChannel(channel)) m_channels[channel].aspect.Release();
}

void CD3DSystem::ClearSurface(int channel) {
  if (!ValidChannel(channel)) return;
  m_channels[channel].shown.Reset();
  m_channels[channel].picture.Clear();
}

const CVideoSurface* CD3DSystem::PictureSurface(int channel) const {
  return ValidChannel(channel) && m_channels[channel].picture.Exists() ? &m_channels[channel].picture : nullptr;
}

const CVideoSurface* CD3DSystem::AspectSurface(int channel) const {
  return ValidChannel(channel) && m_channels[channel].aspect.Exists() ? &m_channels[channel].aspect : nullptr;
}

void CD3DSystem::UploadPicture(int channel, const BYTE* picture, int byteCount) {
  if (!ValidChannel(channel) || !picture) return;
  Channel& c = m_channels[channel];
  // Made again at the last size after a release. A channel that never had a size still holds 0 x
  // 0, which CreatePictureSurface refuses.
  if (!c.picture.Exists() && !CreatePictureSurface(channel, c.width, c.height)) return;
  c.shown.Reset();
  CVideoSurface& s = c.picture;
  // The check below compares doubled counts to stay in whole numbers: 704x576 needs 608256 bytes,
  // as 608256 * 2 = 405504 * 3. It uses 64 bits so that large sizes do not overflow.
  const int w = s.Width(), h = s.Height(), pitch = s.Pitch();
  // Checked in both modes: the conversion reads as many bytes as the copy.
  if (static_cast<int64_t>(byteCount) * 2 != static_cast<int64_t>(w) * h * 3) return;
  const size_t lumaBytes = static_cast<size_t>(w) * h;
  const size_t chromaBytes = static_cast<size_t>(w / 2) * (h / 2);
  // Asks the surface, not m_bYuvMode: one made before the switch to RGB is still YV12.
  if (s.Format() == SurfaceFormat::XRGB32) {
    // Bytes blue, green, red: the surface's 0xFF0000 red mask.
    m_colorSpace.ConvertToRGB24Swapped(picture, w, h, s.Bits(), pitch, 32, FALSE);
    return;
  }
  BYTE* dst = s.Bits();
  // Row by row, because the surface's pitch may be wider than the picture's gapless rows.
  for (int y = 0; y < h; ++y) memcpy(dst + static_cast<size_t>(y) * pitch, picture + static_cast<size_t>(y) * w, w);
  const SImageView& v = s.View();
  const BYTE* cb = picture + lumaBytes;
  const BYTE* cr = cb + chromaBytes + ((h & 1) ? w / 4 : 0);
  const int cw = w / 2, cp = pitch / 2;
  for (int y = 0; y < h / 2; ++y) {
    memcpy(v.CbPlane() + static_cast<size_t>(y) * cp, cb + static_cast<size_t>(y) * cw, cw);
    memcpy(v.CrPlane() + static_cast<size_t>(y) * cp, cr + static_cast<size_t>(y) * cw, cw);
  }
}

void CD3DSystem::ShowPicture(int channel, const CDecodedPicture& picture) {
  if (!ValidChannel(channel) || !picture) return;
  Channel& c = m_channels[channel];
  const SImageView v = DecodedView(picture);
  // shownView describes the picture's own memory, so c.shown is held for as long as the view is in
  // use.
  if (m_bYuvMode) {
    // The surface is not written while a picture is shown: it goes.
    c.picture.Release();
    c.shown = picture;
    c.shownView = v;
    c.width = picture.width;
    c.height = picture.height;
    return;
  }
  // The conversion reads luma, Cb, Cr rows: the same colours as an upload.
  if ((!c.picture.Exists() || c.picture.Width() != picture.width || c.picture.Height() != picture.height) &&
      !CreatePictureSurface(channel, picture.width, picture.height))
    return;
  m_rgbFrom.resize(static_cast<size_t>(picture.width) * picture.height * 3 / 2);
  picture.CopyTo(m_rgbFrom.data());
  UploadPicture(channel, m_rgbFrom.data(), static_cast<int>(m_rgbFrom.size()));
}

// The result points into the channel, so it must be fetched again after a new picture, upload or
// release.
const SImageView* CD3DSystem::PictureView(int channel) const {
  if (!ValidChannel(channel)) return nullptr;
  const Channel& c = m_channels[channel];
  if (c.shown) return &c.shownView;
  return c.picture.Exists() ? &c.picture.View() : nullptr;
}

void CD3DSystem::Render(int paneCount, const int* channels, const RECT* paneRects, const RECT* srcRects,
                        const RECT* aspectRects, const BOOL* aspectFlags, BOOL waitVerticalBlank) {
  if (!m_bInitialized || !m_target) return;
  // Must come before any drawing: it may swap in another buffer holding old pixels, so the code
  // below has to clear or cover the whole of it.
  m_target->BeginFrame();
  CSoftDevice* device = m_target->Device();
  if (paneCount > 0 && static_cast<int>(m_paneStretchers.size()) < paneCount) m_paneStretchers.resize(paneCount);
  // Only what no picture will cover is cleared: a full-window pane would
  // otherwise cost a second pass over the whole frame. A pane whose picture
  // does not come is cleared after.
  QRegion uncovered(0, 0, device->Width(), device->Height());
  for (int i = 0; i < paneCount; ++i) {
    const int ch = channels[i];
    if (PictureView(ch) == nullptr) continue;
    const RECT& r = paneRects[i];
    // RECT's right and bottom lie just outside while QRect's corner lies inside: a pane
    // 0,0,320,240 ends at pixel 319,239.
    uncovered -= QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
  }
  for (const QRect& r : uncovered) FillBlack(device->BackBuffer(), r);
  SImageView back;
  back.format = SurfaceFormat::XRGB32;
  back.bits = device->BackBuffer()->bits();
  back.pitch = device->BackBuffer()->bytesPerLine();
  back.width = device->Width();
  back.height = device->Height();
  for (int i = 0; i < paneCount; ++i) {
    const int ch = channels[i];
    if (!ValidChannel(ch)) continue;
    Channel& c = m_channels[ch];
    const SImageView* picture = PictureView(ch);
    if (picture == nullptr) continue;
    const RECT& r = paneRects[i];
    const QRect pane(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    const SImageView* from = picture;
    if (aspectFlags && aspectFlags[i]) {
      // The pane was left out of the clearing above because its picture was expected, so each
      // failure from here on has to blacken it.
      if (c.width == 0 || c.height == 0 || (!c.aspect.Exists() && !CreateAspectSurface(ch, c.width, c.height))) {
        FillBlack(device->BackBuffer(), pane);
        continue;
      }
      c.toAspect.Blit(*picture, RECT{0, 0, picture->width, picture->height}, c.aspect.View(), aspectRects[i]);
      from = &c.aspect.View();
    }
    const HRESULT hr = device->TakeFault();
    // DestroyAll frees the target and with it device and back, so nothing may touch them
    // afterwards. m_window and m_monitor survive it and serve the new Initialize, which sets
    // m_bFirstFrame so that FrameWanted asks for a frame.
    if (hr == DDERR_SURFACELOST) {
      DestroyAll();
      Initialize(m_window, m_monitor);
      return;
    }
    if (hr != S_OK || !m_paneStretchers[i].Blit(*from, srcRects[i], back, paneRects[i]))
      FillBlack(device->BackBuffer(), pane);
  }
  const HRESULT hr = device->BeginScene();
  if (hr == S_OK) {
    if (m_pfnDraw) m_pfnDraw(m_monitor, device, m_bFirstFrame ? TRUE : FALSE, m_pDrawContext);
    // Cleared only after a scene opened, so the callback still gets TRUE later if this one failed.
    // Errors other than a lost surface present the frame without the owner's drawing.
    m_bFirstFrame = false;
    device->EndScene();
  } else if (hr == DDERR_SURFACELOST) {
    DestroyAll();
    Initialize(m_window, m_monitor);
    return;
  }
  ShowFrame(waitVerticalBlank);
}

bool CD3DSystem::FrameWanted() {
  if (!m_bInitialized || !m_target) return false;
  // Taken even when m_bFirstFrame already decides the answer, so one frame serves both reasons and
  // no stale request causes a second.
  const bool asked = m_window != nullptr && m_window->TakeRedrawRequest();
  return m_bFirstFrame || asked;
}

HRESULT CD3DSystem::ShowFrame(BOOL waitVerticalBlank) {
  if (!m_target) return D3DERR_NO_PRIMARY;
  return m_target->Present(waitVerticalBlank);
}

}  // namespace clientkit
