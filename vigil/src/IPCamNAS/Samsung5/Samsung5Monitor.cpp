/*
 * Keeps the camera settings and two sockets for a worker, and lets the owner's thread end that
 * worker's waits. StopMonitor sets the flag and shuts the sockets down under m_cs, joins the
 * worker without the lock, then closes them.
 */
#include "IPCamNAS/Samsung5/Samsung5Monitor.h"

#include <cstring>

#include "base/HttpText.h"
#include "base/utils_text.h"

namespace {

bool Clean(const char* text, size_t size) {
  if (text == nullptr) return false;
  const size_t length = strnlen(text, size);
  return length < size && HttpTextIsClean(text, length);
}

}  // namespace

CSamsung5Monitor::~CSamsung5Monitor() = default;

bool CSamsung5Monitor::TakeCamera(const char* host, long port, const char* user, const char* password) {
  // All three texts are checked before one is copied, so a refusal leaves the old settings whole.
  // The limit is 127 characters.
  if (!Clean(host, sizeof(m_HostIP)) || !Clean(user, sizeof(m_sUsername)) || !Clean(password, sizeof(m_sPassword)))
    return false;
  snprintf(m_HostIP, sizeof(m_HostIP), "%s", host);
  snprintf(m_sUsername, sizeof(m_sUsername), "%s", user);
  snprintf(m_sPassword, sizeof(m_sPassword), "%s", password);
  m_Port = port;
  return true;
}

bool CSamsung5Monitor::StartMonitor() {
  {
    CQvAutoLock lock(&m_cs);
    m_bStopping = false;
  }
  m_bAttempted = false;
  return Start() != FALSE;
}

BOOL CSamsung5Monitor::StopMonitor() {
  {
    CQvAutoLock lock(&m_cs);
    m_bStopping = true;
    if (m_socketA.IsOk()) m_socketA.Shutdown();
    if (m_socketB.IsOk()) m_socketB.Shutdown();
  }
  Stop();
  CQvAutoLock lock(&m_cs);
  if (m_socketA.IsOk()) m_socketA.Close();
  if (m_socketB.IsOk()) m_socketB.Close();
  return TRUE;
}

bool CSamsung5Monitor::Reconnect(CSocketHelper& sock, DWORD connectMs) {
  CQvAutoLock lock(&m_cs);
  if (sock.IsOk()) sock.Close();
  // Checked under the lock that StopMonitor takes, so no socket is opened after its shutdown.
  if (m_bStopping) return false;
  sock.Open(m_HostIP, static_cast<int>(m_Port), connectMs, true, nullptr);
  return sock.IsOk();
}

void CSamsung5Monitor::CloseSocket(CSocketHelper& sock) {
  CQvAutoLock lock(&m_cs);
  if (sock.IsOk()) sock.Close();
}

bool CSamsung5Monitor::ReconnectAllowed() {
  const DWORD now = GetMsCount();
  // The unsigned difference stays right when the tick count wraps; exactly 20,000 ms is still
  // refused.
  if (m_bAttempted && now - m_lastAttempt <= kReconnectSpacingMs) return false;
  m_bAttempted = true;
  m_lastAttempt = now;
  return true;
}
