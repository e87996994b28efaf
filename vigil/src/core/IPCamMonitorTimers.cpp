// The housekeeping and disk turns: the main-stream reconnect machine, the
// scheduler's turn, the user list reload, the day change, service restarts,
// log flushes, disk faults and the heartbeats. The machines never wait for a
// camera: they read the driver under the channel lock and post requests.
#include <cstdio>
#include <cstdlib>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/IPCamBaseLite.h"
#include "core/IPCamMonitor.h"
#include "core/IPCamMonitorInternal.h"
#include "core/QvLogD.h"
#include "core/UserList.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"
#include "servers/QVPPServer.h"
#include "servers/QVSPServer.h"

using monitor_internal::Expired;

namespace {

// Whether another program left the flag file; it is removed when it was
// there, so each drop is handled once.
bool TakeFlagFile(const char* fixedPath) {
  const std::string flag = QvRootPath(fixedPath);
  FILE* f = fopen(flag.c_str(), "r");
  if (!f) return false;
  fclose(f);
  QvRemoveFile(flag.c_str());
  return true;
}

}  // namespace

void CIPCamMonitor::TimerHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->HousekeepingTurn();
}

void CIPCamMonitor::TimerDiskHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->DiskTurn();
}

void CIPCamMonitor::HousekeepingTurn() {
  CheckCpuMemory();
  CheckIPCam();
  CheckSchedule();
  UpdateSystemInfo();
  CheckAccess();
  for (DUAL_STREAM_TYPE kind : {kDUAL_STREAM_QCIF, kDUAL_STREAM_CIF}) {
    if (NeedStartDualStreaming(kind)) {
      CheckDualStreamingIPCam(kind);
    } else {
      StopDualStreaming(kind, 0);
    }
  }
  if (CRecordFileManager* record = g_pRecordFileManager) {
    const int64_t ns = QvClock().WallNs();
    record->HandleChangeDate(static_cast<long>(ns / 1000000000LL),
                             static_cast<unsigned short>((ns / 1000000LL) % 1000));
  }
  RestartServices();
  if (g_pSystemLogd) g_pSystemLogd->FlushToFile();
  if (g_pEventLogd) g_pEventLogd->FlushToFile();
  monitor_internal::WriteHeartbeat(QvRootPath("/var/zylo/timer1.alive"),
                                   QvString().Format("%lu", static_cast<unsigned long>(GetAbsMSCount())));
}

void CIPCamMonitor::DiskTurn() {
  if (CRecordFileManager* record = g_pRecordFileManager) {
    record->HandleRecycle(static_cast<long>(QvClock().WallNs() / 1000000000LL));
    const CDateTime present = CDateTime::GetPresentTime();
    if (!m_diskCheckStarted) {
      m_lastDiskCheck = present;
      m_diskCheckStarted = TRUE;
    }
    static const CDateTimeSpan kDiskCheckSpan(0, 0, 0, 3, 0, 0, 0);
    if (present - m_lastDiskCheck >= kDiskCheckSpan) {
      if (record->GetDiskAbnormalStatusFromz2orizez() && g_pEventManager) {
        g_pEventManager->HandleExceptionEvent(System_DiskAbnormal_z2orizez);
      }
      m_lastDiskCheck = present;
    }
  }
  monitor_internal::WriteHeartbeat(QvRootPath("/var/zylo/timer2.alive"),
                                   QvString().Format("%lu", static_cast<unsigned long>(GetAbsMSCount())));
}

void CIPCamMonitor::CheckCpuMemory() {
  CpuMemUsage sample;
  GetCpuMemUsage(&sample);
  CQvAutoLock lock(&m_csCpuMem);
  m_cpuMemUsage = sample;
}

void CIPCamMonitor::CheckIPCam() {
  for (int ch = 0; ch < monitor_internal::ChannelCount(); ++ch) {
    CQvAutoLock lock(&m_cs[ch]);
    if (m_cam[ch]) CheckMainStream(ch, m_cam[ch], GetMsCount());
  }
}

void CIPCamMonitor::CheckMainStream(long ch, CIPCamBaseLite* cam, DWORD now) {
  const IPCamStatus conn = cam->GetChStatus();
  const DWORD packet = cam->GetCurrPacketTime();
  const DWORD operation = cam->GetLastOperationTime();
  switch (cam->GetReconnectStatus()) {
    case qvReconnectOK:
      if (conn == qvCamConnected && packet != 0 && Expired(now, packet, kPacketLostMs)) {
        SetReconnectState(ch, cam, qvReconnectLost);
        DisconnectIPCam(ch, FALSE);
        if (g_pSystemLogd) g_pSystemLogd->WriteCameraLost(static_cast<int>(ch + 1), nullptr);
      } else if (conn == qvCamConnecting && operation != 0 && Expired(now, operation, kConnectHangMs)) {
        SetReconnectState(ch, cam, qvReconnectLost);
        DisconnectIPCam(ch, FALSE);
      }
      break;
    case qvReconnectLost:
      if (operation != 0 && Expired(now, operation, kRetryLostMs)) {
        SetReconnectState(ch, cam, qvReconnectRetry);
        ConnectIPCam(ch, FALSE);
      }
      break;
    case qvReconnectRetry:
      if (conn == qvCamConnected) {
        SetReconnectState(ch, cam, qvReconnectOK);
      } else if (operation == 0 || Expired(now, operation, kRetryGiveUpMs)) {
        SetReconnectState(ch, cam, qvReconnectLost);
        if (conn != qvCamDisconnect) DisconnectIPCam(ch, FALSE);
      }
      break;
    case qvReconnectInit:
      SetReconnectState(ch, cam, qvReconnectInitOK);
      ConnectIPCam(ch, FALSE);
      break;
    case qvReconnectInitOK:
      break;  // the connect handler decides
    case qvReconnectFail:
      if (conn == qvCamConnected) {
        SetReconnectState(ch, cam, qvReconnectOK);
      } else if (operation != 0 && Expired(now, operation, kRetryFailMs)) {
        SetReconnectState(ch, cam, qvReconnectRetry);
        ConnectIPCam(ch, FALSE);
      }
      break;
    default:
      QV_ASSERT_FAILF("channel %ld: reconnect state %d", ch, static_cast<int>(cam->GetReconnectStatus()));
      break;
  }
}

void CIPCamMonitor::CheckSchedule() {
  if (!g_pScheduler) {
    QV_ASSERT_FAIL();
    return;
  }
  g_pScheduler->Update();
}

void CIPCamMonitor::CheckAccess() {
  if (TakeFlagFile("/tmp/access.flag")) g_UserList.LoadSetting("access");
}

void CIPCamMonitor::RestartServices() {
  if (CQVSPServer* live = g_pQvspServer) {
    if (live->m_bNeedRestart) {
      live->KillAll();
      live->SayBye();
      if (live->Start()) live->m_bNeedRestart = FALSE;
    }
  }
  if (CQVPPServer* playback = g_pQvppServer) {
    playback->RemoveExceptionSessions();
    playback->RemoveTimeoutUserSessions();
    if (playback->m_bNeedRestart) {
      playback->RemoveAllUserSession();
      playback->SayBye();
      if (playback->Start()) playback->m_bNeedRestart = FALSE;
    }
  }
  if (CQVENServer* notify = g_pQvenServer) {
    if (notify->m_bNeedRestart) {
      notify->StopService();
      if (!notify->m_bEnable) {
        notify->m_bNeedRestart = FALSE;
      } else if (notify->StartService()) {
        notify->m_bNeedRestart = FALSE;
      }
    }
  }
}

BOOL CIPCamMonitor::DDNSUpdate() {
  if (TakeFlagFile("/tmp/ddns_ini_updated")) {
    if (char* path = GetIniLocation("ddns.ini", INI_PERM_RO)) {
      CIniFile ini(path, INI_MODE_RO);
      free(path);
      if (ini.IsOpened()) {
        const char* section = "DDNSSettings";
        m_DDNSUpdater.SetDDNSEnabled(ini.GetIntValue("DDNSEnable", section, 0));
        m_DDNSUpdater.SetDDNSServer(QvString(ini.GetValue("DDNSServer", section).c_str()));
        m_DDNSUpdater.SetDDNSUsername(QvString(ini.GetValue("DDNSUsername", section).c_str()));
        m_DDNSUpdater.SetDDNSPassword(QvString(ini.GetValue("DDNSPassword", section).c_str()));
        m_DDNSUpdater.SetDDNSHostname(QvString(ini.GetValue("DDNSHostname", section).c_str()));
        m_DDNSUpdater.SetDDNSUpdateInterval(ini.GetIntValue("DDNSUpdateInterval", section, 16));
        m_DDNSUpdater.ResetLastUpdateTime();
      }
    }
  }
  return m_DDNSUpdater.Update();
}
