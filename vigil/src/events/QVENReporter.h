// CQVENReporter: while central clients are logged in, compares every pin
// level and camera connection state once a period with what it reported
// last and hands each change to the central server (DEVICESTATUS to every
// session). Each login clears the tables, so every client learns the pins
// that are on and the cameras that are connected or connecting.
//
// Threads: QVENLogin / QVENLogout from the server's threads, never under
// the server's session lock; the reporter's own thread. m_csThread (held by
// logins and logouts for their whole run, never by the thread) orders the
// count and the start and stop of the thread; m_CritSec guards the tables
// and the count. The thread compares under m_CritSec, releases it, checks
// the quit flag and only then pushes, so a stop never waits for a push.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"

class CQVENServer;

class CQVENReporter : public CQvThread {
 public:
  static const int kPins = 800;
  static const int kCameras = 9;

  // Changes go to owner, the server that owns the reporter.
  explicit CQVENReporter(CQVENServer* owner);
  ~CQVENReporter() override;

  void Start();
  DWORD Stop();
  void Pause() { m_evtPause.Set(); }
  void Resume() {
    if (m_evtPause.Check()) m_evtPause.Reset();
  }
  void QVENLogin();
  void QVENLogout();

  // Tests: the period between turns (1000 ms) and the login count.
  void SetPeriodMs(DWORD ms) { m_periodMs = ms; }
  int LoginCount();

 protected:
  DWORD ThreadProc() override;

 private:
  // One comparison; the changes (device id, status) in push order.
  std::vector<std::pair<int, int>> Compare();

  CQVENServer* const m_owner;
  CQvCritSec m_csThread;
  CQvCritSec m_CritSec;
  IPCamStatus m_CameraStatus[kCameras] GUARDED_BY(m_CritSec);
  int m_DIOStatus[kPins] GUARDED_BY(m_CritSec);
  int m_iQVENConnCount GUARDED_BY(m_CritSec) = 0;
  CQvEvent m_evtQuit{TRUE};
  CQvEvent m_evtPause{TRUE};
  std::atomic<DWORD> m_periodMs{1000};
};
