/*
 * Runs a worker that queries pin states at once, then after each pause, until Stop sends request
 * 0. Start and Stop may be repeated; the running flag makes the extra calls do nothing.
 */
#include "Vistel/emap/RemoteIOStatus.h"

#include <chrono>
#include <thread>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"

namespace vistel {

namespace {
// The pause between rounds is cut into slices so that Stop is answered soon.
constexpr int kSliceMs = 10;
}  // namespace

bool CRemoteIOStatus::Start() {
  if (m_bRunning) return true;
  m_bRunning = Create() == TRUE;
  return m_bRunning;
}

void CRemoteIOStatus::Stop() {
  if (!m_bRunning) return;
  CallWorker(0);
  Close(10000, FALSE);
  m_bRunning = false;
}

DWORD CRemoteIOStatus::ThreadProc() {
  for (;;) {
    DWORD request = 1;
    if (!CheckRequest(&request)) {
      CRemoteServerMgr* mgr = InstanceServerMgr(m_nInstance);
      if (mgr && mgr->QueryIOPinStates(m_nServer) && m_fnCallback) m_fnCallback(m_pUser);
    } else if (request == 0) {
      break;
    } else {
      // Other requests are only answered, and no query is made in that round.
      Reply(0);
    }
    // With 500 ms this makes 50 slices, and a waiting request ends the pause early.
    for (int waited = 0; waited < m_nPeriodMs && !CheckRequest(nullptr); waited += kSliceMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
  }
  Reply(0);
  return 0;
}

}  // namespace vistel
