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
#include "daemon/IPCamMonitor.h"
#include "daemon/IPCamMonitorInternal.h"
#include "core/QvLogD.h"
#include "core/UserList.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"
#include "servers/QVPPServer.h"
#include "servers/QVSPServer.h"

namespace {

bool TakeFlagFile(const char* fixedPath) { return QvTakeFlagFile(QvRootPath(fixedPath).c_str()); }

}  // namespace

void CIPCamMonitor::TimerHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->HousekeepingTurn();
}

void CIPCamMonitor::TimerDiskHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->DiskTurn();
}

void CIPCamMonitor::HousekeepingTurn() {
  // One tick for the whole turn: a stop in the middle of it must not make
  // the rest of the turn judge the cameras by a clock that ran on while
  // their receivers could not.
  const DWORD now = GetMsCount();
  m_stallWatch.Observe(now);
  m_resumedMs = m_stallWatch.ResumedAt();
  CheckCpuMemory();
  CheckIPCamAt(now);
  CheckSchedule();
  UpdateSystemInfo();
  CheckAccess();
  for (DUAL_STREAM_TYPE kind : {kDUAL_STREAM_QCIF, kDUAL_STREAM_CIF}) {
    if (NeedStartDualStreaming(kind)) {
      CheckDualStreamingIPCamAt(kind, now);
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
  m_stallWatch.Observe(GetMsCount());
  m_resumedMs = m_stallWatch.ResumedAt();
}

void CIPCamMonitor::DiskTurn() {
  if (CRecordFileManager* record = g_pRecordFileManager) {
    record->HandleRecycle(static_cast<long>(QvClock().WallNs() / 1000000000LL));
    const DWORD now = GetMsCount();
    if (!m_diskCheckStarted) {
      m_lastDiskCheckMs = now;
      m_diskCheckStarted = TRUE;
    }
    constexpr int32_t kDiskCheckMs = 3000;
    if (monitor_internal::MsSince(now, m_lastDiskCheckMs) >= kDiskCheckMs) {
      if (record->GetDiskAbnormalStatusFromz2orizez() && g_pEventManager) {
        g_pEventManager->HandleExceptionEvent(System_DiskAbnormal_z2orizez);
      }
      m_lastDiskCheckMs = now;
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

namespace monitor_internal {

namespace {

// Set once before the cameras exist, read by the housekeeping turns after.
DWORD g_supervisionDivisor = 1;

DWORD Bound(DWORD ms) { return ms / g_supervisionDivisor; }

}  // namespace

void SetSupervisionDivisor(DWORD divisor) { g_supervisionDivisor = divisor > 0 ? divisor : 1; }

ReconnectStep DecideReconnect(ReconnectStatus state, IPCamStatus conn, DWORD packet, DWORD operation, DWORD now,
                              DWORD resumed, bool quietRetry) {
  ReconnectStep step;
  // A peer's last sign, or the resume when that came later.
  auto sign = [resumed](DWORD t) { return resumed != 0 && MsSince(resumed, t) > 0 ? resumed : t; };
  auto go = [&step](ReconnectStatus next, ReconnectAction action) {
    step.change = true;
    step.next = next;
    step.action = action;
  };
  switch (state) {
    case qvReconnectOK:
      if (conn == qvCamConnected && packet != 0 && Expired(now, sign(packet), Bound(CIPCamMonitor::kPacketLostMs))) {
        go(qvReconnectLost, ReconnectAction::kDisconnect);
        step.packetsLost = true;
      } else if (quietRetry && conn == qvCamConnected && packet != 0 && resumed != 0 &&
                 !Expired(now, resumed, Bound(CIPCamMonitor::kPacketLostMs)) &&
                 Expired(now, sign(packet), Bound(CIPCamMonitor::kResumeQuietMs))) {
        go(qvReconnectRetry, ReconnectAction::kReconnect);
        step.quietRetry = true;
      } else if (conn == qvCamConnecting && operation != 0 &&
                 Expired(now, sign(operation), Bound(CIPCamMonitor::kConnectHangMs))) {
        go(qvReconnectLost, ReconnectAction::kDisconnect);
      }
      break;
    case qvReconnectLost:
      if (operation != 0 && Expired(now, operation, Bound(CIPCamMonitor::kRetryLostMs))) {
        go(qvReconnectRetry, ReconnectAction::kConnect);
      }
      break;
    case qvReconnectRetry:
      if (conn == qvCamConnected) {
        go(qvReconnectOK, ReconnectAction::kNone);
        step.back = true;
      } else if (operation == 0 || Expired(now, sign(operation), Bound(CIPCamMonitor::kRetryGiveUpMs))) {
        go(qvReconnectLost, conn != qvCamDisconnect ? ReconnectAction::kDisconnect : ReconnectAction::kNone);
      }
      break;
    case qvReconnectInit:
      go(qvReconnectInitOK, ReconnectAction::kConnect);
      break;
    case qvReconnectInitOK:
      break;  // the connect handler decides
    case qvReconnectFail:
      if (conn == qvCamConnected) {
        go(qvReconnectOK, ReconnectAction::kNone);
      } else if (operation != 0 && Expired(now, operation, Bound(CIPCamMonitor::kRetryFailMs))) {
        go(qvReconnectRetry, ReconnectAction::kConnect);
      }
      break;
    default:
      step.known = false;
      break;
  }
  return step;
}

}  // namespace monitor_internal

void CIPCamMonitor::CheckIPCam() { CheckIPCamAt(GetMsCount()); }

void CIPCamMonitor::CheckIPCamAt(DWORD now) {
  for (int ch = 0; ch < monitor_internal::ChannelCount(); ++ch) {
    monitor_internal::ReconnectStep step;
    {
      // Decided under the channel lock, posted after it: a full queue must
      // never hold the lock its own thread needs.
      CQvAutoLock lock(&m_cs[ch]);
      CIPCamBaseLite* cam = m_cam[ch].get();
      if (!cam) continue;
      const ReconnectStatus state = cam->GetReconnectStatus();
      const DWORD packet = cam->GetCurrPacketTime();
      step = monitor_internal::DecideReconnect(state, cam->GetChStatus(), packet, cam->GetLastOperationTime(), now,
                                               m_resumedMs, m_quietRetryFor[ch] != m_resumedMs);
      if (!step.known) QV_ASSERT_FAILF("channel %d: reconnect state %d", ch, static_cast<int>(state));
      if (step.change) SetReconnectState(ch, cam, step.next);
      // A quiet reconnect after a stall was never told as a loss.
      if (step.back && m_quietRetryAt[ch] != 0) step.back = false;
      if (step.quietRetry) {
        m_quietRetryFor[ch] = m_resumedMs;
        m_quietRetryAt[ch] = now != 0 ? now : 1;
      } else if (m_quietRetryAt[ch] != 0) {
        // The camera answered the quiet reconnect, or it did not come back:
        // then it is lost after all, and said so once.
        const ReconnectStatus s = step.change ? step.next : state;
        if (packet != 0 && monitor_internal::MsSince(packet, m_quietRetryAt[ch]) > 0) {
          m_quietRetryAt[ch] = 0;
        } else if (s == qvReconnectLost || s == qvReconnectFail) {
          m_quietRetryAt[ch] = 0;
          step.packetsLost = true;
        }
      }
    }
    using monitor_internal::ReconnectAction;
    if (step.action == ReconnectAction::kDisconnect || step.action == ReconnectAction::kReconnect) {
      DisconnectIPCam(ch, FALSE);
    }
    if (step.action == ReconnectAction::kConnect || step.action == ReconnectAction::kReconnect) ConnectIPCam(ch, FALSE);
    if (step.packetsLost && g_pSystemLogd) g_pSystemLogd->WriteCameraLost(ch + 1, nullptr);
    if (step.back && g_pSystemLogd) g_pSystemLogd->WriteCameraBack(ch + 1);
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
  if (TakeFlagFile("/tmp/ddns_ini_updated")) m_DDNSUpdater.LoadSettings();
  return m_DDNSUpdater.Update();
}
