// The display device layer under both renderers. There are no display
// drivers to enumerate here: the device list holds one software device
// that renders on every monitor into a QImage back buffer. Enumeration and
// selection keep their rules and error codes, which tests reach through a
// device list of their own (SetReportedDevicesForTest).
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clientkit/render/RenderTypes.h"

namespace clientkit {

constexpr HRESULT D3DERR_NO_DEVICE_REPORTED = static_cast<HRESULT>(0x81000002u);
constexpr HRESULT D3DERR_NO_DEVICE_KEPT = static_cast<HRESULT>(0x81000003u);
constexpr HRESULT D3DERR_NO_DEVICE_FOR_MONITOR = static_cast<HRESULT>(0x81000004u);
constexpr HRESULT D3DERR_CREATE_DIRECTDRAW = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT D3DERR_DISPLAY_TOO_FEW_COLOURS = static_cast<HRESULT>(0x8200000Eu);
constexpr HRESULT D3DERR_NO_PRIMARY = static_cast<HRESULT>(0x8200000Fu);

typedef uintptr_t HMONITOR;  // 1-based index of the screen; 0: none

enum class D3DDeviceKind { TnLHal, Hal, Software, Reference };

struct D3DDisplayMode {
  int width = 0;
  int height = 0;
  int bits = 0;
};

// What a driver reports about one of its 3-D devices, and what the
// selection makes of it.
struct D3DDeviceEntry {
  std::string description;  // at most 39 characters kept
  D3DDeviceKind kind = D3DDeviceKind::Software;
  bool primaryDriver = true;  // the display driver of the desktop
  HMONITOR monitor = 0;       // the monitor its driver drives
  bool canRenderWindowed = true;
  bool windowed = false;  // set on the device the selection picks
  int displayBits = 32;   // the driver's current display mode
  std::vector<D3DDisplayMode> modes;
  // Texture rules and the widest surface a blit may read.
  int maxTextureWidth = 8192;
  int maxTextureHeight = 8192;
  bool pow2Textures = false;
  bool squareTextures = false;
  bool wideSurfaces = true;

  bool Hardware() const { return kind == D3DDeviceKind::TnLHal || kind == D3DDeviceKind::Hal; }
  // The widest picture a blit may read from video memory: the texture
  // width with wide surfaces, else the primary screen's width.
  int MaxSurfaceWidth() const;
};

struct MonitorInfo {
  HMONITOR handle = 0;
  QRect rect;  // screen coordinates
};

class CD3DDeviceList {
 public:
  // The desktop's monitors in screen order (the application's screens).
  static std::vector<MonitorInfo> Monitors();

  // Fills the table with the kept devices: those of the primary display
  // driver or rasterising in hardware, with a usable mode. 0, or
  // D3DERR_NO_DEVICE_REPORTED / D3DERR_NO_DEVICE_KEPT.
  HRESULT Enumerate();
  // The device for a monitor: among windowed-capable devices, the last of
  // each class counts and the first class present wins (hardware T&L of
  // that monitor's driver, hardware of it, hardware T&L of another driver,
  // hardware of another, software, reference). Null with
  // D3DERR_NO_DEVICE_FOR_MONITOR in error when none.
  const D3DDeviceEntry* Select(HMONITOR monitor, HRESULT* error);
  void Clear() { m_devices.clear(); }
  int Count() const { return static_cast<int>(m_devices.size()); }

  // Replaces what the drivers report (null: the built-in software device).
  // For tests; not owned.
  static void SetReportedDevicesForTest(const std::vector<D3DDeviceEntry>* devices);

 private:
  std::vector<D3DDeviceEntry> m_devices;
};

// The 3-D device of a render target: draws into the back buffer. Drawing
// happens between BeginScene and EndScene through Painter(). Tests make
// one over an image of their own and can make it report a lost surface or
// an unsupported blit.
class CSoftDevice {
 public:
  CSoftDevice(QImage* backBuffer, const D3DDeviceEntry& entry);
  ~CSoftDevice();

  QImage* BackBuffer() { return m_back; }
  const D3DDeviceEntry& Entry() const { return m_entry; }
  int Width() const { return m_back->width(); }
  int Height() const { return m_back->height(); }

  HRESULT Clear(QRgb colour = 0xFF000000);
  HRESULT BeginScene();
  HRESULT EndScene();
  bool InScene() const { return m_painter != nullptr; }
  // The scene's painter (null outside a scene): aliased, pixel coordinates.
  QPainter* Painter() { return m_painter.get(); }

  // The result the next `count` blits and scene starts report instead of
  // working (DDERR_SURFACELOST, DDERR_UNSUPPORTED); count < 0: every one.
  void InjectFault(HRESULT result, int count = 1);
  // The injected result for one operation, or S_OK.
  HRESULT TakeFault();

 private:
  QImage* m_back;
  D3DDeviceEntry m_entry;
  std::unique_ptr<QPainter> m_painter;
  HRESULT m_fault = S_OK;
  int m_faultCount = 0;
};

// The window a render target presents to. The widget adapter
// (CRenderWidget) shows the frame; tests count frames or ignore them.
class IRenderWindow {
 public:
  virtual ~IRenderWindow() = default;
  virtual QSize ClientSize() const = 0;
  // Drawing coordinates run left to right whatever the window's language.
  virtual void ClearRightToLeft() {}
  // The window may keep frame by sharing it (a QImage assignment): the
  // target never draws into a buffer the window still holds.
  virtual void Present(const QImage& frame) = 0;
  // Whether the window still holds frame, a buffer presented to it (render
  // thread, before the target draws into it again). A window that lets go
  // of its shares on another thread answers under the lock it reads them
  // under, so its last read comes before the target's next write: a share
  // count read alone orders nothing. The default reads the count, for
  // windows that copy in Present or keep shares on the render thread.
  virtual bool Holds(const QImage& frame) const { return !frame.isDetached(); }
  // True once after what the window draws over the pictures changed, so a
  // renderer that draws only on change draws the next turn. Render thread.
  virtual bool TakeRedrawRequest() { return false; }
};

}  // namespace clientkit
