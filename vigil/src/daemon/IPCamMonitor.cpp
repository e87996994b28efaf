// The camera monitor's life cycle and request operations.
#include "daemon/IPCamMonitor.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "base/utils.h"
#include "core/IPCamBaseLite.h"
#include "daemon/IPCamMonitorInternal.h"

// The factory table is the daemon's family table (IPCamInfoFamily.cpp).
namespace monitor_internal {
const ManufactorModuleItem* g_manufactorList = CIPCamMonitor::sm_manufactor_list;
int g_manufactorCount = CIPCamMonitor::sm_manufactor_count;
}  // namespace monitor_internal

CManufactorListOverride::CManufactorListOverride(const ManufactorModuleItem* list, int count)
    : m_prevList(monitor_internal::g_manufactorList), m_prevCount(monitor_internal::g_manufactorCount) {
  monitor_internal::g_manufactorList = list;
  monitor_internal::g_manufactorCount = count;
}

CManufactorListOverride::~CManufactorListOverride() {
  monitor_internal::g_manufactorList = m_prevList;
  monitor_internal::g_manufactorCount = m_prevCount;
}

bool CIPCamMonitor::ChannelOk(long ch) { return ch >= 0 && ch < monitor_internal::ChannelCount(); }

BOOL CIPCamMonitor::PostCopy(LITE_MSG msg, const void* src, int size, long ch) {
  BYTE* block = new BYTE[size];
  memcpy(block, src, size);
  const BOOL ok = PostMessage(msg, block, size, ch);
  if (!ok) delete[] block;
  return ok;
}

bool CIPCamMonitor::QueueRunning(long ch, const char* caller) {
  if (m_queue[ch].Enabled()) return true;
  QV_ASSERT_FAILF("%s: channel %ld queue not running", caller, ch);
  return false;
}

CIPCamMonitor::CIPCamMonitor()
    : m_cpuMemUsage{0.0f, 0, 0},
      m_bQCIF(FALSE),
      m_lastAccessQCIF(0),
      m_bCIF(FALSE),
      m_lastAccessCIF(0),
      m_lastDiskCheckMs(0),
      m_diskCheckStarted(FALSE) {
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
    m_MotionValue[c] = FALSE;
    m_DIValue[c] = 0;
    m_eMainStreamCompressType[c] = COMPRESS_NONE;
  }
  for (int c = 0; c < monitor_internal::ChannelCount(); ++c) {
    if (!m_queue[c].Create(MsgQueueHandler, c, this)) QV_ASSERT_FAILF("channel %d queue did not start", c);
  }
}

CIPCamMonitor::~CIPCamMonitor() {
  Stop();
  // The queues run their pending disconnect and destroy requests first.
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
    if (m_queue[c].Enabled()) m_queue[c].Close();
  }
  // The other timers' handlers use members below; end them before those go.
  m_timer_disk.Stop();
  m_timer_patrol.Stop();
  m_timer_od.Stop();
  m_timer_pulse.Stop();
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
    CQvAutoLock lock(&m_ch[c].csSync);
    m_ch[c].sync.clear();
  }
}

BOOL CIPCamMonitor::Start() {
  for (int c = 0; c < monitor_internal::ChannelCount(); ++c) {
    if (!m_queue[c].Enabled()) return FALSE;
  }
  BOOL ok = m_timer.Start(TimerHandler, this, kHousekeepingMs, 0);
  // Asks the dynamic-DNS worker process to load its settings. The folder is
  // world-writable and the name fixed: a link planted there is not followed.
  if (!QvWriteFileNoFollow(QvRootPath("/tmp/ddns_ini_updated").c_str(), std::string(), FALSE)) QV_ASSERT_FAIL();
  ok = m_timer_disk.Start(TimerDiskHandler, this, 2000, 1000) && ok;
  ok = m_timer_patrol.Start(TimerPatrolHandler, this, 300, 1000) && ok;
  ok = m_timer_od.Start(TimerOutputDurationHandler, this, 300, 1000) && ok;
  ok = m_timer_pulse.Start(TimerPulseHandler, this, kPulseMs, 0) && ok;
  return ok;
}

BOOL CIPCamMonitor::Stop() {
  m_timer.Stop();
  std::vector<std::shared_ptr<SyncRequest>> destroyed;
  for (int c = 0; c < monitor_internal::ChannelCount(); ++c) {
    if (!m_queue[c].Enabled()) {
      QV_ASSERT_FAILF("Stop: channel %d queue not running", c);
      continue;
    }
    PostMessage(LITE_MSG_DISCONNECT, nullptr, 0, c);
    DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, c);
    DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, c);
    auto request = std::make_shared<SyncRequest>();
    if (PostSyncRequest(LITE_MSG_DESTROY, request, false, 0, c)) destroyed.push_back(request);
  }
  // The channels disconnect side by side; the process may end right after
  // this, and a camera left with its session keeps it until its own
  // time-out. A driver held longer by its camera is left to the end. Real
  // time: a test's clock may stand.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
  for (const std::shared_ptr<SyncRequest>& request : destroyed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !request->done.TimedWait(static_cast<DWORD>(left.count()))) break;
  }
  QvRemoveFile(QvRootPath("/var/zylo/vornstatus").c_str());
  return TRUE;
}

BOOL CIPCamMonitor::PostMessage(LITE_MSG msg, void* param, int size, long ch) {
  if (!ChannelOk(ch)) {
    QV_ASSERT_FAILF("PostMessage: channel %ld", ch);
    return FALSE;
  }
  if (!QueueRunning(ch, "PostMessage")) return FALSE;
  if (param) {
    if (size == static_cast<int>(sizeof(LITE_CONNECT_PARAM))) {
      static_cast<LITE_CONNECT_PARAM*>(param)->Result = FALSE;
    } else if (size != 4) {
      QV_ASSERT_FAILF("PostMessage: parameter size %d", size);
    }
  }
  return m_queue[ch].PostMsg(msg, param, size, nullptr);
}

BOOL CIPCamMonitor::SendMessage(LITE_MSG msg, void* param, int size, long ch) {
  QV_ASSERT_FAILF("SendMessage: message %d channel %ld", static_cast<int>(msg), ch);
  if (!ChannelOk(ch)) {
    QV_ASSERT_FAILF("SendMessage: channel %ld", ch);
    return FALSE;
  }
  if (!m_queue[ch].Enabled()) QV_ASSERT_FAILF("SendMessage: channel %ld queue not running", ch);
  auto request = std::make_shared<SyncRequest>();
  int copySize = 0;
  if (param) {
    if (size == static_cast<int>(sizeof(LITE_CONNECT_PARAM))) {
      static_cast<LITE_CONNECT_PARAM*>(param)->Result = FALSE;
    } else {
      QV_ASSERT_FAILF("SendMessage: parameter size %d", size);
    }
    copySize = size < 0 ? 0 : std::min(size, static_cast<int>(sizeof(request->block)));
    memset(request->block, 0, sizeof(request->block));
    memcpy(request->block, param, copySize);
  }
  if (!PostSyncRequest(msg, request, param != nullptr, size, ch) || !request->done.Wait(m_sendTimeoutMs)) return FALSE;
  if (copySize > 0) memcpy(param, request->block, copySize);
  return TRUE;
}

BOOL CIPCamMonitor::PostSyncRequest(LITE_MSG msg, const std::shared_ptr<SyncRequest>& request, bool withBlock, int size,
                                    long ch) {
  // Keeps m_ch[ch].sync in the queue's order (TakeSyncRequest relies on it).
  CQvAutoLock order(&m_ch[ch].csSyncPost);
  {
    CQvAutoLock lock(&m_ch[ch].csSync);
    m_ch[ch].sync.push_back(request);
  }
  const BOOL posted = m_queue[ch].PostMsg(msg, withBlock ? request->block : nullptr, size, &request->done);
  if (!posted) {
    CQvAutoLock lock(&m_ch[ch].csSync);
    m_ch[ch].sync.pop_back();
  }
  return posted;
}

std::shared_ptr<CIPCamMonitor::SyncRequest> CIPCamMonitor::TakeSyncRequest(long ch, CQvEvent* done) {
  if (!ChannelOk(ch)) return nullptr;
  CQvAutoLock lock(&m_ch[ch].csSync);
  std::vector<std::shared_ptr<SyncRequest>>& list = m_ch[ch].sync;
  for (size_t i = 0; i < list.size(); ++i) {
    if (&list[i]->done != done) continue;
    std::shared_ptr<SyncRequest> found = list[i];
    // Requests posted earlier were handled or superseded by now: the queue
    // hands requests over in posting order.
    list.erase(list.begin(), list.begin() + i + 1);
    return found;
  }
  return nullptr;
}

BOOL CIPCamMonitor::IsValidConnectParam(const LITE_CONNECT_PARAM* p) {
  if (!p || p->HostIP[0] == '\0') return FALSE;
  if (p->Brand < 1 || p->Brand >= LITE_BRAND_LAST) return FALSE;
  if (p->Manufacturer < 1 || p->Manufacturer >= LITE_MANUFACTORER_LAST) return FALSE;
  if (!IsSafeString(p->ModelName, sizeof(p->ModelName), nullptr) ||
      !IsSafeString(p->HostIP, sizeof(p->HostIP), nullptr) ||
      !IsSafeString(p->UserName, sizeof(p->UserName), nullptr) ||
      !IsSafeString(p->Password, sizeof(p->Password), nullptr)) {
    return FALSE;
  }
  return p->Protocol >= LITE_PROTOCOL_TCP && p->Protocol <= LITE_PROTOCOL_HTTP;
}

BOOL CIPCamMonitor::CreateIPCam(LITE_CONNECT_PARAM* param, BOOL bInitCreate, BOOL fSync) {
  if (!IsValidConnectParam(param) || !ChannelOk(param->ID)) return FALSE;
  param->bInitCreate = bInitCreate;
  const long ch = param->ID;
  if (!QueueRunning(ch, "CreateIPCam")) return FALSE;
  if (fSync) return SendMessage(LITE_MSG_CREATE, param, sizeof(*param), ch);
  BOOL ok = PostCopy(LITE_MSG_CREATE, param, sizeof(*param), ch);
  if (ok && !bInitCreate) ok = PostCopy(LITE_MSG_CONNECT, param, sizeof(*param), ch);
  return ok;
}

BOOL CIPCamMonitor::ConnectIPCam(long ch, BOOL fSync) {
  if (!ChannelOk(ch)) return FALSE;
  LITE_CONNECT_PARAM record;
  {
    CQvAutoLock lock(&m_ch[ch].csParam);
    record = m_ch[ch].param;
  }
  if (record.ID != ch) QV_ASSERT_FAILF("ConnectIPCam: channel %ld holds ID %d", ch, static_cast<int>(record.ID));
  if (!IsValidConnectParam(&record) || record.ID != ch) return FALSE;
  if (!QueueRunning(ch, "ConnectIPCam")) return FALSE;
  if (fSync) return SendMessage(LITE_MSG_CONNECT, &record, sizeof(record), ch) ? record.Result : FALSE;
  return PostCopy(LITE_MSG_CONNECT, &record, sizeof(record), ch);
}

BOOL CIPCamMonitor::DisconnectIPCam(long ch, BOOL fSync) {
  if (!ChannelOk(ch)) return FALSE;
  if (!QueueRunning(ch, "DisconnectIPCam")) return FALSE;
  if (fSync) {
    SendMessage(LITE_MSG_DISCONNECT, nullptr, 0, ch);
    return TRUE;
  }
  return PostMessage(LITE_MSG_DISCONNECT, nullptr, 0, ch);
}

BOOL CIPCamMonitor::DestroyIPCam(long ch, BOOL fSync) {
  if (!ChannelOk(ch)) return FALSE;
  if (!QueueRunning(ch, "DestroyIPCam")) return FALSE;
  if (fSync) {
    QV_ASSERT_FAILF("DestroyIPCam: synchronous destroy of channel %ld", ch);
    if (!SendMessage(LITE_MSG_DISCONNECT, nullptr, 0, ch)) QV_ASSERT_FAIL();
    DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, ch);
    DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, ch);
    if (!SendMessage(LITE_MSG_DESTROY, nullptr, 0, ch)) QV_ASSERT_FAIL();
    return TRUE;
  }
  if (!PostMessage(LITE_MSG_DISCONNECT, nullptr, 0, ch)) QV_ASSERT_FAIL();
  DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, ch);
  DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, ch);
  if (!PostMessage(LITE_MSG_DESTROY, nullptr, 0, ch)) QV_ASSERT_FAIL();
  return TRUE;
}

BOOL CIPCamMonitor::ConnectDualStreamingIPCam(DUAL_STREAM_TYPE kind, int ch) {
  if (!ChannelOk(ch) || !SubStreamKindOk(kind)) return FALSE;
  return PostMessage(static_cast<LITE_MSG>(LITE_MSG_DUALSTREAMING_CONNECT_BEGIN + kind), nullptr, 0, ch);
}

BOOL CIPCamMonitor::DisconnectDualStreamingIPCam(DUAL_STREAM_TYPE kind, int ch) {
  if (!ChannelOk(ch) || !SubStreamKindOk(kind)) return FALSE;
  return PostMessage(static_cast<LITE_MSG>(LITE_MSG_DUALSTREAMING_DISCONNECT_BEGIN + kind), nullptr, 0, ch);
}
