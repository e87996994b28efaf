#include "events/QVENServer.h"

#include <algorithm>
#include <cstdlib>

#include "base/QvRandom_linux.h"
#include "events/SettingsFile.h"

CQVENServer::CQVENServer()
    : m_bNeedRestart(FALSE), m_bEnable(TRUE), m_nMaxConn(16), m_bStart(FALSE), m_QvenReporter(this) {
  SetPort(QVEN_DEFAULT_PORT);
}

// The listener and its responders go first: a login lists its session
// before it starts the session's thread, so sessions removed while a
// responder runs could be deleted under it, or listed again after.
CQVENServer::~CQVENServer() {
  SayBye();
  RemoveAllSession();
}

BOOL CQVENServer::LoadSetting(char* iniFilename) {
  std::unique_ptr<CIniFile> ini = OpenSettingsFile(iniFilename);
  if (!ini) {
    SetPort(QVEN_DEFAULT_PORT);
    m_nMaxConn = 8;
    m_bEnable = TRUE;
    SetFilter(FALSE, FALSE, {});
    return FALSE;
  }
  const int port = ini->GetIntValue("Port", "CMSServer", QVEN_DEFAULT_PORT);
  SetPort(port == 0 ? QVEN_DEFAULT_PORT : port);
  m_bEnable = ini->GetIntValue("Enable", "CMSServer", 0) == 1 ? TRUE : FALSE;
  m_nMaxConn = ini->GetIntValue("MaxConn", "CMSServer", 0);
  return TRUE;
}

BOOL CQVENServer::StartService() {
  if (!m_bEnable.load() || !Start()) return FALSE;
  m_bStart = TRUE;
  return TRUE;
}

BOOL CQVENServer::StopService() {
  m_bStart = FALSE;
  SayBye();
  RemoveAllSession();
  return TRUE;
}

CEventSession* CQVENServer::CreateSession(int maxConn) {
  CEventSession* session = nullptr;
  {
    CQvAutoLock lock(&m_csSession);
    if (static_cast<int>(m_sessions.size()) >= maxConn) return nullptr;
    DWORD no = 0;
    for (bool used = true; used;) {
      no = QvRandomNonZero32();
      used = std::any_of(m_sessions.begin(), m_sessions.end(), [no](CEventSession* s) { return s->GetNo() == no; });
    }
    session = new CEventSession;
    session->SetNo(no);
    session->SetTimings(m_timings);
    m_sessions.push_back(session);
  }
  m_QvenReporter.QVENLogin();
  return session;
}

void CQVENServer::Unlisted(std::vector<CEventSession*>& gone) {
  for (CEventSession* s : gone) delete s;
  for (size_t i = 0; i < gone.size(); ++i) m_QvenReporter.QVENLogout();
  gone.clear();
}

BOOL CQVENServer::RemoveSession(DWORD dwSessionNo) {
  std::vector<CEventSession*> gone;
  {
    CQvAutoLock lock(&m_csSession);
    auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                           [dwSessionNo](CEventSession* s) { return s->GetNo() == dwSessionNo; });
    if (it == m_sessions.end()) return FALSE;
    gone.push_back(*it);
    m_sessions.erase(it);
  }
  Unlisted(gone);
  return TRUE;
}

void CQVENServer::RemoveAllSession() {
  std::vector<CEventSession*> gone;
  {
    CQvAutoLock lock(&m_csSession);
    gone.assign(m_sessions.rbegin(), m_sessions.rend());
    m_sessions.clear();
  }
  Unlisted(gone);
}

void CQVENServer::ThreadProcDo() {
  std::vector<CEventSession*> gone;
  {
    CQvAutoLock lock(&m_csSession);
    for (size_t i = m_sessions.size(); i-- > 0;) {
      if (m_sessions[i]->IsWorking()) continue;
      gone.push_back(m_sessions[i]);
      m_sessions.erase(m_sessions.begin() + static_cast<long>(i));
    }
  }
  Unlisted(gone);
}

int CQVENServer::GetClientCount() {
  CQvAutoLock lock(&m_csSession);
  return static_cast<int>(m_sessions.size());
}

SessionInfo CQVENServer::GetSessionInfo(int iIndex) {
  CQvAutoLock lock(&m_csSession);
  if (iIndex < 0 || iIndex >= static_cast<int>(m_sessions.size())) return SessionInfo();
  return m_sessions[static_cast<size_t>(iIndex)]->GetInfo();
}

BOOL CQVENServer::ResumeReporter() {
  m_QvenReporter.Resume();
  return TRUE;
}

BOOL CQVENServer::PauseReporter() {
  m_QvenReporter.Pause();
  return TRUE;
}

void CQVENServer::UpdateDeviceStatusToCMS(int iDeviceID, int iStatus) {
  CMDeviceStatus status;
  status.iDeviceID = iDeviceID;
  status.iStatus = iStatus;
  CQvAutoLock lock(&m_csSession);
  for (CEventSession* s : m_sessions) s->QueueDeviceStatus(status);
}

void CQVENServer::SendEventToCMS(const EventDesc& desc) {
  CMEventDesc event;
  event.eType = EventTypeToCentralEventType(desc.eType);
  event.iChannel = desc.iChannel;
  event.szEventDesc = desc.szEventDesc;
  event.dtEventTime = desc.dtEventTime;
  event.dtEventTime.ConvertToUniversalTime();
  event.bEnable = desc.bEnable;
  CQvAutoLock lock(&m_csSession);
  for (CEventSession* s : m_sessions) s->QueueEvent(event);
}

void CQVENServer::SendSystemEventToCMS(CENTRAL_EVENT_TYPE eType, int iChannel, int bEnable, CDateTime* pTime) {
  CMEventDesc event;
  event.eType = eType;
  event.iChannel = iChannel;
  event.dtEventTime = pTime ? *pTime : CDateTime::GetPresentTime();
  event.dtEventTime.ConvertToUniversalTime();
  event.bEnable = bEnable;
  CQvAutoLock lock(&m_csSession);
  for (CEventSession* s : m_sessions) s->QueueEvent(event);
}

void CQVENServer::SetSessionTimings(const EventSessionTimings& t) {
  SetRequestHeadDeadline(t.requestMs);
  CQvAutoLock lock(&m_csSession);
  m_timings = t;
}

EventSessionTimings CQVENServer::GetSessionTimings() {
  CQvAutoLock lock(&m_csSession);
  return m_timings;
}

void CQVENServer::AddHiddenRoute(const QvString& word, QvenHiddenMethod method) {
  CQvAutoLock lock(&m_csSession);
  m_hiddenRoutes[word] = method;
}

QvenHiddenMethod CQVENServer::HiddenRoute(const QvString& word) {
  CQvAutoLock lock(&m_csSession);
  auto it = m_hiddenRoutes.find(word);
  return it == m_hiddenRoutes.end() ? kQvenHiddenNone : it->second;
}

CTCPResponder* CQVENServer::CreateResponder() { return new CQVENResponder(this); }

CTCPResponder* CQVENServer::OnAcceptClient(CTCPResponder* r) { return r; }
