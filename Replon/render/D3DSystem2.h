// CD3DSystem2: the pictures of up to 16 playback channels in one window.
// Each channel's picture is kept in a surface of its own; a display turn
// stretches the visible channels into the cells of the current layout
// (with each channel's digital zoom and pan), lets the overlay routine
// draw in a scene and presents the frame.
//
// The engine hands pictures over with QueueFrame (one waiting picture a
// channel, a newer one replacing it unshown), and the next display turn
// takes what waits before it draws. A picture held in the decoder's frame
// is queued as a reference: the turn converts it from the frame's planes
// straight into the back buffer, and the channel keeps it while shown.
// Bytes are copied once, into a surface the queue owns. So the engine's
// tick never writes into a picture being shown, and a picture is shown on
// the turn that follows its hand-over.
//
// Pictures come from the decoder in YV12 order: luma, Cr, Cb. Surfaces are
// YV12 until one cannot be made, then 32-bit RGB for the object's life;
// both show the same colours.
//
// Threads (the members below are grouped by them):
// - the playback thread: creation, channel surfaces, the queue, uploads,
//   display turns, layout, selected channel and release; what only it
//   touches has no lock;
// - any caller's thread: zoom, pan, no-zoom and the search-view size, and
//   the reads of the layout and the channel sizes. These live under
//   m_zoomLock (written on the playback thread under it too), so a display
//   turn never sees half of an update.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "base/Mutex.h"
#include "clientkit/net/DecodedPicture.h"
#include "clientkit/render/D3DDevice.h"
#include "clientkit/render/D3DRenderTarget.h"
#include "clientkit/render/VideoSurface.h"

namespace replon {

using clientkit::POINT;
using clientkit::RECT;
using clientkit::SIZE;

class CD3DSystem2 {
 public:
  static constexpr int kChannels = 16;
  static constexpr int kLayouts = 6;
  static constexpr int kMaxZoomLevel = 22;
  static const float s_zoomFactors[kMaxZoomLevel + 1];
  struct LayoutInfo {
    int columns, rows, channels;
  };
  static const LayoutInfo s_layouts[kLayouts];

  typedef void (*DrawOverlayFn)(clientkit::CSoftDevice* device, BOOL firstFrame, void* context);
  typedef void (*DeviceLostFn)(void* context);

  CD3DSystem2();
  virtual ~CD3DSystem2();
  CD3DSystem2(const CD3DSystem2&) = delete;
  CD3DSystem2& operator=(const CD3DSystem2&) = delete;

  bool Create(clientkit::IRenderWindow* window, int monitor);
  bool Reattach(clientkit::IRenderWindow* window, int monitor);

  bool CreateChannelSurface(int channel, int width, int height);
  void ClearChannelSurface(int channel);
  int DestroyChannelSurface(int channel);
  // picture: Y, then Cr, then Cb of the channel's size; with paddedRows the
  // planes carry the rows up to a multiple of 16, which are skipped. A
  // picture shorter than its size says is dropped.
  void UploadFrame(int channel, const BYTE* picture, int length, BOOL paddedRows);
  // The same picture for the next display turn; the caller's bytes may go
  // once it returns.
  void QueueFrame(int channel, const BYTE* picture, int length, BOOL paddedRows);
  // The decoder's frame, of the channel's size, held until a later one
  // shows; a picture of another size is dropped.
  void QueueFrame(int channel, const clientkit::CDecodedPicture& picture);
  bool IsQueued(int channel) const { return ValidChannel(channel) && m_bQueued[channel]; }
  // Takes the queued pictures, then draws.
  void Render(BOOL waitVerticalBlank);

  void SetLayout(int layout);
  int Layout();
  void SetSelectedChannel(int channel);
  void SetNoZoom(int channel, BOOL on);
  void SetSearchViewSize(int width, int height);

  void ZoomIn(int channel);
  void ZoomOut(int channel);
  void ResetZoom(int channel);
  void ClearZoom(int channel);
  void BeginPan(int channel);
  void Pan(int channel, int dx, int dy);
  bool IsZoomed(int channel);
  // (x / w, y / h, 1 / f); (0, 0, 1) without zoom or size.
  void GetZoomState(int channel, float state[3]);
  int ZoomLevel(int channel);
  POINT PanOf(int channel);

  void SetLostCallbackContext() { m_pLostContext = m_pDrawContext; }
  void ReleaseAll();

  // Where a cell of the current layout shows its channel, and which one.
  RECT CellDestination(int row, int column, int channel);
  int CellChannel(int row, int column) const;
  static void FitSize(int maxWidth, int maxHeight, int& width, int& height);

  bool IsInitialised() const { return m_bInitialised; }
  bool IsPlanar() const { return m_bPlanar; }
  const clientkit::CVideoSurface* ChannelSurface(int channel) const;
  // The decoder's frame the channel shows (and draws from), if it shows one.
  const clientkit::CDecodedPicture& ShownPicture(int channel) const;
  clientkit::CSoftDevice* Device() { return m_pDisplay ? m_pDisplay->Device() : nullptr; }
  QImage* BackBuffer() { return m_pDisplay ? m_pDisplay->BackBuffer() : nullptr; }
  void FailSurfaceCreationForTest(bool yv12, bool rgb) {
    m_failYv12 = yv12;
    m_failRgb = rgb;
  }

  // Playback thread: set by the engine before Create or Reattach.
  DrawOverlayFn m_pfnDrawOverlay = nullptr;
  void* m_pDrawContext = nullptr;
  DeviceLostFn m_pfnDeviceLost = nullptr;
  void* m_pLostContext = nullptr;
  int m_nMaxSurfaceWidth = 2048;

 private:
  bool ValidChannel(int ch) const { return ch >= 0 && ch < kChannels; }
  bool BuildDisplay(clientkit::IRenderWindow* window, int monitor);
  void ComputeCells(clientkit::IRenderWindow* window);
  // The channel's surface made first when it has none; false when the
  // picture cannot be shown (no devices, no surface).
  bool ReadyToUpload(int ch);
  static bool CopyPicture(clientkit::CVideoSurface& s, const BYTE* picture, int length, BOOL paddedRows);
  void TakeQueued();
  void DropPictures(int ch);
  void ReleaseSurfaces();
  void DeviceLost();
  void ClampLocked(int ch) REQUIRES(m_zoomLock);
  void ZoomStepLocked(int ch, int newLevel) REQUIRES(m_zoomLock);

  // ---- Playback thread only.
  std::unique_ptr<clientkit::CD3DRenderTarget> m_pDisplay;
  clientkit::CD3DDeviceList m_devices;
  const clientkit::D3DDeviceEntry* m_pDeviceEntry = nullptr;
  clientkit::CVideoSurface m_surface[kChannels];  // on screen from the last turn
  clientkit::CStretcher m_stretch[kChannels];
  bool m_bInitialised = false;
  bool m_bPlanar = true;
  clientkit::IRenderWindow* m_hWnd = nullptr;
  int m_nSelChannel = 0;
  int m_nMonitor = 0;
  bool m_bFirstFrame = true;
  std::vector<clientkit::MonitorInfo> m_monitors;
  bool m_failYv12 = false;
  bool m_failRgb = false;
  // The queue: the picture waiting for the next turn, in a surface of the
  // channel's size and format that changes places with m_surface when
  // taken, so neither is allocated or copied again at the turn.
  clientkit::CVideoSurface m_queued[kChannels];
  bool m_bQueued[kChannels] = {};
  // A frame waiting (with m_bQueued) in place of m_queued's bytes, and the
  // one drawn in place of m_surface's; the surface keeps size and format.
  clientkit::CDecodedPicture m_queuedPicture[kChannels];
  clientkit::CDecodedPicture m_shownPicture[kChannels];
  std::vector<BYTE> m_rgbFrom;  // a frame's planes for the 32-bit surfaces

  // ---- Shared with the caller's thread, under m_zoomLock.
  CMutex m_zoomLock;
  // Written on the playback thread alone, under m_zoomLock, and read there
  // without it; other threads read them under it.
  int m_nLayout = 3;
  float m_fCellWidth[kLayouts] = {};
  float m_fCellHeight[kLayouts] = {};
  int m_nWidth[kChannels] GUARDED_BY(m_zoomLock) = {};
  int m_nHeight[kChannels] GUARDED_BY(m_zoomLock) = {};
  int m_nZoomLevel[kChannels] GUARDED_BY(m_zoomLock) = {};
  POINT m_ptPan[kChannels] GUARDED_BY(m_zoomLock) = {};
  POINT m_ptAnchor[kChannels] GUARDED_BY(m_zoomLock) = {};
  BOOL m_bNoZoom[kChannels] GUARDED_BY(m_zoomLock) = {};
  SIZE m_sizeSearchView GUARDED_BY(m_zoomLock) = {0, 0};
};

}  // namespace replon
