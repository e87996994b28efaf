// The monitor's status queries and the sub-stream settings. None of them
// waits for a channel queue.
#include <cstdlib>
#include <cstring>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/IPCamBaseLite.h"
#include "core/IPCamInfo.h"
#include "daemon/IPCamMonitor.h"
#include "daemon/IPCamMonitorInternal.h"
#include "core/IPCamStatus.h"

namespace {

// Answers queries mostly from state kept elsewhere: g_systemInfo for connection, PTZ and pin
// counts, g_statInfo for input and output levels, and the channel's own record for its settings. A
// driver is looked at under cs and the settings under csParam, taken second where both are needed.
// A bad channel or slot, or a missing table, gives a neutral answer: FALSE, 0 or disconnected. The
// sub-stream methods work the other way: they carry the enable keys of dualstreaming.ini into
// g_systemInfo and the driver's sub-stream values into the channel record.
bool SlotOk(long slot) { return slot >= 0 && slot < NUM_OF_IO_SLOTS; }

// Whether sub-streams of the channel are on: its "Enable" key and a model
// that offers them.
BOOL SubStreamEnabled(CIniFile& ini, long ch, const LITE_CONNECT_PARAM& record) {
  const QvString section = CameraIniSection(ch);
  // A channel without the key counts as off, and its model is then not looked up.
  if (ini.GetIntValue("Enable", section.c_str(), 0) == 0) return FALSE;
  // The lookup gets a copy, so nothing it writes can reach the caller's record.
  LITE_CONNECT_PARAM copy = record;
  return IPCamIsSupportDualStreaming(&copy) != kDUAL_STREAM_SUPPORT_NONE;
}

}  // namespace

// Judges the model in param, not the one in the channel's stored record. FALSE means nothing was
// decided and the old flag stays; sub-streams found to be off still return TRUE.
BOOL CIPCamMonitor::ReloadSubStreaming(long ch, const LITE_CONNECT_PARAM* param) {
  if (!IsValidConnectParam(param) || !ChannelOk(ch)) return FALSE;
  char* path = GetIniLocation("dualstreaming.ini", INI_PERM_RO);
  if (!path) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  // The path is ours to free, and freeing it before the open check covers both exits.
  free(path);
  if (!ini.IsOpened()) return FALSE;
  const BOOL enabled = SubStreamEnabled(ini, ch, *param);
  if (g_systemInfo) g_systemInfo->UpdateSubstreamingEnable(ch, enabled);
  return TRUE;
}

BOOL CIPCamMonitor::ReloadSubStreaming() {
  char* path = GetIniLocation("dualstreaming.ini", INI_PERM_RO);
  if (!path) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  for (int c = 0; c < monitor_internal::ChannelCount(); ++c) {
    LITE_CONNECT_PARAM record;
    {
      // Copied out so that the model lookup and the flag update run without csParam.
      CQvAutoLock lock(&m_ch[c].csParam);
      record = m_ch[c].param;
    }
    const BOOL enabled = SubStreamEnabled(ini, c, record);
    if (g_systemInfo) g_systemInfo->UpdateSubstreamingEnable(c, enabled);
  }
  return TRUE;
}

void CIPCamMonitor::UpdateSubStreamParam(long ch, int) {
  if (!ChannelOk(ch)) return;
  // Called on the channel's queue thread, which alone changes the driver.
  CIPCamBaseLite* cam = m_cam[ch].get();
  if (!cam) return;
  m_eMainStreamCompressType[ch] = cam->GetCompressType();
  LITE_CONNECT_PARAM record;
  SUB_STREAM_PARAM sub;
  {
    // The driver works on copies, so csParam is not held during its call. Only sub is stored back
    // afterwards; a change to record is dropped.
    CQvAutoLock lock(&m_ch[ch].csParam);
    record = m_ch[ch].param;
    sub = m_ch[ch].subStream;
  }
  cam->GetSubStreamParam(&record, &sub);
  CQvAutoLock lock(&m_ch[ch].csParam);
  m_ch[ch].subStream = sub;
}

// The returned reference keeps the driver alive after csDriver is released, even if the channel is
// given another one meanwhile. Null when the channel is bad or has no camera.
std::shared_ptr<CIPCamBaseLite> CIPCamMonitor::Driver(long ch) {
  if (!ChannelOk(ch)) return nullptr;
  CQvAutoLock lock(&m_ch[ch].csDriver);
  return m_cam[ch];
}

BOOL CIPCamMonitor::AutoDetectIPCam(LITE_CONNECT_PARAM* param) { return IPCamAutoDetectModel(param); }

IPCamStatus CIPCamMonitor::GetIPCamChStatus(long ch) {
  if (!ChannelOk(ch) || !g_systemInfo) return qvCamDisconnect;
  CQvAutoLock lock(&m_ch[ch].cs);
  // Without a driver the channel reads as disconnected, whatever g_systemInfo holds for it.
  return m_cam[ch] ? g_systemInfo->GetConnectionStatus(ch) : qvCamDisconnect;
}

BOOL CIPCamMonitor::GetAllIPCamChStatus(IPCamStatus* out) {
  if (!out || !g_systemInfo) return FALSE;
  return g_systemInfo->GetAllConnectionStatus(out);
}

BOOL CIPCamMonitor::IsConnectionLost(long ch) {
  if (!ChannelOk(ch) || !g_systemInfo) return FALSE;
  const ReconnectStatus s = g_systemInfo->GetReconnectStatus(ch);
  // A camera being retried is still lost; one in qvReconnectFail is not counted here.
  return s == qvReconnectLost || s == qvReconnectRetry;
}

IPCamStatus CIPCamMonitor::GetDualStreamingConnectionStatus(DUAL_STREAM_TYPE kind, long ch) {
  if (!ChannelOk(ch) || !g_systemInfo) return qvCamDisconnect;
  CQvAutoLock lock(&m_ch[ch].cs);
  return m_cam[ch] ? g_systemInfo->GetDualStreamingConnectionStatus(kind, ch) : qvCamDisconnect;
}

BOOL CIPCamMonitor::GetChannelEnabledStatus(int* out, int count) {
  // A larger array is accepted, but entries past the channels in use are left untouched.
  if (!out || count < monitor_internal::ChannelCount()) return FALSE;
  for (int c = 0; c < monitor_internal::ChannelCount(); ++c) {
    CQvAutoLock lock(&m_ch[c].cs);
    CQvAutoLock paramLock(&m_ch[c].csParam);
    // Enabled means configured, not connected: a driver with a host but port 0 gives 0.
    out[c] = m_cam[c] && m_ch[c].param.HostIP[0] != '\0' && m_ch[c].param.Port > 0 ? 1 : 0;
  }
  return TRUE;
}

BOOL CIPCamMonitor::GetIPCamModelName(long ch, char* out) {
  if (!ChannelOk(ch) || !out) return FALSE;
  CQvAutoLock lock(&m_ch[ch].cs);
  if (!m_cam[ch]) return FALSE;
  CQvAutoLock paramLock(&m_ch[ch].csParam);
  memcpy(out, m_ch[ch].param.ModelName, sizeof(m_ch[ch].param.ModelName));
  // out must hold the whole ModelName field; a name that fills it loses its last character to the
  // terminator.
  out[sizeof(m_ch[ch].param.ModelName) - 1] = '\0';
  return TRUE;
}

BOOL CIPCamMonitor::GetIPCamParam(long ch, LITE_CONNECT_PARAM* out) {
  if (!ChannelOk(ch) || !out) return FALSE;
  CQvAutoLock lock(&m_ch[ch].cs);
  if (!m_cam[ch]) return FALSE;
  {
    CQvAutoLock paramLock(&m_ch[ch].csParam);
    *out = m_ch[ch].param;
  }
  // A mismatch is only reported; the caller still gets the record and TRUE.
  if (out->ID != ch) QV_ASSERT_FAILF("GetIPCamParam: channel %ld holds ID %d", ch, static_cast<int>(out->ID));
  return TRUE;
}

BOOL CIPCamMonitor::GetSubStreamParam(long ch, eCompressType& type, SUB_STREAM_PARAM* out) {
  if (!ChannelOk(ch)) return FALSE;
  // Needs no driver: this is the type UpdateSubStreamParam last stored, and it is set even when
  // out is null.
  type = m_eMainStreamCompressType[ch];
  if (out) {
    CQvAutoLock lock(&m_ch[ch].csParam);
    *out = m_ch[ch].subStream;
  }
  return TRUE;
}

BOOL CIPCamMonitor::IsSupportAudio(long ch) {
  if (!ChannelOk(ch)) return FALSE;
  std::shared_ptr<CIPCamBaseLite> cam = Driver(ch);
  if (!cam) return FALSE;
  PacketType type;
  return cam->GetAudioPacketType(&type);
}

DWORD CIPCamMonitor::GetPTZCapabilty(long ch) {
  if (!ChannelOk(ch) || !g_systemInfo) return 0;
  return g_systemInfo->GetPTZCapabilty(ch);
}

BOOL CIPCamMonitor::GetAllPTZCapabilty(unsigned long* out) {
  if (!out || !g_systemInfo) return FALSE;
  DWORD caps[MAX_NUM_OF_IPCAM];
  if (!g_systemInfo->GetAllPTZCapabilty(caps)) return FALSE;
  // Copied one by one because DWORD and unsigned long may differ in width; out needs
  // MAX_NUM_OF_IPCAM entries, however few channels are in use.
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) out[c] = caps[c];
  return TRUE;
}

int CIPCamMonitor::GetDINum(long slot) { return SlotOk(slot) && g_systemInfo ? g_systemInfo->GetDINum(slot) : 0; }
int CIPCamMonitor::GetDONum(long slot) { return SlotOk(slot) && g_systemInfo ? g_systemInfo->GetDONum(slot) : 0; }

BOOL CIPCamMonitor::GetAllDINum(int* out) {
  if (!out || !g_systemInfo) return FALSE;
  return g_systemInfo->GetAllDINum(out);
}

BOOL CIPCamMonitor::GetAllDONum(int* out) {
  if (!out || !g_systemInfo) return FALSE;
  return g_systemInfo->GetAllDONum(out);
}

// Slots are bounded by NUM_OF_IO_SLOTS, not by the channel count.
DWORD CIPCamMonitor::GetDIStatus(long slot) { return SlotOk(slot) ? g_statInfo.g_dwDIAlert[slot].load() : 0; }
DWORD CIPCamMonitor::GetDOStatus(long slot) { return SlotOk(slot) ? g_statInfo.g_dwDOStatus[slot].load() : 0; }

void CIPCamMonitor::SetMotionValue(long ch, int bHasMotion) {
  if (ChannelOk(ch)) m_MotionValue[ch] = bHasMotion;
}

// A bad channel cannot be told from one without motion.
BOOL CIPCamMonitor::GetMotionValue(long ch) { return ChannelOk(ch) ? m_MotionValue[ch].load() : FALSE; }

void CIPCamMonitor::SetDIValue(long ch, DWORD value) {
  if (ChannelOk(ch)) m_DIValue[ch] = value;
}

DWORD CIPCamMonitor::GetDIValue(long ch) { return ChannelOk(ch) ? m_DIValue[ch].load() : 0; }

void CIPCamMonitor::GetCpuMemStatus(float& cpu, unsigned long& total, unsigned long& free) {
  // CheckCpuMemory replaces the sample under this lock, so the three values belong together.
  CQvAutoLock lock(&m_csCpuMem);
  cpu = m_cpuMemUsage.cpu_usage;
  total = m_cpuMemUsage.mem_total;
  free = m_cpuMemUsage.mem_free;
}
