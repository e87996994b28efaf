// Sub-stream supervision: a kind (QCIF or CIF) runs on every connected
// channel while viewers read either kind, and its per-channel sub-streams
// follow the same reconnect machine as the main stream.
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/IPCamBaseLite.h"
#include "core/IPCamMonitor.h"
#include "core/IPCamMonitorInternal.h"
#include "servers/QVSPServer.h"

using monitor_internal::Expired;

DWORD CIPCamMonitor::GetLastAccessDualStraming(DUAL_STREAM_TYPE kind, int) {
  if (kind == kDUAL_STREAM_QCIF) return m_lastAccessQCIF;
  if (kind == kDUAL_STREAM_CIF) return m_lastAccessCIF;
  return 0;
}

BOOL CIPCamMonitor::CheckDualStreamingStatus(DUAL_STREAM_TYPE kind) {
  const BOOL started = kind == kDUAL_STREAM_QCIF ? m_bQCIF.load() : (kind == kDUAL_STREAM_CIF ? m_bCIF.load() : FALSE);
  if (!started) return FALSE;
  const DWORD last = GetLastAccessDualStraming(kind);
  const DWORD now = GetMsCount();
  return now < last || (last != 0 && now - last <= kSubStreamWatchMs);
}

BOOL CIPCamMonitor::NeedStartDualStreaming(DUAL_STREAM_TYPE kind, int) {
  if (CheckDualStreamingStatus(kind)) return TRUE;
  return CheckDualStreamingStatus(kind == kDUAL_STREAM_CIF ? kDUAL_STREAM_QCIF : kDUAL_STREAM_CIF);
}

BOOL CIPCamMonitor::StartDualStreaming(DUAL_STREAM_TYPE kind, int) {
  if (!SubStreamKindOk(kind)) return FALSE;
  std::atomic<DWORD>& last = kind == kDUAL_STREAM_QCIF ? m_lastAccessQCIF : m_lastAccessCIF;
  const DWORD now = GetMsCount();
  if (now > last) last = now;
  (kind == kDUAL_STREAM_QCIF ? m_bQCIF : m_bCIF) = TRUE;
  IPCamStatus states[MAX_NUM_OF_IPCAM];
  if (GetAllIPCamChStatus(states)) {
    for (int c = 0; c < monitor_internal::ChannelCount(); ++c) {
      if (states[c] != qvCamConnected) continue;
      const IPCamStatus sub = GetDualStreamingConnectionStatus(kind, c);
      if (sub != qvCamConnecting && sub != qvCamConnected) ConnectDualStreamingIPCam(kind, c);
    }
  }
  return TRUE;
}

BOOL CIPCamMonitor::StopDualStreaming(DUAL_STREAM_TYPE kind, int) {
  if (!SubStreamKindOk(kind)) return FALSE;
  if (CheckDualStreamingStatus(kind)) return FALSE;
  std::atomic<BOOL>& started = kind == kDUAL_STREAM_QCIF ? m_bQCIF : m_bCIF;
  if (!started) return TRUE;
  started = FALSE;
  for (int c = 0; c < monitor_internal::ChannelCount(); ++c) DisconnectDualStreamingIPCam(kind, c);
  return TRUE;
}

void CIPCamMonitor::CheckDualStreamingIPCam(DUAL_STREAM_TYPE kind) {
  if (!SubStreamKindOk(kind)) return;
  if (CQVSPServer* live = g_pQvspServer) {
    if (kind == kDUAL_STREAM_QCIF) {
      m_lastAccessQCIF = live->GetLastAccessTime(kLiveSourceQCIF);
    } else {
      m_lastAccessCIF = live->GetLastAccessTime(kLiveSourceCIF);
    }
  }
  for (int ch = 0; ch < monitor_internal::ChannelCount(); ++ch) {
    CQvAutoLock lock(&m_cs[ch]);
    if (m_cam[ch]) CheckSubStream(ch, m_cam[ch], kind, GetMsCount());
  }
}

void CIPCamMonitor::CheckSubStream(long ch, CIPCamBaseLite* cam, DUAL_STREAM_TYPE kind, DWORD now) {
  const IPCamStatus conn = cam->GetDualStreamingConnectStatus(kind);
  const DWORD packet = cam->GetCurrDSPacketTime(kind);
  const DWORD operation = cam->GetDualStreamingLastOperationTime(kind);
  switch (cam->GetDualStreamingReconnectStatus(kind)) {
    case qvReconnectOK:
      if (conn == qvCamConnected && packet != 0 && Expired(now, packet, kPacketLostMs)) {
        SetSubStreamReconnectState(ch, cam, kind, qvReconnectLost);
        DisconnectDualStreamingIPCam(kind, ch);
      } else if (conn == qvCamConnecting && operation != 0 && Expired(now, operation, kConnectHangMs)) {
        SetSubStreamReconnectState(ch, cam, kind, qvReconnectLost);
        DisconnectDualStreamingIPCam(kind, ch);
      }
      break;
    case qvReconnectLost:
      if (operation != 0 && Expired(now, operation, kRetryLostMs)) {
        SetSubStreamReconnectState(ch, cam, kind, qvReconnectRetry);
        ConnectDualStreamingIPCam(kind, ch);
      }
      break;
    case qvReconnectRetry:
      if (conn == qvCamConnected) {
        SetSubStreamReconnectState(ch, cam, kind, qvReconnectOK);
      } else if (operation == 0 || Expired(now, operation, kRetryGiveUpMs)) {
        SetSubStreamReconnectState(ch, cam, kind, qvReconnectLost);
        if (conn != qvCamDisconnect) DisconnectDualStreamingIPCam(kind, ch);
      }
      break;
    case qvReconnectInit:
      SetSubStreamReconnectState(ch, cam, kind, qvReconnectInitOK);
      ConnectDualStreamingIPCam(kind, ch);
      break;
    case qvReconnectInitOK:
      break;
    case qvReconnectFail:
      if (conn == qvCamConnected) {
        SetSubStreamReconnectState(ch, cam, kind, qvReconnectOK);
      } else if (operation != 0 && Expired(now, operation, kRetryFailMs)) {
        SetSubStreamReconnectState(ch, cam, kind, qvReconnectRetry);
        ConnectDualStreamingIPCam(kind, ch);
      }
      break;
    default:
      QV_ASSERT_FAILF("channel %ld: sub-stream %d reconnect state %d", ch, static_cast<int>(kind),
                      static_cast<int>(cam->GetDualStreamingReconnectStatus(kind)));
      break;
  }
}
