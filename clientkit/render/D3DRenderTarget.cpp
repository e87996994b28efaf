#include "clientkit/render/D3DRenderTarget.h"

#include <new>
#include <utility>

#include "clientkit/platform/X11Put.h"

namespace clientkit {

namespace {

void FreeBackBuffer(void* bits) { ::operator delete(bits, std::align_val_t(64)); }
void FreeSharedBackBuffer(void* bits) { X11Put::Free(bits); }

}  // namespace

QImage CD3DRenderTarget::MakeBackBuffer(QSize size) {
  const qsizetype pitch = ((static_cast<qsizetype>(size.width()) * 4 + kBackBufferRowSlack) + 63) & ~qsizetype(63);
  const size_t bytes = static_cast<size_t>(pitch) * size.height();
  // Where the window puts frames to the X server itself, in memory the
  // server reads: the frame drawn here is the one sent, uncopied.
  if (void* shared = X11Put::Allocate(bytes)) {
    QImage image(static_cast<uchar*>(shared), size.width(), size.height(), pitch, QImage::Format_RGB32,
                 FreeSharedBackBuffer, shared);
    if (image.isNull()) X11Put::Free(shared);
    return image;
  }
  void* bits = ::operator new(bytes, std::align_val_t(64), std::nothrow);
  if (!bits) return QImage();
  QImage image(static_cast<uchar*>(bits), size.width(), size.height(), pitch, QImage::Format_RGB32, FreeBackBuffer,
               bits);
  if (image.isNull()) FreeBackBuffer(bits);
  return image;
}

HRESULT CD3DRenderTarget::Initialize(IRenderWindow* window, const D3DDeviceEntry* device, QPoint monitorOrigin) {
  if (!window || !device) return E_INVALIDARG;
  Destroy();
  m_window = window;
  m_origin = monitorOrigin;
  if (device->displayBits < 9) return D3DERR_DISPLAY_TOO_FEW_COLOURS;
  const QSize client = window->ClientSize();
  const int w = (client.width() + 1) & ~1;
  const int h = (client.height() + 1) & ~1;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return D3DERR_CREATE_BACK_BUFFER;
  m_back = MakeBackBuffer(QSize(w, h));
  if (m_back.isNull()) return D3DERR_CREATE_BACK_BUFFER;
  m_back.fill(0xFF000000);
  m_device.reset(new CSoftDevice(&m_back, *device));
  return S_OK;
}

void CD3DRenderTarget::Destroy() {
  m_device.reset();
  m_back = QImage();
  m_spares.clear();
}

void CD3DRenderTarget::BeginFrame() {
  if (m_back.isNull() || !m_window || !m_window->Holds(m_back)) return;
  for (QImage& spare : m_spares) {
    if (spare.size() == m_back.size() && !m_window->Holds(spare)) {
      m_back.swap(spare);
      return;
    }
  }
  // A buffer the window holds is never let go of here: the window's last
  // share then frees it after the window's last read, on its own thread.
  m_spares.insert(m_spares.begin(), std::exchange(m_back, MakeBackBuffer(m_back.size())));
  // Only a window that keeps more than two frames (its shares on this
  // thread) has all three.
  if (m_spares.size() > 2) m_spares.pop_back();
}

HRESULT CD3DRenderTarget::Present(BOOL) {
  if (!m_device || !m_window) return D3DERR_NO_PRIMARY;
  m_window->Present(m_back);
  return S_OK;
}

}  // namespace clientkit
