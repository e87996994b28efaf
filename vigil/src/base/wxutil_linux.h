// Threads, locks, events and timers: the primitives every thread of the
// recorder and every structure two threads share rest on. They keep the shape
// of the Windows primitives (BOOL, DWORD, millisecond time-outs, INFINITE) and
// are built on POSIX threads and unnamed semaphores.
//
// Every failed system call writes a line to the assertion log (QvAssert.h) and
// the operation then returns its failure value or goes on.
//
// Timed waits run on the monotonic clock, so setting the wall clock never
// stretches or cuts a wait.
#pragma once

#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstddef>

#include "base/ThreadAnnotations.h"
#include "base/Types.h"

// Adds dwMillisecond to the absolute time *ts, carrying into the seconds.
// A nanosecond field still outside 0..999999999 afterwards (ts was not
// normalised) writes an assertion line. Returns -1 for a null ts, else 0.
int clock_add_ms(timespec* ts, DWORD dwMillisecond);

// CQvCritSec is a binary-semaphore lock.
// Not re-entrant: a thread that locks a lock it already holds waits forever.
// Unlock does not check the caller, so another thread may release the lock.
// Thread-safe; not copyable.
class CAPABILITY("mutex") CQvCritSec {
 public:
  CQvCritSec();
  ~CQvCritSec();
  CQvCritSec(const CQvCritSec&) = delete;
  CQvCritSec& operator=(const CQvCritSec&) = delete;

  // Waits until the lock is free and takes it.
  void Lock() ACQUIRE();
  // REQUIRES: called exactly once per Lock.
  void Unlock() RELEASE();
  // Takes the lock if it comes free within dwMs; TRUE when taken.
  BOOL LockWithin(DWORD dwMs) TRY_ACQUIRE(TRUE);
  // TRUE when the lock is free at the moment of the call.
  BOOL Lockable();

 private:
  sem_t m_sem;  // 1 free, 0 held
  // Bookkeeping only, changed while the lock is held; nothing checks it.
  pid_t m_currentOwner;
  uint32_t m_lockCount;
};

// CQvAutoLock holds a CQvCritSec for its own lifetime.
class SCOPED_CAPABILITY CQvAutoLock {
 public:
  // REQUIRES: plock is not null and outlives this object.
  explicit CQvAutoLock(CQvCritSec* plock) ACQUIRE(plock) : m_pLock(plock) { m_pLock->Lock(); }
  ~CQvAutoLock() RELEASE() { m_pLock->Unlock(); }
  CQvAutoLock(const CQvAutoLock&) = delete;
  CQvAutoLock& operator=(const CQvAutoLock&) = delete;

 private:
  CQvCritSec* m_pLock;
};

// CQvEvent is an event with automatic or manual reset, not signalled at
// construction. A signal does not accumulate: Set on a signalled event leaves
// one signal.
// Thread-safe: Set, Reset and the zero time-out test run under the event's own
// lock; blocking waits wait outside it, so Set from another thread wakes them.
// On a manual-reset event every waiter takes the signal and gives it back, so
// all waiters are released and the event stays signalled.
class CQvEvent {
 public:
  explicit CQvEvent(BOOL fManualReset = FALSE);
  ~CQvEvent();
  CQvEvent(const CQvEvent&) = delete;
  CQvEvent& operator=(const CQvEvent&) = delete;

  void Set();
  // TRUE when the event was signalled within dwTimeout ms. 0 only tests (it
  // never takes the signal, also on an automatic-reset event); INFINITE waits
  // without a bound. A wait that times out writes an assertion line.
  // A successful blocking wait takes the signal of an automatic-reset event.
  BOOL Wait(DWORD dwTimeout);
  // Wait for a bounded time where running out of time is an ordinary
  // outcome: the same as Wait, but a time-out writes no assertion line.
  BOOL TimedWait(DWORD dwTimeout);
  // Wait(0).
  BOOL Check();
  // Manual-reset events only (does nothing on an automatic-reset event).
  // REQUIRES: the event is signalled (else an assertion line, no change).
  void Reset();
  // Manual-reset events only: gives back a signal a blocking wait took.
  void Undo();

 private:
  // Takes the signal when it is there, without blocking and without being a
  // cancellation point (safe under m_cs).
  void TakeSignalLocked();
  BOOL WaitImpl(DWORD dwTimeout, bool reportTimeout);
  // Reads m_sem's count; false (with an assertion line) when it cannot.
  bool ValueLocked(int* value);

  // Set once at construction.
  BOOL m_fManualReset;
  // m_cs guards the read-then-change steps on m_sem; blocking waits take
  // m_sem outside it.
  CQvCritSec m_cs;
  sem_t m_sem;  // 1 signalled, 0 not
};

// CQvThread is the base class of every worker thread, with a request/reply
// handshake: any thread calls CallWorker(code) and blocks until the worker
// answers with Reply(value). Request 0 asks the worker to stop; it replies
// (normally 0) and returns from ThreadProc. An owner stops a worker with
// CallWorker(0) followed by Close(10000, FALSE).
//
// Create, Close and CallWorker may be called from any thread and are
// serialised (one CallWorker round trip at a time). GetRequest, CheckRequest
// and Reply are for the worker thread only.
//
// Every ThreadProc loop passes a cancellation point on each turn
// (CheckRequest, GetRequest, SleepMs, a blocking wait or a socket call), else
// a Close that gives up waiting hangs in the join.
//
// A derived class whose ThreadProc uses its own members must stop the thread
// in its own destructor: by the time ~CQvThread runs they are gone.
class CQvThread {
 public:
  CQvThread();
  virtual ~CQvThread();
  CQvThread(const CQvThread&) = delete;
  CQvThread& operator=(const CQvThread&) = delete;

  // Starts the worker. FALSE when a thread (running or finished and not yet
  // closed) exists or the start fails.
  BOOL Create();
  // Waits up to dwWaitTime ms (INFINITE counts as 10000 and writes an
  // assertion line) for ThreadProc to return, then cancels a worker that has
  // not, and joins it. A request the worker left unanswered is dropped, and
  // the object can be created again.
  // bForceExitThread has no effect: a late worker is always cancelled.
  // REQUIRES: not called from the worker thread itself.
  void Close(DWORD dwWaitTime, BOOL bForceExitThread);
  // TRUE from Create until Close, also after ThreadProc returned.
  BOOL ThreadExists() const { return m_hThread.load() != 0; }
  // The stack of threads started by later Creates; 0 (the start) takes the
  // system default, which reserves megabytes of address space per thread.
  void SetStackSize(size_t bytes) { m_stackBytes = bytes; }

  // Sends a request and returns the worker's reply. E_FAIL at once without a
  // thread, and E_FAIL when the thread ends without answering.
  DWORD CallWorker(DWORD dwParam);

  // Worker side: blocks until a request is pending and returns its code. The
  // request stays pending until Reply.
  DWORD GetRequest();
  // Worker side: a cancellation point, then TRUE (with the code through
  // pParam when not null) when a request is pending.
  BOOL CheckRequest(DWORD* pParam);
  // Worker side: waits up to dwMs for a request (a cancellation point); TRUE
  // (with the code through pParam when not null) when one is pending. Lets a
  // worker sleep between turns and still answer a stop at once.
  BOOL WaitRequest(DWORD dwMs, DWORD* pParam);
  // Worker side: answers the pending request.
  void Reply(DWORD dw);

 protected:
  // The worker's body; its result is the thread's exit value.
  virtual DWORD ThreadProc() = 0;
  // Called by CallWorker once its request is pending: a worker that sleeps
  // on a wait of its own (a signal, a descriptor, an event) ends it here, so
  // its next CheckRequest sees the request. Must not block.
  virtual void WakeWorker() {}

  // TRUE once ThreadProc has returned (until Close).
  BOOL IsThreadFinished() const;

  // Raised once when ThreadProc returns.
  sem_t m_semExit;
  // For derived classes; the base never takes it.
  CQvCritSec m_WorkerLock;

 private:
  static void* InitialThreadProc(void* pv);

  CQvEvent m_EventSend;      // manual reset: a request is pending
  CQvEvent m_EventComplete;  // automatic reset: a reply is ready, or the worker ended
  // Written by the caller before m_EventSend is set, read by the worker after.
  DWORD m_dwParam;
  // Written by the worker before m_EventComplete is set.
  DWORD m_dwReturnVal;
  std::atomic<bool> m_bReplied;
  std::atomic<bool> m_bEnded;  // ThreadProc returned
  // Changed only under m_AccessLock; read anywhere.
  std::atomic<pthread_t> m_hThread;
  // Serialises Create, Close and CallWorker.
  CQvCritSec m_AccessLock;
  std::atomic<size_t> m_stackBytes{0};
};

typedef void (*QV_TIMER_HANDLER)(void* context);

// The request that stops a timer.
constexpr DWORD QV_TIMER_QUIT = 0;

// CQvTimer calls its handler on its own thread: first after the start delay
// plus one interval, then one interval after the previous call returned (the
// period is the interval plus the handler's run time, with no catching up).
// Start and Stop are for the owner's thread; the handler runs on the timer's.
class CQvTimer : public CQvThread {
 public:
  CQvTimer();
  ~CQvTimer() override;

  // FALSE when the timer already runs or its thread cannot start.
  BOOL Start(QV_TIMER_HANDLER fn, void* context, DWORD interval_ms, DWORD start_ms);
  // Stops the timer, waiting for the current turn to end (up to one interval
  // plus one handler run). Always TRUE; nothing happens on a stopped timer.
  // REQUIRES: not called from the handler.
  BOOL Stop();

 protected:
  DWORD ThreadProc() override;

 private:
  // Set by Start before the thread exists.
  QV_TIMER_HANDLER m_fn;
  void* m_context;
  DWORD m_interval_ms;
  DWORD m_start_ms;
};
