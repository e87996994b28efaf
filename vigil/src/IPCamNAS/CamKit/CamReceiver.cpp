#include "IPCamNAS/CamKit/CamReceiver.h"

#include "IPCamNAS/CamKit/CamTiming.h"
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

bool CCamReceiver::StopPending() { return CheckRequest(nullptr) != FALSE; }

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
