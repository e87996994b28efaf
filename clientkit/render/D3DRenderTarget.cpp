#include "clientkit/render/D3DRenderTarget.h"

#include <utility>

namespace clientkit {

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
  m_back = QImage(w, h, QImage::Format_RGB32);
  if (m_back.isNull()) return D3DERR_CREATE_BACK_BUFFER;
  m_back.fill(0xFF000000);
  m_device.reset(new CSoftDevice(&m_back, *device));
  return S_OK;
}

void CD3DRenderTarget::Destroy() {
  m_device.reset();
  m_back = QImage();
  m_spare = QImage();
}

void CD3DRenderTarget::BeginFrame() {
  if (m_back.isNull() || m_back.isDetached()) return;
  if (!m_spare.isNull() && m_spare.isDetached() && m_spare.size() == m_back.size())
    m_back.swap(m_spare);
  else
    m_spare = std::exchange(m_back, QImage(m_back.size(), m_back.format()));
}

HRESULT CD3DRenderTarget::Present(BOOL) {
  if (!m_device || !m_window) return D3DERR_NO_PRIMARY;
  m_window->Present(m_back);
  return S_OK;
}

}  // namespace clientkit
