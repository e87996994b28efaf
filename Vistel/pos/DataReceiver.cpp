#include "Vistel/pos/DataReceiver.h"

#include <time.h>

#include <cstring>

#include "clientkit/platform/Clock.h"

namespace vistel {

using clientkit::GetTickCount;

CTrpReceiver::CTrpReceiver() {
  memset(m_sAddr, 0, sizeof(m_sAddr));
  memset(m_buffer, 0, sizeof(m_buffer));
}

CTrpReceiver::~CTrpReceiver() {
  Disconnect();
  CloseBoth();
}

BOOL CTrpReceiver::SetAddress(const char* address) {
  memset(m_sAddr, 0, sizeof(m_sAddr));
  // A cut name would reach some other host.
  if (address == nullptr || strlen(address) > kAddressMax) return FALSE;
  memcpy(m_sAddr, address, strlen(address));
  return TRUE;
}

int CTrpReceiver::Connect() {
  if (m_Status != Disconnected) return 1;
  m_dwHeartbeatTimer = 0;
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

BOOL CTrpReceiver::ConnectToPOS() {
  if (m_sAddr[0] == '\0') {
    m_Status = Disconnected;
  } else if (m_Status != Connected) {
    m_Status = Connecting;
    m_dwHeartbeatTimer = 0;
    m_dwWaitDataTimer = GetTickCount();
    CloseBoth();
    CSocketHelper::Open(m_sAddr, m_Port, true);
    if (GetSocket()) m_HeartbeatSocket.Open(m_sAddr, kPosHeartbeatPort, true);
    m_Status = GetSocket() && m_HeartbeatSocket.GetSocket() ? Connected : Disconnected;
  }
  if (m_Status == Disconnected) {
    CloseBoth();
    return FALSE;
  }
  m_dwHeartbeatTimer = GetTickCount();
  return TRUE;
}

void CTrpReceiver::Deliver(const char* marker) {
  // The callee may rewrite the buffer, so a marker travels in it too.
  memset(m_buffer, 0, sizeof(m_buffer));
  const size_t n = strlen(marker);
  memcpy(m_buffer, marker, n);
  if (m_DataCallback) m_DataCallback(m_buffer, static_cast<int>(n), m_DataContext);
}

int CTrpReceiver::ReadOnce(clientkit::CSocketHelper& s) {
  memset(m_buffer, 0, sizeof(m_buffer));
  if (!s.ReadSelect(kReadWaitMs)) return 0;
  int got = 0;
  try {
    s._Recv(m_buffer, kReadMax, got, kReceiveMs);
  } catch (int) {
    return -1;
  }
  return got;
}

BOOL CTrpReceiver::PauseForRequest(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    if (CheckRequest(nullptr)) return TRUE;
    timespec ts{0, 5 * 1000000L};
    nanosleep(&ts, nullptr);
  }
  return FALSE;
}

DWORD CTrpReceiver::ThreadProc() {
  if (ConnectToPOS()) {
    m_Status = Connected;
    Deliver(kPosMarkerEstablished);
  } else {
    Deliver(kPosMarkerLost);
    m_Status = Disconnected;
    CloseBoth();
  }
  // No notice before the first data of the worker's life.
  bool noDataSent = true;
  for (;;) {
    DWORD request = 1;
    if (CheckRequest(&request) && request == 0) {
      Reply(0);
      return 1;
    }
    if (m_Status != Connected) {
      if (ConnectToPOS()) {
        Deliver(kPosMarkerEstablished);
      } else {
        PauseForRequest(kRetryPauseMs);
      }
      continue;
    }
    const int data = ReadOnce(*this);
    if (data > 0) {
      if (m_DataCallback) m_DataCallback(m_buffer, data, m_DataContext);
      m_dwWaitDataTimer = GetTickCount();
      noDataSent = false;
    } else if (data == 0 && !noDataSent && GetTickCount() - m_dwWaitDataTimer > m_dwMaxWaitTime) {
      Deliver(kPosMarkerNoData);
      noDataSent = true;
    }
    if (data < 0) {
      m_Status = Disconnected;
    } else {
      const int beat = ReadOnce(m_HeartbeatSocket);
      if (beat > 0) m_dwHeartbeatTimer = GetTickCount();
      if (beat < 0) m_Status = Disconnected;
    }
    if (GetTickCount() - m_dwHeartbeatTimer > kHeartbeatLimitMs) m_Status = Disconnected;
    if (m_Status == Disconnected) {
      Deliver(kPosMarkerLost);
      CloseBoth();
    }
  }
}

}  // namespace vistel
