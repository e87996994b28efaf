#include "IPCamNAS/CamKit/CamDriver.h"

#include "base/wxutil_linux.h"

bool CCamDriver::IsActive() const {
  const IPCamStatus status = GetChStatus();
  return status == qvCamConnecting || status == qvCamConnected;
}

DWORD CCamDriver::PTZCaps() const { return m_dwPTZCaps.load(); }

DWORD CCamDriver::GetPTZCapabilty() { return IsActive() ? PTZCaps() : 0; }

BOOL CCamDriver::OnDisconnect() {
  if (!IsActive()) return TRUE;
  StopStreams();
  SetChStatus(qvCamDisconnect);
  CQvAutoLock data(&m_csData);
  m_isFirstI = FALSE;
  return TRUE;
}
