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

namespace {

PosReceiverOptions RecorderOptions(const PosTimings& t) {
  PosReceiverOptions o;
  o.noDataMarker = POS_MARKER_NO_DATA;
  o.keepPartialRead = true;
  o.heartbeatAfterFailedRead = true;
  o.retry = PosReceiverOptions::Retry::kGapBetweenAttempts;
  o.readWaitMs = t.readWaitMs;
  o.heartbeatLimitMs = t.heartbeatLimitMs;
  o.retryMs = t.retryMs;
  return o;
}

}  // namespace

CTrpReceiver::CTrpReceiver() : CTrpReceiver(GetPosTimings()) {}

CTrpReceiver::CTrpReceiver(const PosTimings& timings)
    : CPosReceiverSide(RecorderOptions(timings), false), m_timings(timings) {}

CTrpReceiver::~CTrpReceiver() { Disconnect(); }

void CTrpReceiver::SetAddress(const char* addr) {
  memset(m_sAddr, 0, sizeof(m_sAddr));
  if (addr) strncpy(m_sAddr, addr, sizeof(m_sAddr) - 1);
}

BOOL CTrpReceiver::Connect() {
  if (m_Status != Disconnected) return TRUE;
  m_loop.ClearHeartbeat();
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

bool CTrpReceiver::Open(Connection c) {
  const int port = c == kData ? static_cast<int>(m_Port) : POS_HEARTBEAT_PORT;
  SocketOf(c).Open(m_sAddr, port, m_timings.connectMs);
  return SocketOf(c).IsOk();
}

bool CTrpReceiver::Receive(Connection c, BYTE* buf, int max, int* got) {
  try {
    SocketOf(c).Recv(buf, max, got, true);
  } catch (int) {
    return false;
  }
  return true;
}

void CTrpReceiver::Pause(DWORD ms) { SleepMs(ms); }

DWORD CTrpReceiver::NowMs() { return GetMsCount(); }
