#include "POS/DataReceiver.h"

#include <cstring>

#include "base/QvSync_linux.h"
#include "base/utils.h"

namespace {

CQvCritSec g_timingLock;
PosTimings g_timings;  // guarded by g_timingLock

}  // namespace

PosTimings GetPosTimings() {
  CQvAutoLock lock(&g_timingLock);
  return g_timings;
}

void SetPosTimings(const PosTimings& timings) {
  CQvAutoLock lock(&g_timingLock);
  g_timings = timings;
}

CTrpReceiver::CTrpReceiver() : CSocketHelper(false), m_timings(GetPosTimings()) {
  memset(m_sAddr, 0, sizeof(m_sAddr));
  memset(m_buffer, 0, sizeof(m_buffer));
}

CTrpReceiver::~CTrpReceiver() { Disconnect(); }

void CTrpReceiver::SetAddress(const char* addr) {
  memset(m_sAddr, 0, sizeof(m_sAddr));
  if (addr) strncpy(m_sAddr, addr, sizeof(m_sAddr) - 1);
}

BOOL CTrpReceiver::Connect() {
  if (m_Status != Disconnected) return TRUE;
  m_dwHeartbeatTimer = 0;
  if (!ThreadExists()) Create();
  return TRUE;
}

BOOL CTrpReceiver::Disconnect() {
  if (ThreadExists()) {
    CallWorker(0);
    CQvThread::Close(m_timings.stopWaitMs, FALSE);
    CloseBoth();
  }
  m_Status = Disconnected;
  return TRUE;
}

BOOL CTrpReceiver::TestConnection() {
  if (m_Status == Connected) return TRUE;
  // The socket layer takes an empty host as loopback; no box is there.
  if (m_sAddr[0] == '\0') return FALSE;
  if (CSocketHelper::IsOk()) CSocketHelper::Close();
  CSocketHelper::Open(m_sAddr, static_cast<int>(m_Port), m_timings.connectMs);
  return CSocketHelper::IsOk() ? TRUE : FALSE;
}

void CTrpReceiver::CloseBoth() {
  if (CSocketHelper::IsOk()) CSocketHelper::Close();
  if (m_HeartbeatSocket.IsOk()) m_HeartbeatSocket.Close();
}

BOOL CTrpReceiver::ConnectToPOS() {
  if (m_sAddr[0] == '\0') {
    m_Status = Disconnected;
  } else if (m_Status != Connected) {
    m_Status = Connecting;
    m_dwHeartbeatTimer = 0;
    m_dwWaitDataTimer = GetMsCount();
    CloseBoth();
    CSocketHelper::Open(m_sAddr, static_cast<int>(m_Port), m_timings.connectMs);
    if (CSocketHelper::IsOk()) m_HeartbeatSocket.Open(m_sAddr, POS_HEARTBEAT_PORT, m_timings.connectMs);
    m_Status = CSocketHelper::IsOk() && m_HeartbeatSocket.IsOk() ? Connected : Disconnected;
  }
  if (m_Status == Disconnected) {
    CloseBoth();
    return FALSE;
  }
  m_dwHeartbeatTimer = GetMsCount();
  return TRUE;
}

void CTrpReceiver::Deliver(const char* marker) {
  // The callee may rewrite the buffer, so a marker travels in it too.
  memset(m_buffer, 0, sizeof(m_buffer));
  const size_t n = strlen(marker);
  memcpy(m_buffer, marker, n);
  if (m_DataCallback) m_DataCallback(m_buffer, static_cast<int>(n), m_DataContext);
}

int CTrpReceiver::ReadOnce(CSocketHelper& s) {
  memset(m_buffer, 0, sizeof(m_buffer));
  if (!s.ReadSelect(m_timings.readWaitMs)) return 0;
  int got = 0;
  try {
    s.Recv(m_buffer, kReadMax, &got, true);
  } catch (int) {
    return got > 0 ? got : -1;
  }
  return got;
}

DWORD CTrpReceiver::ThreadProc() {
  if (ConnectToPOS()) {
    m_Status = Connected;
    Deliver(POS_MARKER_ESTABLISHED);
  } else {
    Deliver(POS_MARKER_LOST);
    m_Status = Disconnected;
    CloseBoth();
  }
  // No marker before the first data of the thread's life.
  bool noDataSent = true;
  DWORD lastAttempt = 0;
  bool attempted = false;
  for (;;) {
    DWORD request = 1;
    if (CheckRequest(&request) && request == 0) {
      Reply(0);
      return 1;
    }
    if (m_Status != Connected) {
      const DWORD now = GetMsCount();
      if (attempted && now - lastAttempt <= m_timings.retryMs) {
        SleepMs(1);
        continue;
      }
      attempted = true;
      lastAttempt = now;
      if (ConnectToPOS()) Deliver(POS_MARKER_ESTABLISHED);
      continue;
    }
    const int data = ReadOnce(*this);
    if (data > 0) {
      if (m_DataCallback) m_DataCallback(m_buffer, data, m_DataContext);
      m_dwWaitDataTimer = GetMsCount();
      noDataSent = false;
    } else if (data == 0 && !noDataSent && GetMsCount() - m_dwWaitDataTimer > m_dwMaxWaitTime) {
      Deliver(POS_MARKER_NO_DATA);
      noDataSent = true;
    }
    if (data < 0) m_Status = Disconnected;
    const int beat = ReadOnce(m_HeartbeatSocket);
    if (beat > 0) m_dwHeartbeatTimer = GetMsCount();
    if (beat < 0) m_Status = Disconnected;
    if (GetMsCount() - m_dwHeartbeatTimer > m_timings.heartbeatLimitMs) m_Status = Disconnected;
    if (m_Status == Disconnected) {
      Deliver(POS_MARKER_LOST);
      CloseBoth();
    }
  }
}
