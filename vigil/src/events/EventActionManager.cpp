#include "events/EventActionManager.h"

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DaemonTrace.h"
#include "core/IPCamConstLite.h"
#include "core/IPCamMonitor.h"

namespace {

// How often the thread looks at the reload flags.
constexpr DWORD kTurnMs = 100;
// Device numbers from here on are camera pins.
constexpr unsigned long kCameraPinBase = 60000;

void TakeFlag(NotifyModifyIni& flag, const char* what) {
  if (!flag.GetValue()) return;
  flag.SetValue(0);
  DaemonTrace("event engine stand-in: reload %s", what);
}

}  // namespace

CEventActionManager::CEventActionManager() : m_bInitialized(false), m_bRunning(false) {}

CEventActionManager::~CEventActionManager() {
  if (ThreadExists()) {
    CallWorker(0);
    Close(10000, FALSE);
  }
}

BOOL CEventActionManager::Initialize() {
  if (!ThreadExists() && !Create()) return FALSE;
  m_bInitialized.store(true);
  return TRUE;
}

BOOL CEventActionManager::Start() {
  if (!m_bInitialized.load() || m_bRunning.load()) return FALSE;
  m_bRunning.store(true);
  DaemonTrace("event engine stand-in: rules on");
  return TRUE;
}

BOOL CEventActionManager::Stop() {
  if (!m_bInitialized.load() || !m_bRunning.load()) return FALSE;
  m_bRunning.store(false);
  DaemonTrace("event engine stand-in: rules off");
  return TRUE;
}

BOOL CEventActionManager::HandleExceptionEvent(EVENT_TYPE type) {
  {
    CQvAutoLock lock(&m_csDevices);
    m_exceptionEvents.push_back(type);
  }
  if (!m_bRunning.load()) return FALSE;
  DaemonTrace("event engine stand-in: exception event %d", static_cast<int>(type));
  return FALSE;
}

BOOL CEventActionManager::GetIOBOXName(unsigned long ioBoxId, QvString& name) {
  QV_ASSERT_FAILF("unknown I/O box %lu", ioBoxId);
  name.Format("IOBOX %u", static_cast<unsigned>(ioBoxId));
  return FALSE;
}

void CEventActionManager::GetIODevice(std::vector<IODevInfo>& out) {
  CQvAutoLock lock(&m_csDevices);
  out = m_devices;
}

BOOL CEventActionManager::SetOutput(unsigned long pinID, bool on) {
  {
    CQvAutoLock lock(&m_csDevices);
    IOPinInfo* found = nullptr;
    for (IODevInfo& device : m_devices) {
      for (IOPinInfo& pin : device.DOs) {
        if (!found && pin.dwPinID == pinID) found = &pin;
      }
    }
    if (!found) return FALSE;
    found->dwStartTime = on ? GetMsCount() : 0;
    m_outputLog.emplace_back(static_cast<DWORD>(pinID), on);
  }
  // Outside the engine's lock: the monitor takes its channel lock.
  if (pinID >= kCameraPinBase && g_pIPCamMonitor) {
    int camera = 0;
    int pin = 0;
    BOOL input = FALSE;
    GetCamPinFromDeviceID(static_cast<int>(pinID), camera, pin, input);
    if (!input) g_pIPCamMonitor->SetDOLevel(camera, pin, on);
  }
  return TRUE;
}

void CEventActionManager::AddIODevice(const IODevInfo& device) {
  CQvAutoLock lock(&m_csDevices);
  m_devices.push_back(device);
}

std::vector<std::pair<DWORD, bool>> CEventActionManager::GetOutputLog() {
  CQvAutoLock lock(&m_csDevices);
  return m_outputLog;
}

std::vector<EVENT_TYPE> CEventActionManager::GetExceptionEvents() {
  CQvAutoLock lock(&m_csDevices);
  return m_exceptionEvents;
}

DWORD CEventActionManager::ThreadProc() {
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      Reply(0);
      if (request == 0) return 0;
    }
    TakeFlag(g_EventActionNotifyModifyIni, "event actions");
    TakeFlag(g_EmailNotifyModifyIni, "mail settings");
    TakeFlag(g_CameraNotifyModifyIni, "camera devices");
    TakeFlag(g_IOBoxNotifyModifyIni, "I/O boxes");
    TakeFlag(g_IOPinNotifyModifyIni, "I/O pins");
    SleepMs(kTurnMs);
  }
}

BOOL CEventActionManager::SetAddressBook(const std::vector<ContactInfo>& book) {
  CQvAutoLock lock(&m_OptionCritSec);
  m_ContactList = book;
  return TRUE;
}
