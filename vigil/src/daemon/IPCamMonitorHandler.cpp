// The channel queues' handler: what a channel's own thread does for each
// request. Only this thread creates, connects, disconnects and removes the
// channel's driver, so it calls the driver without the channel lock and
// takes the lock only to install or remove it.
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "core/IPCamBaseLite.h"
#include "daemon/IPCamMonitor.h"
#include "daemon/IPCamMonitorInternal.h"
#include "core/IPCamStatus.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"

namespace {

constexpr int kRecordSize = sizeof(LITE_CONNECT_PARAM);

// The reconnect rule after a connect attempt: a first connect decides
// between OK and Lost, a failed connect of a healthy stream becomes Fail.
bool NextReconnectState(ReconnectStatus current, BOOL connected, ReconnectStatus* next) {
  if (current == qvReconnectInitOK) {
    *next = connected ? qvReconnectOK : qvReconnectLost;
    return true;
  }
  if (current == qvReconnectOK && !connected) {
    *next = qvReconnectFail;
    return true;
  }
  // A retry the camera refused is over: the next waits its turn.
  if (current == qvReconnectRetry && !connected) {
    *next = qvReconnectLost;
    return true;
  }
  return false;
}

void PushIODevices() {
  if (g_pQvspServer) g_pQvspServer->SendIODeviceInfoToLiveViewer();
}

}  // namespace

int CIPCamMonitor::MsgQueueHandler(LITE_MSG msg, void* param, int size, CQvEvent* done, long ch, void* context) {
  CIPCamMonitor* self = static_cast<CIPCamMonitor*>(context);
  if (!self) {
    QV_ASSERT_FAIL();
    if (!done) delete[] static_cast<BYTE*>(param);
    return 0;
  }
  std::shared_ptr<SyncRequest> request;
  if (done) {
    // A synchronous request: the handler works on the request's own copy,
    // which stays alive here even when its sender has stopped waiting.
    request = self->TakeSyncRequest(ch, done);
    if (!request) {
      QV_ASSERT_FAILF("channel %ld: unknown synchronous request %d", ch, static_cast<int>(msg));
      return 0;
    }
    param = param ? request->block : nullptr;
  }
  self->HandleMessage(msg, param, size, ch);
  if (done) {
    request->done.Set();
  } else {
    delete[] static_cast<BYTE*>(param);
  }
  return 0;
}

void CIPCamMonitor::HandleMessage(LITE_MSG msg, void* param, int size, long ch) {
  if (!ChannelOk(ch)) {
    QV_ASSERT_FAILF("handler: channel %ld", ch);
    return;
  }
  if (msg == LITE_MSG_DESTROY || msg == LITE_MSG_CONNECT || msg == LITE_MSG_DISCONNECT || msg == LITE_MSG_CREATE) {
    g_statInfo.ClearCallbackStatistics(static_cast<int>(ch));
  }
  switch (msg) {
    case LITE_MSG_DESTROY: OnDestroy(ch, param, size); break;
    case LITE_MSG_CONNECT: OnConnect(ch, param, size); break;
    case LITE_MSG_DISCONNECT: OnDisconnect(ch, param, size); break;
    case LITE_MSG_CREATE: OnCreate(ch, param, size); break;
    case LITE_MSG_GOTO_PRESET: OnGotoPreset(ch, param, size); break;
    case LITE_MSG_CONNECT_QCIF: OnConnectSubStream(ch, kDUAL_STREAM_QCIF); break;
    case LITE_MSG_CONNECT_CIF: OnConnectSubStream(ch, kDUAL_STREAM_CIF); break;
    case LITE_MSG_DISCONNECT_QCIF: OnDisconnectSubStream(ch, kDUAL_STREAM_QCIF); break;
    case LITE_MSG_DISCONNECT_CIF: OnDisconnectSubStream(ch, kDUAL_STREAM_CIF); break;
    default: QV_ASSERT_FAILF("channel %ld: message %d", ch, static_cast<int>(msg)); break;
  }
}

void CIPCamMonitor::SetReconnectState(long ch, CIPCamBaseLite* cam, ReconnectStatus s) {
  cam->SetReconnectStatus(s);
  if (g_systemInfo) g_systemInfo->UpdateReconnectStatus(ch, s);
}

void CIPCamMonitor::SetSubStreamReconnectState(long ch, CIPCamBaseLite* cam, DUAL_STREAM_TYPE kind, ReconnectStatus s) {
  cam->SetDualStreamingReconnectStatus(kind, s);
  if (g_systemInfo) g_systemInfo->UpdateDualStreamingReconnectStatus(kind, ch, s);
}

void CIPCamMonitor::PublishState(long ch, IPCamStatus status, DWORD caps, int diNum, int doNum) {
  UpdateSubStreamParam(ch);
  if (g_systemInfo) {
    g_systemInfo->UpdatePTZCapabilty(ch, caps);
    g_systemInfo->UpdateConnectionStatus(ch, status);
    g_systemInfo->UpdateDINum(ch, diNum);
    g_systemInfo->UpdateDONum(ch, doNum);
  }
  PushIODevices();
}

void CIPCamMonitor::OnDestroy(long ch, void* param, int size) {
  if (param || size != 0) QV_ASSERT_FAIL();
  CIPCamBaseLite* cam = m_cam[ch].get();
  // Receivers must be stopped and joined before the driver goes; a destroy
  // that did not follow a disconnect does that first.
  if (cam && cam->GetChStatus() != qvCamDisconnect && !cam->OnDisconnectBase()) QV_ASSERT_FAIL();
  std::shared_ptr<CIPCamBaseLite> removed;
  {
    CQvAutoLock lock(&m_ch[ch].cs);
    ClearPublishedState(ch);
    {
      CQvAutoLock driverLock(&m_ch[ch].csDriver);
      removed.swap(m_cam[ch]);
    }
    CQvAutoLock paramLock(&m_ch[ch].csParam);
    memset(&m_ch[ch].param, 0, sizeof(m_ch[ch].param));
  }
  // Released outside the channel lock: a slow destructor must not hold up
  // the timers. A call still running on the driver (a PTZ move) keeps it
  // until it returns; no new one can reach it.
  removed.reset();
}

void CIPCamMonitor::OnConnect(long ch, void* param, int size) {
  LITE_CONNECT_PARAM* record = static_cast<LITE_CONNECT_PARAM*>(param);
  if (!record || size != kRecordSize || record->ID != ch) {
    QV_ASSERT_FAILF("connect: channel %ld parameter size %d", ch, size);
    if (size != kRecordSize) record = nullptr;
  }
  CIPCamBaseLite* cam = m_cam[ch].get();
  IPCamStatus status = qvCamDisconnect;
  DWORD caps = 0;
  int diNum = 0;
  int doNum = 0;
  BOOL connected = FALSE;
  if (cam) {
    if (g_systemInfo) g_systemInfo->UpdateConnectionStatus(ch, qvCamConnecting);
    connected = record ? cam->OnConnectBase(record) : FALSE;
    if (record) record->Result = connected;
    ReconnectStatus next;
    if (NextReconnectState(cam->GetReconnectStatus(), connected, &next)) SetReconnectState(ch, cam, next);
    if (connected) {
      {
        // The patrol timer and the PTZ callers use the patrol record under
        // the channel lock.
        CQvAutoLock lock(&m_ch[ch].cs);
        cam->TakePatrolOwner();
      }
      status = cam->GetChStatus();
      caps = cam->GetPTZCapabilty();
      diNum = cam->GetDINum();
      doNum = cam->GetDONum();
    }
  } else {
    QV_ASSERT_FAILF("connect: channel %ld has no driver", ch);
    if (record) record->Result = FALSE;
  }
  PublishState(ch, status, caps, diNum, doNum);
  // A receiver may have moved the driver's status on since it was read, and
  // published that before the old value went out: the table ends as the
  // driver stands.
  if (connected && g_systemInfo) {
    for (IPCamStatus now = cam->GetChStatus(); now != status; now = cam->GetChStatus()) {
      status = now;
      g_systemInfo->UpdateConnectionStatus(ch, status);
    }
  }
}

void CIPCamMonitor::OnDisconnect(long ch, void* param, int size) {
  if (param || size != 0) QV_ASSERT_FAIL();
  CIPCamBaseLite* cam = m_cam[ch].get();
  if (cam) {
    if (g_systemInfo) g_systemInfo->UpdateConnectionStatus(ch, qvCamDisconnect);
    if (!cam->OnDisconnectBase()) QV_ASSERT_FAILF("channel %ld: disconnect failed", ch);
    SetMotionValue(ch, FALSE);
    if (g_pQvspServer) {
      CLivePacketPool* pool = g_pQvspServer->GetLiveSource(kLiveSourceOriginal);
      if (pool) pool->PutHeader(static_cast<int>(ch), nullptr, 0);
    }
    if (g_pRecordFileManager && g_pRecordFileManager->IsStarted(static_cast<int>(ch))) {
      g_pRecordFileManager->ConnectLost(ch);
    }
  } else {
    QV_ASSERT_FAILF("disconnect: channel %ld has no driver", ch);
  }
  ClearPublishedState(ch);
}

void CIPCamMonitor::OnCreate(long ch, void* param, int size) {
  LITE_CONNECT_PARAM* record = static_cast<LITE_CONNECT_PARAM*>(param);
  if (!record || size != kRecordSize) {
    QV_ASSERT_FAILF("create: channel %ld parameter size %d", ch, size);
    return;
  }
  if (m_cam[ch]) {
    // The callers destroy before they create; a driver left here would keep
    // its receivers running with nobody to stop them, so it is replaced.
    QV_ASSERT_FAILF("create: channel %ld already has a driver", ch);
    OnDestroy(ch, nullptr, 0);
  }
  std::shared_ptr<CIPCamBaseLite> cam;
  for (int i = 0; i < monitor_internal::g_manufactorCount; ++i) {
    const ManufactorModuleItem& row = monitor_internal::g_manufactorList[i];
    if (row.manufactor == record->Manufacturer && row.enabled && row.createFunc) {
      cam.reset(row.createFunc());
      break;
    }
  }
  if (cam) {
    record->Result = TRUE;
    record->ID = ch;
    CQvAutoLock lock(&m_ch[ch].cs);
    {
      CQvAutoLock driverLock(&m_ch[ch].csDriver);
      m_cam[ch] = cam;
    }
    {
      CQvAutoLock paramLock(&m_ch[ch].csParam);
      m_ch[ch].param = *record;
    }
    if (record->bInitCreate) SetReconnectState(ch, cam.get(), qvReconnectInit);
  } else {
    QV_ASSERT_FAILF("create: channel %ld has no factory for family %d", ch, static_cast<int>(record->Manufacturer));
  }
  ReloadSubStreaming(ch, record);
}

void CIPCamMonitor::OnGotoPreset(long ch, void* param, int size) {
  if (!param || size != 4) {
    QV_ASSERT_FAILF("goto preset: channel %ld parameter size %d", ch, size);
    if (!param || size < 4) return;
  }
  CIPCamBaseLite* cam = m_cam[ch].get();
  if (!cam) {
    QV_ASSERT_FAILF("goto preset: channel %ld has no driver", ch);
    return;
  }
  int32_t number;
  memcpy(&number, param, sizeof(number));
  cam->GoToPreset(static_cast<BYTE>(number & 0xFF));
}

void CIPCamMonitor::OnConnectSubStream(long ch, DUAL_STREAM_TYPE kind) {
  CIPCamBaseLite* cam = m_cam[ch].get();
  if (!cam) return;
  if (g_systemInfo) g_systemInfo->UpdateDualStreamingConnectionStatus(kind, ch, qvCamConnecting);
  const BOOL connected = cam->OnDualStreamingConnectBase(kind);
  ReconnectStatus next;
  if (NextReconnectState(cam->GetDualStreamingReconnectStatus(kind), connected, &next)) {
    SetSubStreamReconnectState(ch, cam, kind, next);
  }
  if (g_systemInfo) {
    g_systemInfo->UpdateDualStreamingConnectionStatus(
        kind, ch, connected ? cam->GetDualStreamingConnectStatus(kind) : qvCamDisconnect);
  }
}

void CIPCamMonitor::OnDisconnectSubStream(long ch, DUAL_STREAM_TYPE kind) {
  CIPCamBaseLite* cam = m_cam[ch].get();
  if (!cam) return;
  if (g_systemInfo) g_systemInfo->UpdateDualStreamingConnectionStatus(kind, ch, qvCamDisconnect);
  cam->OnDualStreamingDisconnectBase(kind);
  if (g_pQvspServer) {
    CLivePacketPool* pool = g_pQvspServer->GetLiveSource(kind == kDUAL_STREAM_QCIF ? kLiveSourceQCIF : kLiveSourceCIF);
    if (pool) {
      pool->PutHeader(static_cast<int>(ch), nullptr, 0);
      pool->ClearPacketQueue(static_cast<int>(ch));
    }
  }
}
