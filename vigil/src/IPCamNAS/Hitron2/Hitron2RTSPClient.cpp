#include "IPCamNAS/Hitron2/Hitron2RTSPClient.h"

CHitron2RTSPClient::CHitron2RTSPClient() = default;

CHitron2RTSPClient::~CHitron2RTSPClient() { Stop(); }

BOOL CHitron2RTSPClient::CKeepAlive::Begin(DWORD intervalMs) {
  m_interval = intervalMs;
  SetFirstPoll(0, intervalMs);
  return Start();
}

DWORD CHitron2RTSPClient::CKeepAlive::Poll() {
  CQvAutoLock lock(&m_owner.m_CritSec);
  m_owner.m_rtspImp.getMediaSessionParameter();
  return m_interval;
}

BOOL CHitron2RTSPClient::Start() {
  CQvAutoLock lock(&m_CritSec);
  if (!m_rtspImp.Start()) return FALSE;
  if (!m_bIsModelA) return TRUE;
  if (m_keepAlive.ThreadExists()) return FALSE;
  return m_keepAlive.Begin(m_dwTimeInterval);
}

BOOL CHitron2RTSPClient::Stop() {
  // Not under the lock: a keep-alive may be waiting for it.
  m_keepAlive.Stop();
  CQvAutoLock lock(&m_CritSec);
  return m_rtspImp.Stop();
}
