// The housekeeping and disk turns: the main-stream reconnect machine, the
// scheduler's turn, the user list reload, the day change, service restarts,
// log flushes, disk faults and the heartbeats. The machines never wait for a
// camera: they read the driver under the channel lock and post requests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "base/QvClock.h"
#include "base/RunClock.h"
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

// Beats whatever the turns wait for: only a stop of the whole process
// leaves a gap in the beats.
void CIPCamMonitor::TimerPulseHandler(void*) { QvRunClock().Beat(GetMsCount()); }

void CIPCamMonitor::TimerDiskHandler(void* context) {
  if (context) static_cast<CIPCamMonitor*>(context)->DiskTurn();
}

void CIPCamMonitor::HousekeepingTurn() {
  // One tick for the whole turn: a stop in the middle of it must not make
  // the rest of the turn judge the cameras by a clock that ran on while
  // their receivers could not.
  const DWORD now = GetMsCount();
  QvRunClock().Beat(now);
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
  QvRunClock().Beat(GetMsCount());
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

ReconnectStep DecideReconnect(ReconnectStatus state, IPCamStatus conn, DWORD packet, DWORD operation,
                              const StreamClock& t) {
  ReconnectStep step;
  const DWORD now = t.now;
  // Whether more than limit of the recorder's run passed since then.
  auto silent = [&t, now](DWORD then, DWORD limit) {
    return t.ran ? t.ran->RanSince(then, now) > Bound(limit) : Expired(now, then, Bound(limit));
  };
  auto go = [&step](ReconnectStatus next, ReconnectAction action) {
    step.change = true;
    step.next = next;
    step.action = action;
  };
  switch (state) {
    case qvReconnectOK:
      if (conn == qvCamConnected && packet != 0 && silent(packet, CIPCamMonitor::kPacketLostMs)) {
        go(qvReconnectLost, ReconnectAction::kDisconnect);
        step.packetsLost = true;
      } else if (t.downIsLost && conn == qvCamDisconnect && (operation == 0 || MsSince(now, operation) >= 0)) {
        // Not while an operation of ours runs: a disconnect sets its time
        // ahead, and a reconnect's connect follows it.
        go(qvReconnectLost, ReconnectAction::kDisconnect);
        step.packetsLost = true;
      } else if (t.quietDue && conn == qvCamConnected && packet != 0) {
        go(qvReconnectRetry, ReconnectAction::kReconnect);
        step.quietRetry = true;
      } else if (conn == qvCamConnecting && operation != 0 && silent(operation, CIPCamMonitor::kConnectHangMs)) {
        go(qvReconnectLost, ReconnectAction::kDisconnect);
      }
      break;
    case qvReconnectLost:
      if ((t.lostSince != 0 && MsSince(now, t.lostSince) >= static_cast<int32_t>(Bound(t.lostWaitMs))) ||
          (operation != 0 && Expired(now, operation, Bound(CIPCamMonitor::kRetryLostMs)))) {
        go(qvReconnectRetry, ReconnectAction::kConnect);
      }
      break;
    case qvReconnectRetry:
      if (conn == qvCamConnected) {
        go(qvReconnectOK, ReconnectAction::kNone);
        step.back = true;
      } else if (operation == 0 || silent(operation, CIPCamMonitor::kRetryGiveUpMs)) {
        go(qvReconnectLost, conn != qvCamDisconnect ? ReconnectAction::kDisconnect : ReconnectAction::kNone);
      }
      break;
    case qvReconnectInit: go(qvReconnectInitOK, ReconnectAction::kConnect); break;
    case qvReconnectInitOK: break;  // the connect handler decides
    case qvReconnectFail:
      if (conn == qvCamConnected) {
        go(qvReconnectOK, ReconnectAction::kNone);
      } else if (operation != 0 && Expired(now, operation, Bound(CIPCamMonitor::kRetryFailMs))) {
        go(qvReconnectRetry, ReconnectAction::kConnect);
      }
      break;
    default: step.known = false; break;
  }
  return step;
}

}  // namespace monitor_internal

void CIPCamMonitor::CheckIPCam() { CheckIPCamAt(GetMsCount()); }

void CIPCamMonitor::CheckIPCamAt(DWORD now) {
  CRunClock& ran = QvRunClock();
  const DWORD resumed = ran.ResumedAt(now);
  for (int ch = 0; ch < monitor_internal::ChannelCount(); ++ch) {
    monitor_internal::ReconnectStep step;
    {
      // Decided under the channel lock, posted after it: a full queue must
      // never hold the lock its own thread needs.
      CQvAutoLock lock(&m_ch[ch].cs);
      CIPCamBaseLite* cam = m_cam[ch].get();
      if (!cam) continue;
      const ReconnectStatus state = cam->GetReconnectStatus();
      const DWORD packet = cam->GetCurrPacketTime();
      const IPCamStatus conn = cam->GetChStatus();
      monitor_internal::StreamClock t;
      t.now = now;
      t.ran = &ran;
      t.downIsLost = true;
      t.quietDue = QuietAfterStall(ch, conn, packet, now, resumed);
      // The waits before a try count from the loss or the last try.
      if (state != qvReconnectLost && state != qvReconnectRetry) {
        m_lostSince[ch] = 0;
        if (state == qvReconnectOK) m_failedTries[ch] = 0;
      } else if (state == qvReconnectLost &&
                 (m_lostSince[ch] == 0 || monitor_internal::Expired(now, m_lostSince[ch], 2 * kRetryLostMs))) {
        // Lost by the connect handler, or by this machine before the turns
        // stopped for longer than any wait: counted from now.
        m_lostSince[ch] = now != 0 ? now : 1;
      }
      t.lostSince = m_lostSince[ch];
      const int tries = m_failedTries[ch];
      t.lostWaitMs = tries < static_cast<int>(sizeof kFirstRetriesMs / sizeof kFirstRetriesMs[0])
                         ? kFirstRetriesMs[tries]
                         : kRetryLostMs;
      step = monitor_internal::DecideReconnect(state, conn, packet, cam->GetLastOperationTime(), t);
      if (!step.known) QV_ASSERT_FAILF("channel %d: reconnect state %d", ch, static_cast<int>(state));
      if (step.change) {
        SetReconnectState(ch, cam, step.next);
        const bool tried = state == qvReconnectLost && step.next == qvReconnectRetry;
        if (step.next == qvReconnectLost || tried) m_lostSince[ch] = now != 0 ? now : 1;
        if (tried) ++m_failedTries[ch];
        if (step.next == qvReconnectOK) m_failedTries[ch] = 0;
      }
      // A quiet reconnect after a stall was never told as a loss.
      if (step.back && m_quietRetryAt[ch] != 0) step.back = false;
      if (step.quietRetry) {
        m_quietRetryFor[ch] = resumed;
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

bool CIPCamMonitor::QuietAfterStall(int ch, IPCamStatus conn, DWORD packet, DWORD now, DWORD resumed) {
  using monitor_internal::Expired;
  using monitor_internal::MsSince;
  DWORD* ages = m_packetAge[ch];
  if (conn != qvCamConnected || packet == 0) {
    std::fill(ages, ages + kPaceTurns, 0);
    return false;
  }
  if (resumed == 0) {
    // Sampled at turns, the age of the last packet reaches the camera's
    // picture gap now and then; a sample beyond the loss bound is no gap.
    const int32_t age = MsSince(now, packet);
    ages[m_packetAgeNext[ch]] = age > 0 && age <= static_cast<int32_t>(kPacketLostMs) ? static_cast<DWORD>(age) : 0;
    m_packetAgeNext[ch] = (m_packetAgeNext[ch] + 1) % kPaceTurns;
    return false;
  }
  if (m_quietRetryFor[ch] == resumed || Expired(now, resumed, kPacketLostMs)) return false;
  const DWORD pace = *std::max_element(ages, ages + kPaceTurns);
  const DWORD quiet = std::max(kResumeQuietMs, 2 * pace);
  const DWORD since = MsSince(packet, resumed) > 0 ? packet : resumed;
  return Expired(now, since, quiet);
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
