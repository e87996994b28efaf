// CQvThread: the clients' worker thread with its request/reply handshake.
// Any thread calls CallWorker(code) and blocks until the worker answers
// with Reply(value); request 0 asks the worker to stop. A worker's
// ThreadProc polls CheckRequest in its loop (or blocks in GetRequest); one
// with work of its own besides sleeps in WaitWork, which a request or Wake
// ends.
//
// It differs from the recorder's CQvThread (base) in how it ends: there is
// no forced end. Close waits for the worker; one that does not end in time
// is left running on its own (detached) and a line is logged; its object
// must then stay until the worker has ended.
#pragma once

#include <atomic>
#include <mutex>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "clientkit/platform/CriticalSection.h"

namespace clientkit {

class CQvThread {
 public:
  CQvThread() = default;
  // Close(10000, FALSE).
  virtual ~CQvThread();
  CQvThread(const CQvThread&) = delete;
  CQvThread& operator=(const CQvThread&) = delete;

  // Starts the worker; FALSE when one exists (running or ended, until
  // Close) or it cannot start.
  BOOL Create();
  // Sends a request and returns the reply. E_FAIL at once when no worker
  // runs, and E_FAIL when the worker ends without answering.
  DWORD CallWorker(DWORD request);
  // Takes the worker from the object (a concurrent Close finds nothing) and
  // waits up to timeoutMs for it to end. terminate cannot be honoured: a
  // late worker is detached and logged.
  void Close(DWORD timeoutMs, BOOL terminate);
  // Any thread: ends the worker's WaitWork (now, or its next one).
  void Wake() { m_EventWake.Set(); }

 protected:
  // The worker's body; its result is the thread's exit code.
  virtual DWORD ThreadProc() = 0;

  // Worker side: waits for a request and returns its code (the request
  // stays pending until Reply).
  DWORD GetRequest();
  // Worker side: TRUE (with the code when request is not null) when a
  // request is pending.
  BOOL CheckRequest(DWORD* request);
  // Worker side: answers the pending request.
  void Reply(DWORD value);
  // Worker side: waits up to timeoutMs (INFINITE: no bound) for a request
  // or a Wake since the last WaitWork; TRUE when one came.
  BOOL WaitWork(DWORD timeoutMs) { return m_EventWake.TimedWait(timeoutMs); }

  // For derived classes; the base never takes it.
  CCriticalSection m_WorkerLock;

 private:
  struct Handle;
  static void Release(Handle* h);

  CQvEvent m_EventSend{TRUE};       // a request is pending
  CQvEvent m_EventComplete{FALSE};  // the worker has replied
  CQvEvent m_EventWake{FALSE};      // a request or a Wake for WaitWork
  DWORD m_dwParam = 0;
  DWORD m_dwReturnVal = 0;
  std::atomic<Handle*> m_hThread{nullptr};
  std::mutex m_AccessLock;  // serialises Create and CallWorker
};

}  // namespace clientkit
