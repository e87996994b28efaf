// Sub-stream supervision: a kind (QCIF or CIF) runs on every connected
// channel while viewers read either kind, and its per-channel sub-streams
// follow the same reconnect machine as the main stream.
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/IPCamBaseLite.h"
#include "daemon/IPCamMonitor.h"
#include "daemon/IPCamMonitorInternal.h"
#include "servers/QVSPServer.h"

// Zero stands for no recorded read and is also the answer for an unknown kind;
// CheckDualStreamingStatus takes it as not watched.
DWORD CIPCamMonitor::GetLastAccessDualStraming(DUAL_STREAM_TYPE kind, int) {
  if (kind == kDUAL_STREAM_QCIF) return m_lastAccessQCIF;
  if (kind == kDUAL_STREAM_CIF) return m_lastAccessCIF;
  return 0;
}

BOOL CIPCamMonitor::CheckDualStreamingStatus(DUAL_STREAM_TYPE kind) {
  const BOOL started = kind == kDUAL_STREAM_QCIF ? m_bQCIF.load() : (kind == kDUAL_STREAM_CIF ? m_bCIF.load() : FALSE);
  if (!started) return FALSE;
  // The flag alone is not enough: a started kind whose last read lies 60000 ms of run time back
  // gives FALSE, one at 59999 ms still TRUE.
  const DWORD last = GetLastAccessDualStraming(kind);
  // Counted in time the recorder ran; a read stamped ahead of now counts as
  // watched, like one just now.
  return last != 0 && QvRunClock().RanSince(last, GetMsCount()) <= kSubStreamWatchMs;
}

BOOL CIPCamMonitor::NeedStartDualStreaming(DUAL_STREAM_TYPE kind, int) {
  if (CheckDualStreamingStatus(kind)) return TRUE;
  // Either kind's viewers keep both wanted: with only CIF being read, a query for QCIF is TRUE as
  // well.
  return CheckDualStreamingStatus(kind == kDUAL_STREAM_CIF ? kDUAL_STREAM_QCIF : kDUAL_STREAM_CIF);
}

BOOL CIPCamMonitor::StartDualStreaming(DUAL_STREAM_TYPE kind, int) {
  if (!SubStreamKindOk(kind)) return FALSE;
  std::atomic<DWORD>& last = kind == kDUAL_STREAM_QCIF ? m_lastAccessQCIF : m_lastAccessCIF;
  const DWORD now = GetMsCount();
  // The stamp goes in before the flag, so a thread that sees the kind started does not judge it by
  // the stamp of an earlier session.
  if (last == 0 || monitor_internal::MsSince(now, last) > 0) last = now;
  (kind == kDUAL_STREAM_QCIF ? m_bQCIF : m_bCIF) = TRUE;
  IPCamStatus states[MAX_NUM_OF_IPCAM];
  if (GetAllIPCamChStatus(states)) {
    for (int c = 0; c < monitor_internal::ChannelCount(); ++c) {
      if (states[c] != qvCamConnected) continue;
      const IPCamStatus sub = GetDualStreamingConnectionStatus(kind, c);
      // A sub-stream already connecting or connected is left alone, so another viewer does not
      // restart it.
      if (sub != qvCamConnecting && sub != qvCamConnected) ConnectDualStreamingIPCam(kind, c);
    }
  }
  return TRUE;
}

BOOL CIPCamMonitor::StopDualStreaming(DUAL_STREAM_TYPE kind, int) {
  if (!SubStreamKindOk(kind)) return FALSE;
  // A viewer leaving does not end the kind at once: with a read 10 s ago this gives FALSE and
  // nothing is disconnected.
  if (CheckDualStreamingStatus(kind)) return FALSE;
  std::atomic<BOOL>& started = kind == kDUAL_STREAM_QCIF ? m_bQCIF : m_bCIF;
  if (!started) return TRUE;
  started = FALSE;
  for (int c = 0; c < monitor_internal::ChannelCount(); ++c) DisconnectDualStreamingIPCam(kind, c);
  return TRUE;
}

void CIPCamMonitor::CheckDualStreamingIPCam(DUAL_STREAM_TYPE kind) { CheckDualStreamingIPCamAt(kind, GetMsCount()); }

void CIPCamMonitor::CheckDualStreamingIPCamAt(DUAL_STREAM_TYPE kind, DWORD now) {
  if (!SubStreamKindOk(kind)) return;
  if (CQVSPServer* live = g_pQvspServer) {
    if (kind == kDUAL_STREAM_QCIF) {
      // The server's own read time replaces the stamp StartDualStreaming left; without a live
      // server that stamp stands.
      m_lastAccessQCIF = live->GetLastAccessTime(kLiveSourceQCIF);
    } else {
      m_lastAccessCIF = live->GetLastAccessTime(kLiveSourceCIF);
    }
  }
  for (int ch = 0; ch < monitor_internal::ChannelCount(); ++ch) {
    monitor_internal::ReconnectStep step;
    {
      // OnDestroy takes the driver out under this same lock, so the raw pointer stays valid to the
      // end of the block. The step is kept outside it for the posts below.
      CQvAutoLock lock(&m_ch[ch].cs);
      CIPCamBaseLite* cam = m_cam[ch].get();
      if (!cam) continue;
      const ReconnectStatus state = cam->GetDualStreamingReconnectStatus(kind);
      monitor_internal::StreamClock t;
      t.now = now;
      t.ran = &QvRunClock();
      step = monitor_internal::DecideReconnect(state, cam->GetDualStreamingConnectStatus(kind),
                                               cam->GetCurrDSPacketTime(kind),
                                               cam->GetDualStreamingLastOperationTime(kind), t);
      if (!step.known) {
        QV_ASSERT_FAILF("channel %d: sub-stream %d reconnect state %d", ch, static_cast<int>(kind),
                        static_cast<int>(state));
      }
      // Stored before the request is posted, because OnConnectSubStream works from this state: a
      // retry that fails there turns to lost. Stored afterwards, it could overwrite the handler's
      // result.
      if (step.change) SetSubStreamReconnectState(ch, cam, kind, step.next);
    }
    if (step.action == monitor_internal::ReconnectAction::kDisconnect) DisconnectDualStreamingIPCam(kind, ch);
    if (step.action == monitor_internal::ReconnectAction::kConnect) ConnectDualStreamingIPCam(kind, ch);
  }
}
