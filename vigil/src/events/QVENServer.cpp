// STAND-IN: the event-notification server (QVEN) replaces this file.
#include "events/QVENServer.h"

#include "servers/StandinService.h"

CQVENServer::CQVENServer()
    : m_bNeedRestart(FALSE), m_bEnable(FALSE), m_bStart(FALSE), m_maxConn(0) {
  SetPort(QVEN_DEFAULT_PORT);
}

CQVENServer::~CQVENServer() { SayBye(); }

void CQVENServer::LoadSetting(char* iniFile) {
  SetPort(StandinIniInt(iniFile, "CMSServer", "Port", QVEN_DEFAULT_PORT));
  m_bEnable = StandinIniInt(iniFile, "CMSServer", "Enable", 0) != 0;
  m_maxConn = StandinIniInt(iniFile, "CMSServer", "MaxConn", 0);
}

BOOL CQVENServer::StartService() {
  if (!m_bEnable || !Start()) return FALSE;
  m_bStart = TRUE;
  return TRUE;
}

void CQVENServer::StopService() {
  SayBye();
  m_bStart = FALSE;
}

CTCPResponder* CQVENServer::CreateResponder() { return new CStandinResponder; }

void CQVENServer::SendEventToCMS(const EventDesc& desc) {
  std::lock_guard<std::mutex> g(m_sentLock);
  m_sent.push_back(desc);
}

std::vector<EventDesc> CQVENServer::SentEvents() {
  std::lock_guard<std::mutex> g(m_sentLock);
  return m_sent;
}
