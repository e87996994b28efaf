// CQVENServer (g_pQvenServer): the event-notification service for central
// management clients, QVEN/1.0 on port 5170. Each request connection gets
// one reply, except a successful USERLOGIN, whose connection becomes an
// event session that receives every event (SendEventToCMS) and device
// state (UpdateDeviceStatusToCMS, from the owned reporter). The accept
// thread reaps ended sessions on each turn.
//
// Threads: the owner's (settings, start, stop), the accept thread, one
// responder thread per request, the event thread and the reporter. Locks:
// m_csSession guards the session list; sessions are unlisted under it and
// deleted, and the reporter told of logins and logouts, only after it is
// released. Queueing on a session (its own lock) happens under it.
#pragma once

#include "base/ThreadAnnotations.h"

#include <atomic>
#include <map>
#include <vector>

#include "base/TCPService.h"
#include "events/CentralEvents.h"
#include "events/EventRule.h"
#include "events/EventSession.h"
#include "events/QVENReporter.h"

constexpr int QVEN_DEFAULT_PORT = 5170;

// Handlers that the method table leaves out; only a route that the test
// harness adds reaches them.
enum QvenHiddenMethod {
  kQvenHiddenNone = 0,
  kQvenHiddenGetPosList,
};

class CQVENServer : public CTCPService {
 public:
  CQVENServer();
  ~CQVENServer() override;

  // [CMSServer] Port (0 or missing: 5170), Enable (only "1" enables),
  // MaxConn (missing: 0). FALSE, with port 5170, MaxConn 8 and enabled, when
  // the file cannot be read.
  BOOL LoadSetting(char* iniFilename);
  // Listens when enabled; FALSE when disabled or listening fails.
  BOOL StartService();
  // Stops listening, waits out the logins in progress, then ends every
  // session. TRUE.
  BOOL StopService();
  BOOL ServiceStarted() override { return m_bStart.load(); }

  // A new listed session (number unique among the live ones), unless
  // maxConn sessions already live (null). The reporter is told after.
  CEventSession* CreateSession(int maxConn);
  BOOL RemoveSession(DWORD dwSessionNo);
  void RemoveAllSession();
  int GetClientCount();
  SessionInfo GetSessionInfo(int iIndex);
  BOOL ResumeReporter();
  BOOL PauseReporter();

  void UpdateDeviceStatusToCMS(int iDeviceID, int iStatus);
  // Queues the event on every session with its central type and UTC time.
  void SendEventToCMS(const EventDesc& desc);
  void SendSystemEventToCMS(CENTRAL_EVENT_TYPE eType, int iChannel, int bEnable, CDateTime* pTime);

  int GetMaxConn() const { return m_nMaxConn.load(); }
  void SetMaxConn(int n) { m_nMaxConn = n; }
  // Tests: the waits of new sessions and of requests, and the reporter.
  void SetSessionTimings(const EventSessionTimings& t);
  EventSessionTimings GetSessionTimings();
  CQVENReporter& Reporter() { return m_QvenReporter; }
  // Routes a method word to a hidden handler (test harness only).
  void AddHiddenRoute(const QvString& word, QvenHiddenMethod method);
  QvenHiddenMethod HiddenRoute(const QvString& word);

  std::atomic<BOOL> m_bNeedRestart;
  std::atomic<BOOL> m_bEnable;

 protected:
  CTCPResponder* CreateResponder() override;
  CTCPResponder* OnAcceptClient(CTCPResponder* r) override;
  void ThreadProcDo() override;

 private:
  void Unlisted(std::vector<CEventSession*>& gone);  // deletes, then logouts

  std::atomic<int> m_nMaxConn;
  std::atomic<BOOL> m_bStart;
  CQvCritSec m_csSession;
  std::vector<CEventSession*> m_sessions GUARDED_BY(m_csSession);
  EventSessionTimings m_timings GUARDED_BY(m_csSession);
  std::map<QvString, QvenHiddenMethod> m_hiddenRoutes GUARDED_BY(m_csSession);
  CQVENReporter m_QvenReporter;
};

// One request connection of the service.
class CQVENResponder : public CTCPResponder {
 public:
  explicit CQVENResponder(CQVENServer* server) : m_pServer(server) {}
  ~CQVENResponder() override;

 protected:
  void Do() override;

 private:
  // 0 when the administrator's name and password came, else kReplyInvalidUser or kReplyPasswordIncorrect
  // (formats/ReplyCodes.h).
  int CheckUser();
  void ReturnOK();
  void ReturnError(int errorCode);
  void QVENUserLogin();
  void QVENGetCameraList();
  void QVENGetIODev();
  void QVENGetServerInfo();
  void QVENGetNetworkSericeStatus();
  void QVENGetTimeZoneInfo();
  void QVENForceOutput();
  void QVENUCheckAlive();
  void QVENGetServerAbility();
  void QVENGetPOSList();

  QvString m_RequestHeader;
  QvString m_Method;
  CQVENServer* m_pServer;
};
