#include "IPCamNAS/Samsung5/SVNPSession.h"

#include "IPCamNAS/CamKit/CamTiming.h"

int CSVNPSession::Connect(const char* host, int port, int) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_socket.IsOk()) m_socket.Close();
  if (m_shut || host == nullptr) return 0;
  m_socket.Open(host, port, CamTiming().connectMs, true, nullptr);
  m_socket.SetRecvTimeout(CamTiming().recvMs);
  return 0;
}

int CSVNPSession::Send(const BYTE* data, int count) {
  if (data == nullptr) return -2;
  if (!m_socket.IsOk()) return -1;
  try {
    m_socket.Send(data, count);
  } catch (int) {
    return -1;
  }
  return 0;
}

int CSVNPSession::Receive(BYTE* buffer, int count) {
  if (buffer == nullptr) return -2;
  if (!m_socket.IsOk()) return -1;
  if (count <= 0) return 0;
  try {
    m_socket.Recv(buffer, count);
  } catch (int) {
    return -1;
  }
  return 0;
}

bool CSVNPSession::Readable(DWORD ms) { return m_socket.IsOk() && m_socket.ReadSelect(ms); }

int CSVNPSession::Disconnect() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_socket.IsOk()) m_socket.Close();
  return 0;
}

void CSVNPSession::Shutdown() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_shut = true;
  if (m_socket.IsOk()) m_socket.Shutdown();
}

void CSVNPSession::Reopen() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_shut = false;
}
