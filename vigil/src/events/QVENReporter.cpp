#include "events/QVENReporter.h"

#include "base/Globals.h"
#include "core/CameraControl.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"

CQVENReporter::CQVENReporter(CQVENServer* owner) : m_owner(owner) {
  for (IPCamStatus& s : m_CameraStatus) s = qvCamDisconnect;
  for (int& v : m_DIOStatus) v = 0;
}

CQVENReporter::~CQVENReporter() {
  CQvAutoLock lock(&m_csThread);
  Stop();
}

void CQVENReporter::Start() {
  if (ThreadExists()) return;
  if (m_evtQuit.Check()) m_evtQuit.Reset();
  Create();
}

DWORD CQVENReporter::Stop() {
  if (!ThreadExists()) return 0;
  m_evtQuit.Set();
  Close(10000, FALSE);
  return 1;
}

void CQVENReporter::QVENLogin() {
  CQvAutoLock order(&m_csThread);
  {
    CQvAutoLock lock(&m_CritSec);
    for (IPCamStatus& s : m_CameraStatus) s = qvCamDisconnect;
    for (int& v : m_DIOStatus) v = 0;
    ++m_iQVENConnCount;
  }
  Start();
}

void CQVENReporter::QVENLogout() {
  CQvAutoLock order(&m_csThread);
  bool last = false;
  {
    CQvAutoLock lock(&m_CritSec);
    if (m_iQVENConnCount > 0) --m_iQVENConnCount;
    last = m_iQVENConnCount == 0;
  }
  if (last) Stop();
}

int CQVENReporter::LoginCount() {
  CQvAutoLock lock(&m_CritSec);
  return m_iQVENConnCount;
}

std::vector<std::pair<int, int>> CQVENReporter::Compare() {
  std::vector<std::pair<int, int>> changes;
  std::vector<int> levelTable(kPins);
  int* levels = levelTable.data();
  CEventActionManager* engine = g_pEventManager;
  ICameraControl* monitor = CameraControl();
  CQvAutoLock lock(&m_CritSec);
  if (engine != nullptr) {
    engine->Registry().ReadIOState(levels);
    for (int k = 0; k < kPins; ++k) {
      if (levels[k] == m_DIOStatus[k]) continue;
      m_DIOStatus[k] = levels[k];
      const int r = k % 32;
      const int id = static_cast<int>(engine->Registry().GetIOPinID(k / 32, r < 16 ? r : r - 16, r < 16 ? 1 : 0));
      changes.emplace_back(id, levels[k]);
    }
  }
  if (monitor != nullptr) {
    for (int c = 0; c < kCameras && c < NUM_OF_IPCAM; ++c) {
      const IPCamStatus s = monitor->GetIPCamChStatus(c);
      if (s == m_CameraStatus[c]) continue;
      m_CameraStatus[c] = s;
      changes.emplace_back(10000 + c, s == qvCamConnected ? 0 : 1);
    }
  }
  return changes;
}

DWORD CQVENReporter::ThreadProc() {
  while (!m_evtQuit.Check()) {
    if (!m_evtPause.Check()) {
      std::vector<std::pair<int, int>> changes = Compare();
      if (m_evtQuit.Check()) break;
      for (const auto& c : changes) m_owner->UpdateDeviceStatusToCMS(c.first, c.second);
    }
    m_evtQuit.TimedWait(m_periodMs.load());
  }
  return 0;
}
