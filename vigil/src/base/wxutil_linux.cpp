#include "base/wxutil_linux.h"

#include <errno.h>
#include <pthread.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/QvAssert.h"
#include "base/QvSync_linux.h"
#include "base/utils_text.h"

int clock_add_ms(timespec* ts, DWORD dwMillisecond) {
  if (ts == nullptr) return -1;
  ts->tv_sec += dwMillisecond / 1000;
  ts->tv_nsec += static_cast<long>(dwMillisecond % 1000) * 1000000L;
  if (ts->tv_nsec > 999999999L) {
    ts->tv_sec += 1;
    ts->tv_nsec -= 1000000000L;
  }
  if (ts->tv_nsec < 0 || ts->tv_nsec > 999999999L) QV_ASSERT_FAILF("nsec=%ld", static_cast<long>(ts->tv_nsec));
  return 0;
}

// ---------------------------------------------------------------------------
// CQvCritSec

namespace {

// getpid() is a system call on every lock of the frame path; the pid only
// changes across fork, so it is kept and renewed in the child.
std::atomic<pid_t> g_processId{0};

pid_t CachedProcessId() {
  pid_t pid = g_processId.load(std::memory_order_relaxed);
  if (pid != 0) return pid;
  static const int registered = pthread_atfork(nullptr, nullptr, [] { g_processId.store(0); });
  (void)registered;
  pid = getpid();
  g_processId.store(pid, std::memory_order_relaxed);
  return pid;
}

}  // namespace

CQvCritSec::CQvCritSec() : m_currentOwner(0), m_lockCount(0) {
  if (sem_init(&m_sem, 0, 1) != 0) QV_ASSERT_ERRNO("sem_init", errno);
}

CQvCritSec::~CQvCritSec() {
  m_currentOwner = 0;
  m_lockCount = 0;
  sem_destroy(&m_sem);
}

void CQvCritSec::Lock() {
  int err = QvSemWait(&m_sem);
  if (err != 0) QV_ASSERT_ERRNO("lock", err);
  if (m_lockCount++ == 0) m_currentOwner = CachedProcessId();
}

void CQvCritSec::Unlock() {
  if (--m_lockCount == 0) m_currentOwner = 0;
  if (sem_post(&m_sem) != 0) QV_ASSERT_ERRNO("unlock", errno);
}

BOOL CQvCritSec::LockWithin(DWORD dwMs) {
  timespec deadline;
  if (!QvMonotonicDeadline(dwMs, &deadline)) return FALSE;
  const int err = QvSemWaitUntil(&m_sem, deadline);
  if (err != 0) {
    if (err != ETIMEDOUT) QV_ASSERT_ERRNO("lock", err);
    return FALSE;
  }
  if (m_lockCount++ == 0) m_currentOwner = CachedProcessId();
  return TRUE;
}

BOOL CQvCritSec::Lockable() {
  int value = 0;
  if (sem_getvalue(&m_sem, &value) != 0) return FALSE;
  return value == 1;
}

// ---------------------------------------------------------------------------
// CQvEvent

CQvEvent::CQvEvent(BOOL fManualReset) : m_fManualReset(fManualReset) {
  if (sem_init(&m_sem, 0, 0) != 0) QV_ASSERT_ERRNO("sem_init", errno);
}

CQvEvent::~CQvEvent() {
  CQvAutoLock lock(&m_cs);
  sem_destroy(&m_sem);
}

void CQvEvent::Set() {
  CQvAutoLock lock(&m_cs);
  int value = 0;
  if (!ValueLocked(&value)) return;
  if (value > 1) {
    QV_ASSERT_FAILF("event value %d", value);
  } else if (value == 0) {
    if (sem_post(&m_sem) != 0) QV_ASSERT_ERRNO("event set", errno);
  }
}

BOOL CQvEvent::Wait(DWORD dwTimeout) { return WaitImpl(dwTimeout, true); }

BOOL CQvEvent::TimedWait(DWORD dwTimeout) { return WaitImpl(dwTimeout, false); }

BOOL CQvEvent::WaitImpl(DWORD dwTimeout, bool reportTimeout) {
  if (dwTimeout == 0) {
    CQvAutoLock lock(&m_cs);
    int value = 0;
    if (!ValueLocked(&value)) return FALSE;
    if (value > 1) QV_ASSERT_FAILF("event value %d", value);
    return value == 1;
  }

  int err;
  if (dwTimeout == INFINITE) {
    err = QvSemWait(&m_sem);
  } else {
    timespec deadline;
    if (!QvMonotonicDeadline(dwTimeout, &deadline)) {
      QV_ASSERT_ERRNO("clock", errno);
      return FALSE;
    }
    err = QvSemWaitUntil(&m_sem, deadline);
  }
  if (err != 0) {
    if (reportTimeout || err != ETIMEDOUT) QV_ASSERT_ERRNO("event wait", err);
    return FALSE;
  }
  if (m_fManualReset) Undo();
  return TRUE;
}

BOOL CQvEvent::Check() { return Wait(0); }

void CQvEvent::TakeSignalLocked() {
  if (sem_trywait(&m_sem) != 0) QV_ASSERT_ERRNO("event take", errno);
}

bool CQvEvent::ValueLocked(int* value) {
  if (sem_getvalue(&m_sem, value) == 0) return true;
  QV_ASSERT_ERRNO("event value", errno);
  return false;
}

void CQvEvent::Reset() {
  if (!m_fManualReset) return;
  CQvAutoLock lock(&m_cs);
  int value = 0;
  if (!ValueLocked(&value)) return;
  if (value == 1) {
    TakeSignalLocked();
  } else {
    QV_ASSERT_FAILF("reset with event value %d", value);
  }
}

void CQvEvent::Undo() {
  if (!m_fManualReset) return;
  CQvAutoLock lock(&m_cs);
  int value = 0;
  if (!ValueLocked(&value)) return;
  if (value > 0) {
    QV_ASSERT_FAILF("undo with event value %d", value);
  } else if (sem_post(&m_sem) != 0) {
    QV_ASSERT_ERRNO("event undo", errno);
  }
}

// ---------------------------------------------------------------------------
// CQvThread

CQvThread::CQvThread()
    : m_EventSend(TRUE),
      m_EventComplete(FALSE),
      m_dwParam(0),
      m_dwReturnVal(0),
      m_bReplied(false),
      m_bEnded(false),
      m_hThread(0) {
  if (sem_init(&m_semExit, 0, 0) != 0) QV_ASSERT_ERRNO("sem_init", errno);
}

CQvThread::~CQvThread() {
  Close(10000, FALSE);
  sem_destroy(&m_semExit);
}

void* CQvThread::InitialThreadProc(void* pv) {
  CQvThread* self = static_cast<CQvThread*>(pv);
  // The worker exists before it runs, not only once Create has stored its
  // id: what it does may be seen first (a session that ended at once, and
  // whose owner then asks ThreadExists before stopping it).
  self->m_hThread = pthread_self();
  DWORD result = 0;
  try {
    result = self->ThreadProc();
  } catch (...) {  // cancellation (abi::__forced_unwind) or a stray exception
    QvThreadCancelUnwinding();
    throw;
  }
  // Wakes a CallWorker whose request this worker will never answer.
  self->m_bEnded = true;
  self->m_EventComplete.Set();
  if (sem_post(&self->m_semExit) != 0) QV_ASSERT_ERRNO("exit post", errno);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

BOOL CQvThread::Create() {
  CQvAutoLock lock(&m_AccessLock);
  if (ThreadExists()) return FALSE;
  m_bEnded = false;
  m_bReplied = false;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  const size_t stack = m_stackBytes.load();
  if (stack != 0) {
    int err = pthread_attr_setstacksize(&attr, std::max<size_t>(stack, PTHREAD_STACK_MIN));
    if (err != 0) QV_ASSERT_ERRNO("pthread_attr_setstacksize", err);
  }
  pthread_t thread = 0;
  int err = pthread_create(&thread, &attr, InitialThreadProc, this);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    QV_ASSERT_ERRNO("pthread_create", err);
    return FALSE;
  }
  if (thread == 0) QV_ASSERT_FAIL();
  m_hThread = thread;
  return TRUE;
}

void CQvThread::Close(DWORD dwWaitTime, BOOL /*bForceExitThread*/) {
  CQvAutoLock lock(&m_AccessLock);
  pthread_t thread = m_hThread.load();
  if (thread == 0) return;
  if (dwWaitTime == INFINITE) {
    QV_ASSERT_FAILF("close without a bound, waiting 10000 ms");
    dwWaitTime = 10000;
  }
  timespec deadline;
  if (!QvMonotonicDeadline(dwWaitTime, &deadline)) {
    QV_ASSERT_ERRNO("clock", errno);
    return;
  }
  int err = QvSemWaitUntil(&m_semExit, deadline);
  if (err != 0) {
    QV_ASSERT_ERRNO("close wait", err);
    QV_ASSERT_FAILF("cancelling worker");
    pthread_cancel(thread);
  }
  pthread_join(thread, nullptr);
  m_hThread = 0;

  // A worker that returned just as it was cancelled may have raised the exit
  // semaphore after the wait gave up; the next run must start from 0.
  while (sem_trywait(&m_semExit) == 0) {
  }
  // A request the worker never answered must not reach the next worker.
  if (m_EventSend.Check()) m_EventSend.Reset();
}

DWORD CQvThread::CallWorker(DWORD dwParam) {
  CQvAutoLock lock(&m_AccessLock);
  if (!ThreadExists() || m_bEnded) return static_cast<DWORD>(E_FAIL);
  m_dwParam = dwParam;
  m_bReplied = false;
  m_EventSend.Set();
  WakeWorker();
  for (;;) {
    m_EventComplete.Wait(INFINITE);
    if (m_bReplied) return m_dwReturnVal;
    if (m_bEnded) return static_cast<DWORD>(E_FAIL);
    // A signal left by a worker of an earlier run: keep waiting.
  }
}

DWORD CQvThread::GetRequest() {
  m_EventSend.Wait(INFINITE);
  return m_dwParam;
}

BOOL CQvThread::CheckRequest(DWORD* pParam) {
  pthread_testcancel();
  if (!m_EventSend.Check()) return FALSE;
  if (pParam != nullptr) *pParam = m_dwParam;
  return TRUE;
}

BOOL CQvThread::WaitRequest(DWORD dwMs, DWORD* pParam) {
  pthread_testcancel();
  if (!m_EventSend.TimedWait(dwMs)) return FALSE;
  if (pParam != nullptr) *pParam = m_dwParam;
  return TRUE;
}

void CQvThread::Reply(DWORD dw) {
  m_dwReturnVal = dw;
  m_bReplied = true;
  m_EventSend.Reset();
  m_EventComplete.Set();
}

BOOL CQvThread::IsThreadFinished() const { return m_bEnded.load(); }

// ---------------------------------------------------------------------------
// CQvTimer

CQvTimer::CQvTimer() : m_fn(nullptr), m_context(nullptr), m_interval_ms(0), m_start_ms(0) {}

CQvTimer::~CQvTimer() { Stop(); }

BOOL CQvTimer::Start(QV_TIMER_HANDLER fn, void* context, DWORD interval_ms, DWORD start_ms) {
  // The running thread reads these without a lock.
  if (ThreadExists()) return FALSE;
  m_fn = fn;
  m_context = context;
  m_interval_ms = interval_ms;
  m_start_ms = start_ms;
  return Create();
}

BOOL CQvTimer::Stop() {
  if (ThreadExists()) {
    CallWorker(QV_TIMER_QUIT);
    Close(10000, FALSE);
  }
  return TRUE;
}

DWORD CQvTimer::ThreadProc() {
  if (m_start_ms != 0) SleepMs(m_start_ms);
  DWORD request = 0;
  for (;;) {
    if (CheckRequest(&request) && request == QV_TIMER_QUIT) break;
    SleepMs(m_interval_ms);
    if (m_fn != nullptr) m_fn(m_context);
  }
  Reply(0);
  return 0;
}
