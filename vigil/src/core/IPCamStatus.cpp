#include "core/IPCamStatus.h"

#include "base/Globals.h"
#include "base/QvAssert.h"

// Declared with the other process-wide state in base/Globals.h.
NVRStatisticsInfo g_statInfo;

NVRStatusInfo::NVRStatusInfo() {
  for (int i = 0; i < MAX_NUM_OF_IPCAM; ++i) {
    m_ReconnectStatus[i] = qvReconnectInit;
    m_ConnectionStatus[i] = qvCamDisconnect;
    m_PTZCapabilty[i] = 0;
    m_QCIFReconnectStatus[i] = qvReconnectInit;
    m_QCIFConnectionStatus[i] = qvCamDisconnect;
    m_CIFReconnectStatus[i] = qvReconnectInit;
    m_CIFConnectionStatus[i] = qvCamDisconnect;
    m_bSubstreamingEnabled[i] = FALSE;
  }
  for (int i = 0; i < NUM_OF_IO_SLOTS; ++i) {
    m_DINum[i] = 0;
    m_DONum[i] = 0;
  }
}

NVRStatusInfo::~NVRStatusInfo() = default;

bool NVRStatusInfo::ChannelOk(long channel) { return channel >= 0 && channel < NUM_OF_IPCAM; }

bool NVRStatusInfo::SlotOk(long slot) { return slot >= 0 && slot < NUM_OF_IO_SLOTS; }

void NVRStatusInfo::UpdateReconnectStatus(long channel, ReconnectStatus status) {
  if (!QV_CHECK(ChannelOk(channel))) return;
  CQvAutoLock lock(&m_csReconnect);
  m_ReconnectStatus[channel] = status;
}

ReconnectStatus NVRStatusInfo::GetReconnectStatus(long channel) {
  if (!QV_CHECK(ChannelOk(channel))) return qvReconnectInit;
  CQvAutoLock lock(&m_csReconnect);
  return m_ReconnectStatus[channel];
}

void NVRStatusInfo::UpdateConnectionStatus(long channel, IPCamStatus status) {
  if (!QV_CHECK(ChannelOk(channel))) return;
  CQvAutoLock lock(&m_csConnection);
  m_ConnectionStatus[channel] = status;
}

IPCamStatus NVRStatusInfo::GetConnectionStatus(long channel) {
  if (!QV_CHECK(ChannelOk(channel))) return qvCamDisconnect;
  CQvAutoLock lock(&m_csConnection);
  return m_ConnectionStatus[channel];
}

BOOL NVRStatusInfo::GetAllConnectionStatus(IPCamStatus* out) {
  if (out == nullptr) return FALSE;
  CQvAutoLock lock(&m_csConnection);
  for (int i = 0; i < MAX_NUM_OF_IPCAM; ++i) out[i] = m_ConnectionStatus[i];
  return TRUE;
}

void NVRStatusInfo::UpdatePTZCapabilty(long channel, DWORD caps) {
  if (!QV_CHECK(ChannelOk(channel))) return;
  CQvAutoLock lock(&m_csPTZCap);
  m_PTZCapabilty[channel] = caps;
}

DWORD NVRStatusInfo::GetPTZCapabilty(long channel) {
  if (!QV_CHECK(ChannelOk(channel))) return 0;
  CQvAutoLock lock(&m_csPTZCap);
  return m_PTZCapabilty[channel];
}

BOOL NVRStatusInfo::GetAllPTZCapabilty(DWORD* out) {
  if (out == nullptr) return FALSE;
  CQvAutoLock lock(&m_csPTZCap);
  for (int i = 0; i < MAX_NUM_OF_IPCAM; ++i) out[i] = m_PTZCapabilty[i];
  return TRUE;
}

void NVRStatusInfo::UpdateDINum(long slot, int count) {
  if (!QV_CHECK(SlotOk(slot))) return;
  CQvAutoLock lock(&m_csDINum);
  m_DINum[slot] = count;
}

void NVRStatusInfo::UpdateDONum(long slot, int count) {
  if (!QV_CHECK(SlotOk(slot))) return;
  CQvAutoLock lock(&m_csDONum);
  m_DONum[slot] = count;
}

int NVRStatusInfo::GetDINum(long slot) {
  if (!QV_CHECK(SlotOk(slot))) return 0;
  CQvAutoLock lock(&m_csDINum);
  return m_DINum[slot];
}

int NVRStatusInfo::GetDONum(long slot) {
  if (!QV_CHECK(SlotOk(slot))) return 0;
  CQvAutoLock lock(&m_csDONum);
  return m_DONum[slot];
}

BOOL NVRStatusInfo::GetAllDINum(int* out) {
  if (out == nullptr) return FALSE;
  CQvAutoLock lock(&m_csDINum);
  for (int i = 0; i < NUM_OF_IO_SLOTS; ++i) out[i] = m_DINum[i];
  return TRUE;
}

BOOL NVRStatusInfo::GetAllDONum(int* out) {
  if (out == nullptr) return FALSE;
  CQvAutoLock lock(&m_csDONum);
  for (int i = 0; i < NUM_OF_IO_SLOTS; ++i) out[i] = m_DONum[i];
  return TRUE;
}

void NVRStatusInfo::UpdateDualStreamingReconnectStatus(DUAL_STREAM_TYPE kind, long channel, ReconnectStatus status) {
  if (!QV_CHECK(ChannelOk(channel))) return;
  if (kind == kDUAL_STREAM_QCIF) {
    CQvAutoLock lock(&m_csQCIFReconnect);
    m_QCIFReconnectStatus[channel] = status;
  } else if (kind == kDUAL_STREAM_CIF) {
    CQvAutoLock lock(&m_csCIFReconnect);
    m_CIFReconnectStatus[channel] = status;
  } else {
    QV_ASSERT_FAIL();
  }
}

void NVRStatusInfo::UpdateDualStreamingConnectionStatus(DUAL_STREAM_TYPE kind, long channel, IPCamStatus status) {
  if (!QV_CHECK(ChannelOk(channel))) return;
  if (kind == kDUAL_STREAM_QCIF) {
    CQvAutoLock lock(&m_csQCIFReconnect);
    m_QCIFConnectionStatus[channel] = status;
  } else if (kind == kDUAL_STREAM_CIF) {
    CQvAutoLock lock(&m_csCIFReconnect);
    m_CIFConnectionStatus[channel] = status;
  } else {
    QV_ASSERT_FAIL();
  }
}

IPCamStatus NVRStatusInfo::GetDualStreamingConnectionStatus(DUAL_STREAM_TYPE kind, long channel) {
  if (!QV_CHECK(ChannelOk(channel))) return qvCamDisconnect;
  if (kind == kDUAL_STREAM_QCIF) {
    CQvAutoLock lock(&m_csQCIFReconnect);
    return m_QCIFConnectionStatus[channel];
  }
  if (kind == kDUAL_STREAM_CIF) {
    CQvAutoLock lock(&m_csCIFReconnect);
    return m_CIFConnectionStatus[channel];
  }
  QV_ASSERT_FAIL();
  return qvCamDisconnect;
}

void NVRStatusInfo::UpdateSubstreamingEnable(long channel, BOOL enable) {
  if (!ChannelOk(channel)) return;
  CQvAutoLock lock(&m_csbSubstreamingEnabled);
  m_bSubstreamingEnabled[channel] = enable;
}

BOOL NVRStatusInfo::GetSubstreamingEnable(long channel) {
  if (!ChannelOk(channel)) return FALSE;
  CQvAutoLock lock(&m_csbSubstreamingEnabled);
  return m_bSubstreamingEnabled[channel];
}

_NVRStatisticsInfo::_NVRStatisticsInfo() {
  for (int i = 0; i < MAX_NUM_OF_IPCAM; ++i) {
    ClearCallbackStatistics(i);
    g_bMotionOnEdgeStartedForEvent[i] = FALSE;
    g_bMotionOnEdgeStartedForSchd[i] = FALSE;
  }
  for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) {
    g_dwDIAlert[s] = 0;
    g_dwDOStatus[s] = 0;
    g_bDigitalInputStartedForEvent[s] = FALSE;
    g_bDigitalInputStartedForSchd[s] = FALSE;
    g_dwInputMask[s] = 0;
    g_bDigitalInputPinsEnableStatusForEvent[s] = FALSE;
    for (int p = 0; p < 16; ++p) g_IOIOSignalType[s][p] = NormalOpen;
  }
  ClearEdgeFlags();
}

void _NVRStatisticsInfo::ClearCallbackStatistics(int channel) {
  if (!IsCameraChannel(channel)) return;
  g_dwCallbackPrevCalcTime[channel] = 0;
  g_dwCallbackRecvFrameSize[channel] = 0;
  g_dwCallbackRecvFrameCount[channel] = 0;
  g_fCallbackFramerate[channel] = 0.0f;
  g_fCallbackBitrate[channel] = 0.0f;
}

void _NVRStatisticsInfo::ClearEdgeFlags() {
  for (int i = 0; i < MAX_NUM_OF_IPCAM; ++i) g_bMotionOnEdgeHappened[i] = FALSE;
  for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) g_bDigitalInputHappened[s] = 0;
  for (int b = 0; b < NUM_OF_IOBOX; ++b) g_IOBOXDeviceID[b] = 0;
}
