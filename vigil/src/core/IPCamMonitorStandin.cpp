#include "core/IPCamMonitorStandin.h"

#if !__has_include("core/IPCamMonitor.h")

#include <cstdio>
#include <cstring>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/utils_text.h"
#include "core/DaemonTrace.h"
#include "core/IPCamStatus.h"
#include "core/QvLogD.h"
#include "events/QVENServer.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"
#include "servers/QVPPServer.h"
#include "servers/QVSPServer.h"

namespace {

constexpr DWORD kHousekeepingMs = 2000;
constexpr DWORD kDiskMs = 2000;
constexpr DWORD kDiskDelayMs = 1000;

bool ChannelOk(long ch) { return ch >= 0 && ch < MAX_NUM_OF_IPCAM; }

QvString ZyloPath(const char* name) { return QvRootPath(PATH_VAR_ZYLO_DIR) + "/" + name; }

// The heartbeat goes through a temporary name so a reader never sees half a number.
void WriteHeartbeat(const char* name) {
  QvMakeDir(QvRootPath(PATH_VAR_ZYLO_DIR).c_str(), 0777);
  QvString final = ZyloPath(name);
  QvString temp = final + "__";
  if (FILE* f = fopen(temp.c_str(), "w")) {
    fprintf(f, "%lu", static_cast<unsigned long>(GetAbsMSCount()));
    fclose(f);
  }
  rename(temp.c_str(), final.c_str());
}

int RecordingCode(int mode, int ch) {
  switch (mode) {
    case kRECORDING_MODE_NONE:
      return 10;
    case kRECORDING_MODE_ALWAYS:
      if (!g_pScheduler || !g_pScheduler->GetAlwaysRecordingStatus(ch)) return 10;
      return (g_pRecordFileManager && g_pRecordFileManager->IsStarted(ch)) ? 12 : 11;
    case kRECORDING_MODE_SCHEDULE: {
      int op = g_pRecordFileManager ? g_pRecordFileManager->GetCurrOperation(ch) : 0;
      return (op >= 1 && op <= 5) ? 14 : 13;
    }
    default:
      return 0;
  }
}

}  // namespace

CIPCamMonitor::CIPCamMonitor() {
  memset(m_hasCamera, 0, sizeof(m_hasCamera));
  memset(m_param, 0, sizeof(m_param));
  memset(&m_cpuMemUsage, 0, sizeof(m_cpuMemUsage));
}

CIPCamMonitor::~CIPCamMonitor() {
  m_timer.Stop();
  m_timer_disk.Stop();
}

BOOL CIPCamMonitor::Start() {
  BOOL ok = m_timer.Start(TimerHandler, this, kHousekeepingMs, 0);
  ok = m_timer_disk.Start(TimerDiskHandler, this, kDiskMs, kDiskDelayMs) && ok;
  DaemonTrace("monitor stand-in: started");
  return ok;
}

BOOL CIPCamMonitor::Stop() {
  m_timer.Stop();
  {
    CQvAutoLock lock(&m_cs);
    memset(m_hasCamera, 0, sizeof(m_hasCamera));
    memset(m_param, 0, sizeof(m_param));
  }
  QvRemoveFile(ZyloPath("vornstatus").c_str());
  DaemonTrace("monitor stand-in: stopped");
  return TRUE;
}

BOOL CIPCamMonitor::IsValidConnectParam(const LITE_CONNECT_PARAM* p) {
  if (p == nullptr || p->HostIP[0] == '\0') return FALSE;
  if (p->Brand < 1 || p->Brand > 41) return FALSE;
  if (p->Manufacturer < 1 || p->Manufacturer > 39) return FALSE;
  if (!IsSafeString(p->ModelName, sizeof(p->ModelName), nullptr) || !IsSafeString(p->HostIP, sizeof(p->HostIP), nullptr) ||
      !IsSafeString(p->UserName, sizeof(p->UserName), nullptr) || !IsSafeString(p->Password, sizeof(p->Password), nullptr)) {
    return FALSE;
  }
  return p->Protocol >= 1 && p->Protocol <= 3;
}

BOOL CIPCamMonitor::CreateIPCam(LITE_CONNECT_PARAM* param, BOOL bInitCreate, BOOL) {
  if (!IsValidConnectParam(param) || !ChannelOk(param->ID)) return FALSE;
  param->bInitCreate = bInitCreate;
  {
    CQvAutoLock lock(&m_cs);
    m_param[param->ID] = *param;
    m_hasCamera[param->ID] = TRUE;
  }
  DaemonTrace("monitor stand-in: create channel %d host %s%s", static_cast<int>(param->ID), param->HostIP,
              bInitCreate ? "" : " and connect");
  return TRUE;
}

BOOL CIPCamMonitor::ConnectIPCam(long ch, BOOL) {
  if (!ChannelOk(ch)) return FALSE;
  CQvAutoLock lock(&m_cs);
  if (!m_hasCamera[ch]) return FALSE;
  DaemonTrace("monitor stand-in: connect channel %ld", ch);
  return TRUE;
}

BOOL CIPCamMonitor::DisconnectIPCam(long ch, BOOL) {
  if (!ChannelOk(ch)) return FALSE;
  DaemonTrace("monitor stand-in: disconnect channel %ld", ch);
  return TRUE;
}

BOOL CIPCamMonitor::DestroyIPCam(long ch, BOOL) {
  if (!ChannelOk(ch)) return FALSE;
  {
    CQvAutoLock lock(&m_cs);
    m_hasCamera[ch] = FALSE;
    memset(&m_param[ch], 0, sizeof(m_param[ch]));
  }
  DaemonTrace("monitor stand-in: destroy channel %ld", ch);
  return TRUE;
}

BOOL CIPCamMonitor::DisconnectDualStreamingIPCam(DUAL_STREAM_TYPE kind, int ch) {
  if (!ChannelOk(ch) || (kind != kDUAL_STREAM_QCIF && kind != kDUAL_STREAM_CIF)) return FALSE;
  DaemonTrace("monitor stand-in: disconnect sub-stream %d of channel %d", static_cast<int>(kind), ch);
  return TRUE;
}

BOOL CIPCamMonitor::ReloadSubStreaming() {
  DaemonTrace("monitor stand-in: sub-stream settings reloaded");
  return TRUE;
}

IPCamStatus CIPCamMonitor::GetIPCamChStatus(long ch) {
  if (!ChannelOk(ch) || g_systemInfo == nullptr) return qvCamDisconnect;
  {
    CQvAutoLock lock(&m_cs);
    if (!m_hasCamera[ch]) return qvCamDisconnect;
  }
  return g_systemInfo->GetConnectionStatus(ch);
}

BOOL CIPCamMonitor::GetAllIPCamChStatus(IPCamStatus* out) {
  if (out == nullptr) return FALSE;
  if (g_systemInfo == nullptr) {
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) out[ch] = qvCamDisconnect;
    return TRUE;
  }
  return g_systemInfo->GetAllConnectionStatus(out);
}

void CIPCamMonitor::GetCpuMemStatus(float& cpu, unsigned long& total, unsigned long& free) {
  CQvAutoLock lock(&m_cs);
  cpu = m_cpuMemUsage.cpu_usage;
  total = m_cpuMemUsage.mem_total;
  free = m_cpuMemUsage.mem_free;
}

QvString CIPCamMonitor::GetChannelHost(long ch) {
  if (!ChannelOk(ch)) return QvString();
  CQvAutoLock lock(&m_cs);
  return m_hasCamera[ch] ? QvString(m_param[ch].HostIP) : QvString();
}

void CIPCamMonitor::TimerHandler(void* context) { static_cast<CIPCamMonitor*>(context)->Housekeeping(); }

void CIPCamMonitor::TimerDiskHandler(void*) {
  if (g_pRecordFileManager) g_pRecordFileManager->HandleRecycle(static_cast<long>(QvClock().WallNs() / 1000000000LL));
  WriteHeartbeat("timer2.alive");
}

void CIPCamMonitor::Housekeeping() {
  CpuMemUsage usage;
  GetCpuMemUsage(&usage);
  {
    CQvAutoLock lock(&m_cs);
    m_cpuMemUsage = usage;
  }
  UpdateSystemInfo(usage);
  if (g_pRecordFileManager) {
    int64_t ns = QvClock().WallNs();
    g_pRecordFileManager->HandleChangeDate(static_cast<long>(ns / 1000000000LL),
                                           static_cast<unsigned short>((ns / 1000000) % 1000));
  }
  RestartServices();
  if (g_pSystemLogd) g_pSystemLogd->FlushToFile();
  if (g_pEventLogd) g_pEventLogd->FlushToFile();
  WriteHeartbeat("timer1.alive");
}

void CIPCamMonitor::UpdateSystemInfo(const CpuMemUsage& usage) {
  QvMakeDir(QvRootPath(PATH_VAR_ZYLO_DIR).c_str(), 0777);
  FILE* f = fopen(ZyloPath("vornstatus").c_str(), "w");
  if (f == nullptr) return;
  fprintf(f, "%.2f %u %u\n", usage.cpu_usage, static_cast<unsigned>(usage.mem_total),
          static_cast<unsigned>(usage.mem_free));
  int mode = g_pScheduler ? g_pScheduler->GetCurrRecordingMode() : kRECORDING_MODE_NONE;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    fprintf(f, "%d %d %.2f %.2f\n", static_cast<int>(GetIPCamChStatus(ch)), RecordingCode(mode, ch),
            static_cast<double>(g_statInfo.g_fCallbackFramerate[ch].load()),
            static_cast<double>(g_statInfo.g_fCallbackBitrate[ch].load()));
  }
  fclose(f);
}

void CIPCamMonitor::RestartServices() {
  if (g_pQvspServer && g_pQvspServer->m_bNeedRestart) {
    g_pQvspServer->KillAll();
    g_pQvspServer->SayBye();
    if (g_pQvspServer->Start()) g_pQvspServer->m_bNeedRestart = FALSE;
    DaemonTrace("monitor stand-in: live service on port %d", g_pQvspServer->GetPort());
  }
  if (g_pQvppServer) {
    g_pQvppServer->RemoveExceptionSessions();
    g_pQvppServer->RemoveTimeoutUserSessions();
    if (g_pQvppServer->m_bNeedRestart) {
      g_pQvppServer->RemoveAllUserSession();
      g_pQvppServer->SayBye();
      if (g_pQvppServer->Start()) g_pQvppServer->m_bNeedRestart = FALSE;
      DaemonTrace("monitor stand-in: playback service on port %d", g_pQvppServer->GetPort());
    }
  }
  if (g_pQvenServer && g_pQvenServer->m_bNeedRestart) {
    g_pQvenServer->StopService();
    if (!g_pQvenServer->m_bEnable || g_pQvenServer->StartService()) g_pQvenServer->m_bNeedRestart = FALSE;
  }
}

#endif
