// STAND-IN for the playback server (QVPP) until it is built: it loads its
// port from "liveserver.ini" and really listens there; every connection is
// closed at once and there are no sessions to expire.
//
// Threads: as CTCPService. m_bNeedRestart is set by the command loop and
// cleared by the monitor's housekeeping turn.
#pragma once

#include <atomic>

#include "base/TCPService.h"

constexpr int QVPP_DEFAULT_PORT = 5160;

class CQVPPServer : public CTCPService {
 public:
  CQVPPServer();
  ~CQVPPServer() override;

  // [PlaybackServer] Port (default 5160), MaxUser and LogAccess (default 1).
  void LoadSetting(char* iniFile);
  void RemoveExceptionSessions();
  void RemoveTimeoutUserSessions();
  void RemoveAllUserSession();

  std::atomic<BOOL> m_bNeedRestart;

 protected:
  CTCPResponder* CreateResponder() override;

 private:
  int m_maxUser;
  int m_logAccess;
};
