#include "servers/QVPPServer.h"

#include "servers/StandinService.h"

CQVPPServer::CQVPPServer() : m_bNeedRestart(FALSE), m_maxUser(0), m_logAccess(1) { SetPort(QVPP_DEFAULT_PORT); }

CQVPPServer::~CQVPPServer() { SayBye(); }

void CQVPPServer::LoadSetting(char* iniFile) {
  SetPort(StandinIniInt(iniFile, "PlaybackServer", "Port", QVPP_DEFAULT_PORT));
  m_maxUser = StandinIniInt(iniFile, "PlaybackServer", "MaxUser", 0);
  m_logAccess = StandinIniInt(iniFile, "PlaybackServer", "LogAccess", 1);
}

void CQVPPServer::RemoveExceptionSessions() {}

void CQVPPServer::RemoveTimeoutUserSessions() {}

void CQVPPServer::RemoveAllUserSession() {}

CTCPResponder* CQVPPServer::CreateResponder() { return new CStandinResponder; }
