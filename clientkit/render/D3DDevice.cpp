/*
 * Builds a table of usable display devices, picks one for a monitor, and draws through a software
 * device on a QImage that its caller owns. Enumerate fills the table that Select searches, so
 * Select finds nothing before it, and the pointer Select returns points into that table until the
 * next Enumerate or Clear. CSoftDevice creates a QPainter in BeginScene and drops it in EndScene;
 * whether that painter exists is the only record of an open scene.
 */
#include "clientkit/render/D3DDevice.h"

#include <QGuiApplication>
#include <QScreen>
#include <atomic>

namespace clientkit {

namespace {

std::atomic<const std::vector<D3DDeviceEntry>*> g_reported{nullptr};

std::vector<D3DDeviceEntry> BuiltInDevices() {
  D3DDeviceEntry e;
  e.description = "Software renderer";
  e.kind = D3DDeviceKind::Software;
  e.modes.push_back({1920, 1080, 32});
  return {e};
}

}  // namespace

std::vector<MonitorInfo> CD3DDeviceList::Monitors() {
  std::vector<MonitorInfo> out;
  if (!QGuiApplication::instance()) return out;
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) out.push_back({static_cast<HMONITOR>(i + 1), screens[i]->geometry()});
  return out;
}

void CD3DDeviceList::SetReportedDevicesForTest(const std::vector<D3DDeviceEntry>* devices) { g_reported = devices; }

HRESULT CD3DDeviceList::Enumerate() {
  m_devices.clear();
  const std::vector<D3DDeviceEntry>* fake = g_reported.load();
  const std::vector<D3DDeviceEntry> reported = fake ? *fake : BuiltInDevices();
  if (reported.empty()) return D3DERR_NO_DEVICE_REPORTED;
  for (D3DDeviceEntry e : reported) {
    // A device of a secondary driver stays only if it is hardware; a software one there is dropped
    // even when it has modes.
    if (!(e.primaryDriver || e.Hardware()) || e.modes.empty()) continue;
    if (e.description.size() > 39) e.description.resize(39);
    e.windowed = false;
    m_devices.push_back(e);
    if (m_devices.size() == 20) break;
  }
  return m_devices.empty() ? D3DERR_NO_DEVICE_KEPT : S_OK;
}

const D3DDeviceEntry* CD3DDeviceList::Select(HMONITOR monitor, HRESULT* error) {
  D3DDeviceEntry* classes[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  for (D3DDeviceEntry& e : m_devices) {
    if (!e.canRenderWindowed) continue;
    const bool own = e.monitor == monitor;
    int cls;
    switch (e.kind) {
      case D3DDeviceKind::TnLHal: cls = own ? 0 : 2; break;
      case D3DDeviceKind::Hal: cls = own ? 1 : 3; break;
      case D3DDeviceKind::Software: cls = 4; break;
      default: cls = 5; break;
    }
    // A later device of the same class overwrites an earlier one. For monitor 2, a Hal device on
    // monitor 2 lands in class 1 and beats a TnLHal device on monitor 1, which lands in class 2.
    classes[cls] = &e;
  }
  for (D3DDeviceEntry* e : classes) {
    if (e) {
      e->windowed = true;
      if (error) *error = S_OK;
      return e;
    }
  }
  if (error) *error = D3DERR_NO_DEVICE_FOR_MONITOR;
  return nullptr;
}

int D3DDeviceEntry::MaxSurfaceWidth() const {
  if (wideSurfaces) return maxTextureWidth;
  QScreen* primary = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
  return primary ? primary->geometry().width() : 2048;
}

CSoftDevice::CSoftDevice(QImage* backBuffer, const D3DDeviceEntry& entry) : m_back(backBuffer), m_entry(entry) {}

CSoftDevice::~CSoftDevice() { m_painter.reset(); }

HRESULT CSoftDevice::Clear(QRgb colour) {
  if (m_painter) {
    m_painter->save();
    // Source mode writes the colour as given instead of blending it by its alpha. Save and restore
    // keep that mode out of the scene's later drawing.
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    m_painter->fillRect(m_back->rect(), QColor::fromRgba(colour));
    m_painter->restore();
  } else {
    m_back->fill(colour);
  }
  return S_OK;
}

HRESULT CSoftDevice::BeginScene() {
  if (const HRESULT hr = TakeFault()) return hr;
  if (m_painter) return E_FAIL;
  m_painter.reset(new QPainter(m_back));
  m_painter->setRenderHint(QPainter::Antialiasing, false);
  return S_OK;
}

HRESULT CSoftDevice::EndScene() {
  if (!m_painter) return E_FAIL;
  m_painter.reset();
  return S_OK;
}

void CSoftDevice::InjectFault(HRESULT result, int count) {
  m_fault = result;
  m_faultCount = count;
}

HRESULT CSoftDevice::TakeFault() {
  if (m_faultCount == 0) return S_OK;
  // With a count of 2, two calls return the fault and the third S_OK. A negative count is not
  // reduced, so it lasts until the next InjectFault.
  if (m_faultCount > 0) --m_faultCount;
  return m_fault;
}

}  // namespace clientkit
