#include "events/EventActionManager.h"

#include <string>

#include "base/Globals.h"
#include "base/ThreadName_linux.h"
#include "base/utils_text.h"
#include "core/CameraControl.h"
#include "core/DaemonTrace.h"
#include "events/NotifyAction.h"
#include "events/OutputLane.h"
#include "servers/QVSPServer.h"

const char* const MotionEventName = "Motion";
const char* const SignalLostEventName = "Connection Lost";
const char* const DIEventNameFormat = "%s - Input:%d";

CEventActionManager::CEventActionManager()
    : m_ChannelEvent(nullptr),
      m_PosEvent(nullptr),
      m_PosCount(0),
      m_bRunning(FALSE),
      m_dwEvent(GetMsCount()),
      m_bInitialize(FALSE),
      m_ChannelCount(NUM_OF_IPCAM),
      m_pNotifyAction(nullptr) {}

CEventActionManager::~CEventActionManager() {
  if (m_bInitialize.load()) UnInitialize();
  StopThread();
  m_lanes.Stop();
  delete[] m_ChannelEvent;
  delete[] m_PosEvent;
}

BOOL CEventActionManager::Initialize() {
  {
    CQvAutoLock lock(&m_EventCritSec);
    if (m_ChannelEvent == nullptr) m_ChannelEvent = new std::vector<EventItem>[MAX_NUM_OF_IPCAM];
  }
  m_lanes.Restart();
  if (m_pNotifyAction == nullptr) {
    m_pNotifyAction = new INotifyAction*[Notify_Total];
    const NotifyTools tools = ActionTools();
    for (int i = 0; i < Notify_Total; ++i) m_pNotifyAction[i] = CreateNotifyAction(static_cast<ACTION_TYPE>(i), tools);
  }
  m_registry.LoadIODevice("camera.ini");
  LoadEventAction("eventaction.ini");
  LoadSmtpEmail("email.ini");
  InitPosParam();
  if (!ThreadExists()) Create();
  m_bInitialize.store(TRUE);
  return TRUE;
}

BOOL CEventActionManager::UnInitialize() {
  {
    CQvAutoLock lock(&m_EventCritSec);
    m_bRunning.store(FALSE);
  }
  m_bInitialize.store(FALSE);
  StopThread();
  // The lanes' work names devices and peers, not the actions, but ends here
  // so none runs on after the engine is taken apart.
  m_lanes.Stop();
  CQvAutoLock lock(&m_EventCritSec);
  delete[] m_ChannelEvent;
  m_ChannelEvent = nullptr;
  delete[] m_PosEvent;
  m_PosEvent = nullptr;
  if (m_pNotifyAction != nullptr) {
    for (int i = 0; i < Notify_Total; ++i) delete m_pNotifyAction[i];
    delete[] m_pNotifyAction;
    m_pNotifyAction = nullptr;
  }
  return TRUE;
}

BOOL CEventActionManager::Start() {
  CQvAutoLock lock(&m_EventCritSec);
  if (!m_bInitialize.load() || m_bRunning.load()) return FALSE;
  m_lanes.Restart();
  m_bRunning.store(TRUE);
  return TRUE;
}

BOOL CEventActionManager::Stop() {
  {
    CQvAutoLock lock(&m_EventCritSec);
    if (!m_bInitialize.load() || !m_bRunning.load()) return FALSE;
    m_bRunning.store(FALSE);
  }
  // The daemon's shut-down: what the rules fired goes out (an output's
  // "off" too), and no lane's thread outlives the engine's work.
  m_lanes.Stop();
  return TRUE;
}

void CEventActionManager::StopThread() {
  if (!ThreadExists()) return;
  CallWorker(EC_STOP);
  Close(10000, FALSE);
}

void CEventActionManager::PostAction(const std::string& target, std::function<void()> work) {
  m_lanes.Post(target, std::move(work));
}

void CEventActionManager::PostOutput(const QvString& device, int pin, bool on) {
  ::PostOutput(m_lanes, m_devices, device, pin, on);
}

BOOL CEventActionManager::PostOutput(DWORD pinId, bool on) { return ::PostOutput(m_lanes, m_devices, pinId, on); }

NotifyTools CEventActionManager::ActionTools() {
  NotifyTools tools;
  tools.devices = m_devices;
  tools.lanes = &m_lanes;
  tools.outputEnable = g_OutputPinEnable;
  tools.mail = this;
  tools.peers = m_peers;
  return tools;
}

INotifyAction* CEventActionManager::GetNotifyAction(int index) {
  if (m_pNotifyAction == nullptr || index < 0 || index >= Notify_Total) return nullptr;
  return m_pNotifyAction[index];
}

namespace {

// The system check's period as the engine counts it (more than 798 ms), and
// the shortest wait between two turns: a turn that comes a little early
// does not spin.
constexpr DWORD kCheckMs = 799;
constexpr DWORD kTurnMs = 20;
// The camera and input passes sample their states: a change must be held
// for a pass to see it, so this is a third of the shortest change (0.3 s)
// that must fire its rule. Each pass reads flags the camera monitor keeps,
// so ten a second cost next to nothing.
constexpr DWORD kEdgeMs = 100;

// Milliseconds until a pass of period ms, last run at last, is due (0: now).
DWORD DueIn(DWORD now, DWORD last, DWORD period) {
  const DWORD elapsed = now - last;
  return elapsed >= period ? 0 : period - elapsed;
}

// Takes a reload flag the command loop set; true when it was set.
bool TakeFlag(NotifyModifyIni& flag, const char* what) {
  if (!flag.GetValue()) return false;
  flag.SetValue(FALSE);
  DaemonTrace("event engine: reload %s", what);
  return true;
}

}  // namespace

DWORD CEventActionManager::ThreadProc() {
  // Named for profiles and for the tests that measure its load.
  QvNameThisThread("event-engine");
  DWORD last = 0;
  DWORD lastEdge = GetMsCount() - kEdgeMs;
  for (;;) {
    if (TakeFlag(g_EventActionNotifyModifyIni, "event actions")) LoadEventAction("eventaction.ini");
    if (TakeFlag(g_EmailNotifyModifyIni, "mail settings")) LoadSmtpEmail("email.ini");
    if (TakeFlag(g_CameraNotifyModifyIni, "camera devices")) m_registry.LoadIODevice("camera.ini");
    if (TakeFlag(g_IOBoxNotifyModifyIni, "I/O boxes")) {
      m_registry.LoadIODevice("camera.ini");
      if (g_pQvspServer) g_pQvspServer->SendIODeviceInfoToLiveViewer();
    }
    if (TakeFlag(g_IOPinNotifyModifyIni, "I/O pins")) {
      m_registry.LoadIODevice("camera.ini");
      LoadEventAction("eventaction.ini");
      if (g_pQvspServer) g_pQvspServer->SendIODeviceInfoToLiveViewer();
    }
    DWORD request = 0;
    if (CheckRequest(&request)) {
      Reply(0);
      if (request == EC_STOP) return 0;
      continue;  // other requests are acknowledged only
    }
    DWORD now = GetMsCount();
    if (now - last > 798) {
      HandleSystemEvent();
      last = now;
    }
    if (DueIn(now, lastEdge, kEdgeMs) == 0) {
      HandleSignalLost();
      HandleDigitalInput();
      lastEdge = now;
    }
    // The thread sleeps until the next pass is due, a reload flag is set or
    // a stop comes; a system check a little early waits a short turn rather
    // than spinning.
    now = GetMsCount();
    DWORD check = DueIn(now, last, kCheckMs);
    if (check < kTurnMs) check = kTurnMs;
    const DWORD edge = DueIn(now, lastEdge, kEdgeMs);
    m_wake.TimedWait(edge < check ? (edge == 0 ? 1 : edge) : check);
  }
}

BOOL CEventActionManager::HandleExceptionEvent(EVENT_TYPE type) {
  {
    CQvAutoLock lock(&m_OptionCritSec);
    m_exceptionEvents.push_back(type);
  }
  DaemonTrace("event engine: exception event %d", static_cast<int>(type));
  return m_eval.HandleExceptionEvent(type);
}

std::vector<EVENT_TYPE> CEventActionManager::GetExceptionEvents() {
  CQvAutoLock lock(&m_OptionCritSec);
  return m_exceptionEvents;
}
