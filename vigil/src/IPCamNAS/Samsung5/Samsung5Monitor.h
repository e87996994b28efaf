// CSamsung5Monitor: what the two Samsung5 monitors share: the camera's
// address and account, the sockets their worker holds open on the camera's
// monitor pages, and a Stop that shuts those sockets down first, so a wait
// for the camera's next report ends at once. Connections are opened with
// the kit's connect bound and reopened no sooner than 20,000 ms after the
// previous attempt, as the cameras drop a client that comes back faster.
//
// Threads: the settings before the start, Stop on the owner's thread; the
// rest on the worker. m_cs guards the sockets' handle changes and
// m_bStopping.
#pragma once

#include "IPCamNAS/CamKit/CamReceiver.h"
#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"

class CSamsung5Monitor : public CCamReceiver {
 public:
  static constexpr DWORD kRetryMs = 500;
  static constexpr DWORD kReconnectSpacingMs = 20000;
  static constexpr DWORD kDataWaitMs = 10000;

  ~CSamsung5Monitor() override;
  // Shuts the sockets down, stops the worker, closes the sockets. TRUE.
  BOOL StopMonitor();

 protected:
  // Texts that do not end within their field or hold CR or LF are refused.
  bool TakeCamera(const char* host, long port, const char* user, const char* password);
  bool StartMonitor();
  // Closes and connects sock; false when it did not connect or a stop is under way.
  bool Reconnect(CSocketHelper& sock, DWORD connectMs);
  void CloseSocket(CSocketHelper& sock);
  // The 20 s spacing of reconnects: true when one may be made now (and notes it).
  bool ReconnectAllowed();
  void ResetSpacing() { m_bAttempted = false; }

  char m_HostIP[128] = "";
  long m_Port = 80;
  char m_sUsername[128] = "";
  char m_sPassword[128] = "";
  CSocketHelper m_socketA;
  CSocketHelper m_socketB;

 private:
  CQvCritSec m_cs;
  bool m_bStopping = false;
  bool m_bAttempted = false;
  DWORD m_lastAttempt = 0;
};
