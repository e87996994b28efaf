#include "base/Globals.h"

#include "base/utils.h"

std::atomic<int> _NUM_OF_IPCAM(MAX_NUM_OF_IPCAM);
const std::atomic<int>& NUM_OF_IPCAM = _NUM_OF_IPCAM;

int SetNumOfIPCam(int n) {
  if (n >= 1 && n <= MAX_NUM_OF_IPCAM) _NUM_OF_IPCAM = n;
  return _NUM_OF_IPCAM;
}

NVRStatusInfo* g_systemInfo = nullptr;
CIPCamMonitor* g_pIPCamMonitor = nullptr;
CRecordFileManager* g_pRecordFileManager = nullptr;
Scheduler* g_pScheduler = nullptr;
CQVSPServer* g_pQvspServer = nullptr;
CQVPPServer* g_pQvppServer = nullptr;
CQVENServer* g_pQvenServer = nullptr;
CEventActionManager* g_pEventManager = nullptr;
CQvLogD* g_pSystemLogd = nullptr;
CQvLogD* g_pEventLogd = nullptr;
CVideoTaggerContainer* g_pVideoTaggerContainer = nullptr;

CChannelTextTable<64> g_CameraName;
CChannelTextTable<64> g_CameraModel;
CChannelTextTable<64> g_CameraID;
CChannelTextTable<16> g_IMVCameraPosition;

std::atomic<RECORDING_STATUS> g_RecordingStatus[MAX_NUM_OF_IPCAM];
std::atomic<DWORD> g_PTZCapabilty[MAX_NUM_OF_IPCAM];
std::atomic<DWORD> g_InputPinEnable[NUM_OF_IO_SLOTS];
std::atomic<DWORD> g_OutputPinEnable[NUM_OF_IO_SLOTS];

void ClearChannelTables() {
  g_CameraName.Clear();
  g_CameraModel.Clear();
  g_CameraID.Clear();
  g_IMVCameraPosition.Clear();
  for (int i = 0; i < MAX_NUM_OF_IPCAM; ++i) {
    g_RecordingStatus[i] = kRECORDING_STATUS_NONE;
    g_PTZCapabilty[i] = 0;
  }
  for (int i = 0; i < NUM_OF_IO_SLOTS; ++i) {
    g_InputPinEnable[i] = 0;
    g_OutputPinEnable[i] = 0;
  }
}

NotifyModifyIni::NotifyModifyIni() : m_value(FALSE) {}

NotifyModifyIni::~NotifyModifyIni() = default;

void NotifyModifyIni::SetValue(int value) {
  CQvAutoLock lock(&m_cs);
  m_value = value;
}

BOOL NotifyModifyIni::GetValue() {
  CQvAutoLock lock(&m_cs);
  return m_value;
}

NotifyModifyIni g_EventActionNotifyModifyIni;
NotifyModifyIni g_EmailNotifyModifyIni;
NotifyModifyIni g_CameraNotifyModifyIni;
NotifyModifyIni g_IOBoxNotifyModifyIni;
NotifyModifyIni g_IOPinNotifyModifyIni;

std::atomic<int> g_DaylightSavingTime(0);

int g_PanasonicH264ClientPort = 0;
CQvCritSec g_PanasonicH264ClientPortCritSec;

namespace {

int TakePanasonicH264ClientPort() REQUIRES(g_PanasonicH264ClientPortCritSec) {
  if (g_PanasonicH264ClientPort == 0) g_PanasonicH264ClientPort = 10000 + static_cast<int>(GetMsCount() % 4096);
  const int port = g_PanasonicH264ClientPort++;
  // Past the last port the count starts over, so the number announced to a
  // camera is always the one bound.
  if (g_PanasonicH264ClientPort > 65535) g_PanasonicH264ClientPort = 10000;
  return port;
}

}  // namespace

int NextPanasonicH264ClientPort() {
  CQvAutoLock lock(&g_PanasonicH264ClientPortCritSec);
  return TakePanasonicH264ClientPort();
}

int BindPanasonicH264ClientPort(const std::function<bool(int)>& bind) {
  CQvAutoLock lock(&g_PanasonicH264ClientPortCritSec);
  for (int tries = 0; tries < 65536 - 10000; ++tries) {
    const int port = TakePanasonicH264ClientPort();
    if (bind(port)) return port;
  }
  return -1;
}
