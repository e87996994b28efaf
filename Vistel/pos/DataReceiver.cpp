/*
 * Supplies the live view's options for the POS receiver and the socket, pause and clock operations
 * that go with them. Two connections lead to the one host in m_sAddr, data on m_Port and heartbeat
 * on kPosHeartbeatPort, with SocketOf choosing the socket. Connect only sees to the worker, while
 * TestConnection opens a socket on the caller's own thread.
 */
#include "Vistel/pos/DataReceiver.h"

#include <time.h>

#include <cstring>

#include "clientkit/platform/Clock.h"

namespace vistel {

using clientkit::GetTickCount;

namespace {

PosReceiverOptions LiveViewOptions() {
  PosReceiverOptions o;
  o.noDataMarker = kPosMarkerNoData;
  o.keepPartialRead = false;
  o.heartbeatAfterFailedRead = false;
  o.retry = PosReceiverOptions::Retry::kPauseAfterFailure;
  o.readWaitMs = CTrpReceiver::kReadWaitMs;
  o.heartbeatLimitMs = CTrpReceiver::kHeartbeatLimitMs;
  o.retryMs = CTrpReceiver::kRetryPauseMs;
  return o;
}

}  // namespace

CTrpReceiver::CTrpReceiver() : CPosReceiverSide(LiveViewOptions()) {}

CTrpReceiver::~CTrpReceiver() {
  Disconnect();
  // Disconnect leaves the sockets alone when no worker ran, yet TestConnection may have left one
  // open, so both are closed here regardless.
  CloseBoth();
}

BOOL CTrpReceiver::SetAddress(const char* address) {
  // Cleared first, so a refused address leaves an empty one, which TestConnection answers with 0
  // unless already connected.
  memset(m_sAddr, 0, sizeof(m_sAddr));
  // A cut name would reach some other host.
  if (address == nullptr || strlen(address) > kAddressMax) return FALSE;
  memcpy(m_sAddr, address, strlen(address));
  return TRUE;
}

int CTrpReceiver::Connect() {
  if (m_Status != Disconnected) return 1;
  m_loop.ClearHeartbeat();
  Create();  // nothing when a worker exists
  return 1;
}

int CTrpReceiver::Disconnect() {
  // E_FAIL at once when no worker runs.
  const bool worker = CallWorker(0) != static_cast<DWORD>(E_FAIL);
  CQvThread::Close(kStopWaitMs, FALSE);
  if (worker) CloseBoth();
  m_Status = Disconnected;
  return 1;
}

int CTrpReceiver::TestConnection() {
  if (m_Status == Connected) return 1;
  // The socket layer would take an empty host for loopback.
  if (m_sAddr[0] == '\0') return 0;
  if (GetSocket()) CSocketHelper::Close();
  CSocketHelper::Open(m_sAddr, m_Port, true);
  return GetSocket() ? 1 : 0;
}

void CTrpReceiver::CloseBoth() {
  CSocketHelper::Close();
  m_HeartbeatSocket.Close();
}

bool CTrpReceiver::Open(Connection c) {
  SocketOf(c).Open(m_sAddr, c == kData ? m_Port : kPosHeartbeatPort, true);
  return SocketOf(c).GetSocket() != 0;
}

bool CTrpReceiver::Receive(Connection c, BYTE* buf, int max, int* got) {
  try {
    SocketOf(c)._Recv(buf, max, *got, kReceiveMs);
  } catch (int) {
    return false;
  }
  return true;
}

void CTrpReceiver::Pause(DWORD ms) {
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
  // to 0x10 is 32 ms. Sleeping in 5 ms slices lets a request end the pause early.
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    if (CheckRequest(nullptr)) return;
    timespec ts{0, 5 * 1000000L};
    nanosleep(&ts, nullptr);
  }
}

DWORD CTrpReceiver::NowMs() { return GetTickCount(); }

}  // namespace vistel
