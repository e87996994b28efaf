#include "IPCamNAS/CamKit/CamReceiver.h"

#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HttpText.h"
#include "base/QvAssert.h"

CCamReceiver::~CCamReceiver() = default;

BOOL CCamReceiver::Start() {
  {
    CQvAutoLock lock(&m_csSocket);
    m_bStopping = false;
  }
  return Create();
}

bool CCamReceiver::OnWorkerThread() const { return m_worker.load() == std::this_thread::get_id(); }

BOOL CCamReceiver::Stop() {
  if (OnWorkerThread()) {
    QV_ASSERT_FAILF("receiver stopped from its own thread");
    return FALSE;
  }
  {
    CQvAutoLock lock(&m_csSocket);
    m_bStopping = true;
    if (m_guarded != nullptr && m_guarded->IsOk()) m_guarded->Shutdown();
  }
  if (ThreadExists()) {
    CallWorker(0);
    Close(CamTiming().stopWaitMs, FALSE);
  }
  CQvAutoLock lock(&m_csSocket);
  if (m_guarded != nullptr && m_guarded->IsOk()) m_guarded->Close();
  return TRUE;
}

BOOL CCamReceiver::OpenGuarded(const char* host, DWORD port, DWORD connectMs, bool tcp) {
  CQvAutoLock lock(&m_csSocket);
  if (m_guarded == nullptr || m_bStopping) return FALSE;
  if (m_guarded->IsOk()) m_guarded->Close();
  m_guarded->Open(host, static_cast<int>(port), connectMs, tcp, nullptr);
  return m_guarded->IsOk() ? TRUE : FALSE;
}

BOOL CCamReceiver::AdoptGuarded(SOCKET s) {
  CQvAutoLock lock(&m_csSocket);
  if (m_guarded == nullptr || m_bStopping) {
    CSocketHelper orphan(s, false);
    orphan.Close();
    return FALSE;
  }
  if (m_guarded->IsOk()) m_guarded->Close();
  m_guarded->Assign(s);
  return TRUE;
}

void CCamReceiver::CloseGuarded() {
  CQvAutoLock lock(&m_csSocket);
  if (m_guarded != nullptr && m_guarded->IsOk()) m_guarded->Close();
}

BOOL CCamReceiver::ReadGuardedPage(const char* host, long port, const char* base64Auth, const char* path, char* body,
                                   int bodySize) {
  if (m_guarded == nullptr || path == nullptr || body == nullptr || bodySize <= 0 ||
      !HttpTextIsClean(path, strlen(path)) || strchr(path, ' ') != nullptr) {
    return FALSE;
  }
  QvString request("GET ");
  request += path;
  request += " HTTP/1.0\r\n";
  if (base64Auth != nullptr && base64Auth[0] != '\0')
    request += QvString("Authorization: Basic ") + base64Auth + "\r\n";
  request += "\r\n";
  // The caller's text must survive a failure.
  std::vector<char> scratch(static_cast<size_t>(bodySize), '\0');
  CamExchangeSpec spec;
  spec.recvMs = CamTiming().recvMs;
  spec.body = scratch.data();
  spec.bodySize = bodySize;
  if (!OpenGuarded(host, static_cast<DWORD>(port), CamTiming().connectMs)) return FALSE;
  const CamExchangeResult result = CamHttpExchangeOpen(*m_guarded, spec, request);
  CloseGuarded();
  if (result.error != CAM_EX_OK || result.status != 200 || result.bodyLength < 0) return FALSE;
  memcpy(body, scratch.data(), static_cast<size_t>(result.bodyLength) + 1);
  return TRUE;
}

bool CCamReceiver::StopPending() {
  {
    // Stop shuts the socket down before it posts its request: a read that
    // failed for that must already count as stopped.
    CQvAutoLock lock(&m_csSocket);
    if (m_bStopping) return true;
  }
  return CheckRequest(nullptr) != FALSE;
}

bool CCamReceiver::WaitStop(DWORD ms) { return WaitRequest(ms, nullptr) != FALSE; }

DWORD CCamReceiver::ThreadProc() {
  m_worker.store(std::this_thread::get_id());
  if (!StopPending()) RunStream();
  CloseGuarded();
  while (!WaitStop(CamTiming().idleCheckMs)) {
  }
  m_worker.store(std::thread::id());
  Reply(0);
  return 0;
}
