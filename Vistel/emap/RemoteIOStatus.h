// CRemoteIOStatus: the e-map window's poller of one recorder's I/O pin
// states. Each round asks the instance's server manager to query the pins
// and, when that worked, calls the callback on this thread; a failed query
// skips the round.
//
// Threads: Start, Stop and the setters on the window thread, with the
// poller stopped; the callback runs on the poller.
#pragma once

#include "clientkit/net/QvThread.h"

namespace vistel {

class CRemoteIOStatus : public clientkit::CQvThread {
 public:
  typedef void (*Callback)(void* user);

  CRemoteIOStatus() = default;
  ~CRemoteIOStatus() override { Stop(); }

  bool Start();
  void Stop();
  void SetCallback(Callback fn, void* user) {
    m_fnCallback = fn;
    m_pUser = user;
  }

  int m_nServer = -1;
  int m_nInstance = 0;
  int m_nPeriodMs = 500;  // between rounds

 protected:
  DWORD ThreadProc() override;

 private:
  Callback m_fnCallback = nullptr;
  void* m_pUser = nullptr;
  bool m_bRunning = false;
};

}  // namespace vistel
