#include "clientkit/net/QvThread.h"

#include <cstdio>
#include <thread>

namespace clientkit {

namespace {
// How often a caller waiting for a reply checks that the worker still runs.
constexpr DWORD kReplyCheckMs = 100;
}  // namespace

// Shared by the object and its thread; the last one to let go frees it.
struct CQvThread::Handle {
  std::thread thread;
  CQvEvent ended{TRUE};
  std::atomic<int> refs{2};
};

void CQvThread::Release(Handle* h) {
  if (--h->refs == 0) delete h;
}

CQvThread::~CQvThread() { Close(10000, FALSE); }

BOOL CQvThread::Create() {
  std::lock_guard<std::mutex> g(m_AccessLock);
  if (m_hThread.load() != nullptr) return FALSE;
  auto* h = new Handle;
  try {
    h->thread = std::thread([this, h] {
      ThreadProc();
      h->ended.Set();
      Release(h);
    });
  } catch (...) {
    delete h;
    return FALSE;
  }
  m_hThread = h;
  return TRUE;
}

DWORD CQvThread::CallWorker(DWORD request) {
  std::lock_guard<std::mutex> g(m_AccessLock);
  Handle* h = m_hThread.load();
  if (h == nullptr || h->ended.Check()) return static_cast<DWORD>(E_FAIL);
  m_dwParam = request;
  m_EventSend.Set();
  m_EventWake.Set();
  for (;;) {
    if (m_EventComplete.TimedWait(kReplyCheckMs)) return m_dwReturnVal;
    if (h->ended.Check()) {
      // The worker ended without answering; a reply may still have come.
      if (m_EventComplete.TimedWait(1)) return m_dwReturnVal;
      if (m_EventSend.Check()) m_EventSend.Reset();
      return static_cast<DWORD>(E_FAIL);
    }
  }
}

void CQvThread::Close(DWORD timeoutMs, BOOL terminate) {
  Handle* h = m_hThread.exchange(nullptr);
  if (h == nullptr) return;
  if (h->ended.TimedWait(timeoutMs)) {
    h->thread.join();
  } else {
    fprintf(stderr, "worker thread did not end within %u ms%s; left running\n", timeoutMs,
            terminate ? " (no forced end)" : "");
    h->thread.detach();
  }
  Release(h);
}

DWORD CQvThread::GetRequest() {
  m_EventSend.Wait(INFINITE);
  return m_dwParam;
}

BOOL CQvThread::CheckRequest(DWORD* request) {
  if (!m_EventSend.Check()) return FALSE;
  if (request != nullptr) *request = m_dwParam;
  return TRUE;
}

void CQvThread::Reply(DWORD value) {
  m_dwReturnVal = value;
  m_EventSend.Reset();
  m_EventComplete.Set();
}

}  // namespace clientkit
