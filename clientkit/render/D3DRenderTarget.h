// CD3DRenderTarget: the windowed rendering target of one window: a back
// buffer of the window's client size (rounded up to even sides) and the
// device drawing into it. Presenting hands the back buffer to the window.
// The back buffer's rows end in at least kBackBufferRowSlack unshown bytes,
// so a blit may scale straight into a pane at the window's right edge.
#pragma once

#include <QImage>
#include <QPoint>
#include <memory>
#include <vector>

#include "clientkit/render/D3DDevice.h"

namespace clientkit {

constexpr HRESULT D3DERR_CREATE_BACK_BUFFER = static_cast<HRESULT>(0x8200000Bu);

constexpr int kBackBufferRowSlack = 64;

class CD3DRenderTarget {
 public:
  // An XRGB32 image of size with padded rows, or null when it cannot be had;
  // in memory the X server reads when X11Put is open.
  static QImage MakeBackBuffer(QSize size);

  // E_INVALIDARG without a window or device; D3DERR_DISPLAY_TOO_FEW_COLOURS
  // for a display of fewer than 9 bits per pixel; D3DERR_CREATE_BACK_BUFFER
  // for an empty or huge window.
  HRESULT Initialize(IRenderWindow* window, const D3DDeviceEntry* device, QPoint monitorOrigin);
  void Destroy();

  CSoftDevice* Device() { return m_device.get(); }
  QImage* BackBuffer() { return m_device ? &m_back : nullptr; }
  int Width() const { return m_back.width(); }
  int Height() const { return m_back.height(); }
  QPoint MonitorOrigin() const { return m_origin; }

  // D3DERR_NO_PRIMARY when not initialised. There is no vertical blank to
  // wait for: the window shows the frame on its next paint.
  HRESULT Present(BOOL waitVerticalBlank);
  // Before a frame is drawn: when the window still holds the back buffer
  // presented last (IRenderWindow::Holds), the frame goes into a buffer it
  // let go of, or a new one (a window holds two at most, so there are three
  // at most), so handing a frame over costs no copy. The back buffer's
  // address stays; its pixels are whatever that buffer held.
  void BeginFrame();

 private:
  IRenderWindow* m_window = nullptr;
  QPoint m_origin;
  QImage m_back;
  std::vector<QImage> m_spares;  // presented before, the newest first; a window may hold them
  std::unique_ptr<CSoftDevice> m_device;
};

}  // namespace clientkit
