// CD3DSystem: puts decoded pictures of many channels into the panes of one
// window. Each channel has a picture surface (and, for 4:3 panes, an
// aspect surface); Render stretches them into the back buffer, lets the
// owner draw over them in a scene and presents the frame.
//
// Surfaces are YV12 until one cannot be made; from then on, for the
// object's life, they are 32-bit RGB and uploads are converted on the way.
//
// Not thread-safe: the owner serialises all calls.
#pragma once

#include <memory>
#include <vector>

#include "clientkit/net/DecodedPicture.h"
#include "clientkit/render/ColorSpace.h"
#include "clientkit/render/D3DDevice.h"
#include "clientkit/render/D3DRenderTarget.h"
#include "clientkit/render/VideoSurface.h"

namespace clientkit {

class CD3DSystem {
 public:
  typedef void (*DrawCallback)(int monitor, CSoftDevice* device, BOOL firstFrame, void* context);
  typedef void (*ResetCallback)(int monitor, void* context);

  CD3DSystem() : CD3DSystem(64) {}
  explicit CD3DSystem(int channels);
  virtual ~CD3DSystem();

  // FALSE with LastError() set when the monitor index is not below the
  // monitor count or no device or target can be made for it.
  BOOL Initialize(IRenderWindow* window, int monitor);
  // The window moved to another monitor: a new target without enumerating
  // again; the channel surfaces are dropped and the reset callback called.
  BOOL Reinitialize(IRenderWindow* window, int monitor);
  void DestroyAll();

  BOOL CreatePictureSurface(int channel, int width, int height);
  void ReleasePictureSurface(int channel);
  // The smallest 4:3 surface that holds width x height.
  BOOL CreateAspectSurface(int channel, int width, int height);
  void ReleaseAspectSurface(int channel);
  void ClearSurface(int channel);

  // picture: one YUV 4:2:0 picture, luma then Cb then Cr, rows without
  // gaps, exactly width x height x 1.5 bytes of the channel's surface;
  // another byte count changes nothing.
  void UploadPicture(int channel, const BYTE* picture, int byteCount);
  // The channel shows picture from now on, read where it lies (a copy of it
  // is kept until the next picture, upload or release): no upload. Where
  // surfaces are RGB it is uploaded (converted) instead.
  void ShowPicture(int channel, const CDecodedPicture& picture);
  // The picture a channel draws, kept or uploaded; null when none.
  const SImageView* PictureView(int channel) const;

  // One frame: pane i shows channel[i] (negative: none), from srcRects[i]
  // of its picture (or of its aspect surface, after the whole picture was
  // stretched into aspectRects[i] of it, when aspectFlags[i] is set), in
  // paneRects[i] of the back buffer.
  void Render(int paneCount, const int* channels, const RECT* paneRects, const RECT* srcRects, const RECT* aspectRects,
              const BOOL* aspectFlags, BOOL waitVerticalBlank);
  HRESULT ShowFrame(BOOL waitVerticalBlank);
  // For an owner that draws only on change: true when the target shows
  // nothing yet (new, or made again) or its window asked for a frame (the
  // request is taken).
  bool FrameWanted();

  HRESULT LastError() const { return m_lastError; }
  bool IsInitialized() const { return m_bInitialized; }
  bool YuvMode() const { return m_bYuvMode; }
  int ChannelCount() const { return static_cast<int>(m_channels.size()); }
  const CVideoSurface* PictureSurface(int channel) const;
  const CVideoSurface* AspectSurface(int channel) const;
  CSoftDevice* Device() { return m_target ? m_target->Device() : nullptr; }
  QImage* BackBuffer() { return m_target ? m_target->BackBuffer() : nullptr; }

  // Tests: surface creation in YV12 (and in RGB) fails.
  void FailSurfaceCreationForTest(bool yv12, bool rgb) {
    m_failYv12 = yv12;
    m_failRgb = rgb;
  }

  int m_nMaxSurfaceWidth = 2048;
  DrawCallback m_pfnDraw = nullptr;
  void* m_pDrawContext = nullptr;
  ResetCallback m_pfnReset = nullptr;
  void* m_pResetContext = nullptr;

 private:
  struct Channel {
    CVideoSurface picture;
    CDecodedPicture shown;  // read in place of picture while held
    SImageView shownView;
    CVideoSurface aspect;
    int width = 0, height = 0;
    int aspectWidth = 0, aspectHeight = 0;
    CStretcher toAspect;
  };

  bool MakeSurface(CVideoSurface& surface, int width, int height);
  bool BuildTarget(IRenderWindow* window, int monitor);
  void DropSurfaces();
  bool ValidChannel(int channel) const { return channel >= 0 && channel < ChannelCount(); }
  void Reset();

  std::vector<Channel> m_channels;
  std::vector<CStretcher> m_paneStretchers;
  bool m_bYuvMode = true;
  bool m_bInitialized = false;
  bool m_bFirstFrame = false;
  IRenderWindow* m_window = nullptr;
  int m_monitor = 0;
  std::vector<MonitorInfo> m_monitors;
  CD3DDeviceList m_devices;
  const D3DDeviceEntry* m_device = nullptr;
  std::unique_ptr<CD3DRenderTarget> m_target;
  CColorSpace m_colorSpace;
  std::vector<BYTE> m_rgbFrom;  // a shown picture's rows, where surfaces are RGB
  HRESULT m_lastError = S_OK;
  bool m_failYv12 = false;
  bool m_failRgb = false;
};

}  // namespace clientkit
