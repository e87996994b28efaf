// STAND-IN for the event-notification server (QVEN) until it is built: it
// loads "cmsserver.ini" and, when enabled, really listens on its port; every
// connection is closed at once.
//
// Threads: as CTCPService. m_bNeedRestart is set by the command loop and
// cleared by the monitor's housekeeping turn.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "base/TCPService.h"
#include "events/EventRule.h"

constexpr int QVEN_DEFAULT_PORT = 5170;

class CQVENServer : public CTCPService {
 public:
  CQVENServer();
  ~CQVENServer() override;

  // [CMSServer] Port (default 5170), Enable and MaxConn.
  void LoadSetting(char* iniFile);
  // FALSE when not enabled or listening fails.
  BOOL StartService();
  // Ends the sessions and stops listening.
  void StopService();

  // Forwards an event to the logged-in central clients; the stand-in
  // records it (SentEvents gives the copies, oldest first).
  void SendEventToCMS(const EventDesc& desc);
  std::vector<EventDesc> SentEvents();

  std::atomic<BOOL> m_bNeedRestart;
  std::atomic<BOOL> m_bEnable;

 protected:
  CTCPResponder* CreateResponder() override;

 private:
  BOOL m_bStart;
  int m_maxConn;
  std::mutex m_sentLock;
  std::vector<EventDesc> m_sent;  // guarded by m_sentLock
};
