#include "clientkit/codec/IMVPostProcess.h"

#include <cstring>
#include <new>

namespace clientkit {

namespace {

float FromBits(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

CIMVPostProcess::CIMVPostProcess() { RestoreDefaults(); }

CIMVPostProcess::~CIMVPostProcess() { Release(); }

std::unique_ptr<IMV_CameraInterface> CIMVPostProcess::NewCamera() { return std::make_unique<IMV_CameraInterface>(); }

void CIMVPostProcess::RestoreDefaults() {
  m_settings.mode = 0;
  m_settings.viewType = 0;
  m_settings.cameraPosition = 0;
  for (int i = 0; i < 4; ++i) {
    m_settings.pan[i] = 0.0f;
    m_settings.tilt[i] = FromBits(0x4215E434);
    m_settings.zoom[i] = FromBits(0x42B4001B);
  }
}

void CIMVPostProcess::Release() {
  RestoreDefaults();
  ReleaseObjects();
}

void CIMVPostProcess::ReleaseObjects() {
  m_setUp = FALSE;
  m_width = 0;
  m_height = 0;
  m_camera.reset();
  m_block.reset();
  m_blockSize = 0;
  m_in.reset();
  m_out.reset();
}

void CIMVPostProcess::Reset() {
  CCritSecLock lock(m_cs);
  Release();
}

BOOL CIMVPostProcess::Setup(BYTE* picture, int width, int height) {
  CCritSecLock lock(m_cs);
  if (m_setUp) return TRUE;
  m_camera.reset();
  m_block.reset();
  m_in.reset();
  m_out.reset();
  if (picture == nullptr || width <= 0 || height <= 0 || width > 8192 || height > 8192) return FALSE;
  const int size = width * height * 2;
  m_block.reset(new (std::nothrow) BYTE[size]);
  if (!m_block) return FALSE;
  m_blockSize = size;
  const DWORD w = static_cast<DWORD>(width), h = static_cast<DWORD>(height);
  m_in.reset(new IMV_Buffer{w, h, 0, 0, w, h, picture});
  m_out.reset(new IMV_Buffer{w, h, 0, 0, w, h, m_block.get()});
  m_camera = NewCamera();
  m_width = width;
  m_height = height;
  if (!m_camera || m_camera->SetVideoParams(m_in.get(), m_out.get(), kImvFormatYV12, m_settings.viewType,
                                            m_settings.cameraPosition) != 0) {
    // The mode stays: the next picture tries again.
    ReleaseObjects();
    return FALSE;
  }
  m_camera->SetLens("A0IFV");
  m_camera->SetZoomLimits(40.0f, 180.0f);
  for (int v = 1; v <= 4; ++v)
    m_camera->SetPosition(&m_settings.pan[v - 1], &m_settings.tilt[v - 1], &m_settings.zoom[v - 1], 0, v);
  m_setUp = TRUE;
  return TRUE;
}

void CIMVPostProcess::Process(BYTE* picture) {
  CCritSecLock lock(m_cs);
  if (!m_camera || picture == nullptr) return;
  m_in->data = picture;
  m_camera->Update();
  memcpy(picture, m_block.get(), static_cast<size_t>(m_width) * m_height * 3 / 2);
}

BOOL CIMVPostProcess::IsSizeChanged(int width, int height) {
  CCritSecLock lock(m_cs);
  return width != m_width || height != m_height;
}

int CIMVPostProcess::GetMode() {
  CCritSecLock lock(m_cs);
  return m_settings.mode;
}

void CIMVPostProcess::SetMode(int mode) {
  CCritSecLock lock(m_cs);
  m_settings.mode = mode;
}

BOOL CIMVPostProcess::GetViewType(int* type) {
  CCritSecLock lock(m_cs);
  return m_camera && m_camera->GetViewType(type) == 0;
}

void CIMVPostProcess::SetViewType(int type) {
  CCritSecLock lock(m_cs);
  if (!m_camera) return;
  m_settings.viewType = type;
  m_camera->SetViewType(type);
}

BOOL CIMVPostProcess::GetCameraPosition(int* position) {
  CCritSecLock lock(m_cs);
  return m_camera && m_camera->GetCameraPosition(position) == 0;
}

void CIMVPostProcess::SetCameraPosition(int position) {
  CCritSecLock lock(m_cs);
  if (!m_camera) return;
  m_settings.cameraPosition = position;
  m_camera->SetCameraPosition(position);
}

void CIMVPostProcess::SetPosition(float pan, float tilt, float zoom, int reserved, int view) {
  CCritSecLock lock(m_cs);
  if (!m_camera || view < 1 || view > 4) return;
  m_camera->SetPosition(&pan, &tilt, &zoom, reserved, view);
  m_camera->GetPosition(&m_settings.pan[view - 1], &m_settings.tilt[view - 1], &m_settings.zoom[view - 1], view);
}

void CIMVPostProcess::SetParams(const IMVSettings& settings) {
  CCritSecLock lock(m_cs);
  m_settings = settings;
}

void CIMVPostProcess::GetParams(IMVSettings* settings) {
  CCritSecLock lock(m_cs);
  if (settings != nullptr) *settings = m_settings;
}

BOOL CIMVPostProcess::IsSetUp() {
  CCritSecLock lock(m_cs);
  return m_setUp;
}

int CIMVPostProcess::OutputBlockSize() {
  CCritSecLock lock(m_cs);
  return m_blockSize;
}

}  // namespace clientkit
