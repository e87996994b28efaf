#include "servers/RTSPServer.h"

#include "base/QvAssert.h"
#include "base/utils.h"
#include "servers/StandinService.h"

CRTSPServer::CRTSPServer() {}

CRTSPServer::~CRTSPServer() { SayBye(); }

CLivePacketPool* CRTSPServer::GetLiveSource(eLiveSourceType type) {
  if (type == kLiveSourceCIF) return &m_poolCIF;
  if (type == kLiveSourceQCIF) return &m_poolQCIF;
  return &m_poolMain;
}

DWORD CRTSPServer::GetLastAccessTime(eLiveSourceType type) {
  if (type == kLiveSourceCIF) return m_lastAccessCIF.load();
  if (type == kLiveSourceQCIF) return m_lastAccessQCIF.load();
  return 0;
}

void CRTSPServer::MarkRead(eLiveSourceType type) {
  if (type == kLiveSourceCIF) m_lastAccessCIF = GetMsCount();
  if (type == kLiveSourceQCIF) m_lastAccessQCIF = GetMsCount();
}

void CRTSPServer::KillAll() { ++m_killAllCount; }

CTCPResponder* CRTSPServer::CreateResponder() { return new CStandinResponder; }
