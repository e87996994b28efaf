// The daemon's two status tables, through which the threads that learn a
// camera's state publish it to the threads that report it.
//
// NVRStatusInfo (one object, g_systemInfo): per channel 0-8 the connection
// and reconnect states of the main stream and the QCIF and CIF sub-streams,
// the PTZ capabilities and the sub-stream enable flag; per input/output slot
// 0-24 the number of digital inputs and outputs. Any thread may call it; each
// operation holds one array's lock for one access and calls nothing while
// holding it, so the locks never nest. An index out of range (or a sub-stream
// kind other than QCIF and CIF) writes an assertion line and changes nothing;
// readers then give the table's default.
//
// NVRStatisticsInfo (g_statInfo): per channel the frame statistics of the
// frame callback, per slot the input alerts, output bits, polarity masks and
// the edge flags the event engine, scheduler and live sender exchange. Every
// field is an atomic word: any thread may read or write it without a lock.
#pragma once

#include <atomic>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/IPCamConstLite.h"

class NVRStatusInfo {
 public:
  // Every channel starts in qvReconnectInit / qvCamDisconnect.
  NVRStatusInfo();
  virtual ~NVRStatusInfo();
  NVRStatusInfo(const NVRStatusInfo&) = delete;
  NVRStatusInfo& operator=(const NVRStatusInfo&) = delete;

  // channel: 0 to NUM_OF_IPCAM - 1.
  void UpdateReconnectStatus(long channel, ReconnectStatus status);
  ReconnectStatus GetReconnectStatus(long channel);
  void UpdateConnectionStatus(long channel, IPCamStatus status);
  IPCamStatus GetConnectionStatus(long channel);
  // Copies all nine channels under one lock hold; FALSE for a null out.
  BOOL GetAllConnectionStatus(IPCamStatus* out);
  void UpdatePTZCapabilty(long channel, DWORD caps);
  DWORD GetPTZCapabilty(long channel);
  BOOL GetAllPTZCapabilty(DWORD* out);

  // slot: 0-24. The GetAll forms copy all 25 slots.
  void UpdateDINum(long slot, int count);
  void UpdateDONum(long slot, int count);
  int GetDINum(long slot);
  int GetDONum(long slot);
  BOOL GetAllDINum(int* out);
  BOOL GetAllDONum(int* out);

  // kind: kDUAL_STREAM_QCIF or kDUAL_STREAM_CIF.
  void UpdateDualStreamingReconnectStatus(DUAL_STREAM_TYPE kind, long channel, ReconnectStatus status);
  void UpdateDualStreamingConnectionStatus(DUAL_STREAM_TYPE kind, long channel, IPCamStatus status);
  IPCamStatus GetDualStreamingConnectionStatus(DUAL_STREAM_TYPE kind, long channel);

  // Out of range: ignored silently, respectively FALSE.
  void UpdateSubstreamingEnable(long channel, BOOL enable);
  BOOL GetSubstreamingEnable(long channel);

 private:
  static bool ChannelOk(long channel);
  static bool SlotOk(long slot);

  CQvCritSec m_csReconnect;
  ReconnectStatus m_ReconnectStatus[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csReconnect);
  CQvCritSec m_csConnection;
  IPCamStatus m_ConnectionStatus[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csConnection);
  CQvCritSec m_csPTZCap;
  DWORD m_PTZCapabilty[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csPTZCap);
  CQvCritSec m_csDINum;
  int m_DINum[NUM_OF_IO_SLOTS] GUARDED_BY(m_csDINum);
  CQvCritSec m_csDONum;
  int m_DONum[NUM_OF_IO_SLOTS] GUARDED_BY(m_csDONum);
  CQvCritSec m_csQCIFReconnect;
  ReconnectStatus m_QCIFReconnectStatus[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csQCIFReconnect);
  IPCamStatus m_QCIFConnectionStatus[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csQCIFReconnect);
  CQvCritSec m_csCIFReconnect;
  ReconnectStatus m_CIFReconnectStatus[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csCIFReconnect);
  IPCamStatus m_CIFConnectionStatus[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csCIFReconnect);
  CQvCritSec m_csbSubstreamingEnabled;
  BOOL m_bSubstreamingEnabled[MAX_NUM_OF_IPCAM] GUARDED_BY(m_csbSubstreamingEnabled);
};

// Frame and event statistics; all zero at construction, every input polarity
// NormalOpen.
typedef struct _NVRStatisticsInfo {
  _NVRStatisticsInfo();
  _NVRStatisticsInfo(const _NVRStatisticsInfo&) = delete;
  _NVRStatisticsInfo& operator=(const _NVRStatisticsInfo&) = delete;

  // Zeroes the frame statistics of one channel (0-8; others ignored).
  void ClearCallbackStatistics(int channel);
  // Zeroes the motion-edge and digital-input flags and the I/O-box
  // identifiers (daemon start-up).
  void ClearEdgeFlags();

  // A motion event of the camera is on (event engine -> live sender).
  std::atomic<BOOL> g_bMotionOnEdgeHappened[MAX_NUM_OF_IPCAM];
  // A digital-input event of the slot is on.
  std::atomic<DWORD> g_bDigitalInputHappened[NUM_OF_IO_SLOTS];
  // Frame callback: clock of the last calculation (0 before the first
  // counted frame), bytes and video frames since, and the results over the
  // last window of more than 3 s (frames/s, kbit/s).
  std::atomic<DWORD> g_dwCallbackPrevCalcTime[MAX_NUM_OF_IPCAM];
  std::atomic<DWORD> g_dwCallbackRecvFrameSize[MAX_NUM_OF_IPCAM];
  std::atomic<DWORD> g_dwCallbackRecvFrameCount[MAX_NUM_OF_IPCAM];
  std::atomic<float> g_fCallbackFramerate[MAX_NUM_OF_IPCAM];
  std::atomic<float> g_fCallbackBitrate[MAX_NUM_OF_IPCAM];
  // Input alert bits (raw inputs XOR g_dwInputMask) and output bits.
  std::atomic<DWORD> g_dwDIAlert[NUM_OF_IO_SLOTS];
  std::atomic<DWORD> g_dwDOStatus[NUM_OF_IO_SLOTS];
  // Who watches a camera's motion or a slot's inputs.
  std::atomic<BOOL> g_bMotionOnEdgeStartedForEvent[MAX_NUM_OF_IPCAM];
  std::atomic<BOOL> g_bMotionOnEdgeStartedForSchd[MAX_NUM_OF_IPCAM];
  std::atomic<BOOL> g_bDigitalInputStartedForEvent[NUM_OF_IO_SLOTS];
  std::atomic<BOOL> g_bDigitalInputStartedForSchd[NUM_OF_IO_SLOTS];
  // Bit n set when input pin n is configured NormalClose.
  std::atomic<DWORD> g_dwInputMask[NUM_OF_IO_SLOTS];
  std::atomic<IOSignalType> g_IOIOSignalType[NUM_OF_IO_SLOTS][16];
  // Bit n set when input pin n of the slot is used by an event rule.
  std::atomic<BOOL> g_bDigitalInputPinsEnableStatusForEvent[NUM_OF_IO_SLOTS];
  // Identifier of the I/O box in slot 9 + i.
  std::atomic<DWORD> g_IOBOXDeviceID[NUM_OF_IOBOX];
} NVRStatisticsInfo;
