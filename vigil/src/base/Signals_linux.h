// Process signals of the daemon, handled in one place.
//
// The termination signals (SIGINT, SIGTERM) are blocked in the main thread
// before it creates any other thread, so every thread of the process inherits
// the block and no thread is ever interrupted by them at a random point.
// A CQvSignalWatcher thread takes them with a signal wait and calls the
// owner's quit function on its own thread, so that function may use locks and
// atomics freely. Once a termination signal came, the watcher keeps waking the
// wake target (the thread serving the command queue) every few milliseconds
// with a private signal whose handler does nothing, so a blocking call of that
// thread fails with EINTR and the thread sees the quit flag. The target lets
// the wake signal in only around its blocking wait (CQvWakeableScope), so no
// other call of that thread is ever interrupted.
#pragma once

#include <pthread.h>

#include <atomic>

#include "base/Types.h"
#include "base/wxutil_linux.h"

typedef void (*QV_SIGNAL_FUNC)(int sig);

// The signal that wakes the target thread (SIGUSR1).
int QvWakeSignal();

// A thread to wake: the calling one (QvThisThread), woken from another
// thread with the wake signal (QvWakeThread: 0 or the error number). The
// target lets the signal in around its blocking wait only.
typedef pthread_t QvThreadHandle;
QvThreadHandle QvThisThread();
int QvWakeThread(QvThreadHandle thread);

// Blocks SIGINT, SIGTERM and the wake signal in the calling thread and installs
// the wake signal's empty handler (without SA_RESTART). FALSE when a system
// call failed.
// REQUIRES: called on the main thread before any other thread exists.
BOOL QvBlockTerminationSignals();

// Installs fn as the handler of sig, restarting interrupted calls. FALSE when
// the system call failed.
BOOL QvSetSignalHandler(int sig, QV_SIGNAL_FUNC fn);

// The calling process's id.
int QvGetProcessId();

// Sends sig to process pid (tests and tools). 0 or the error number.
int QvSendSignal(int pid, int sig);

// Ends the process with status after flushing the standard streams, without
// running static destructors: worker threads that are still running can
// never meet a destroyed global. Sanitizer builds check for leaks first.
[[noreturn]] void QvEndProcess(int status);

// The quit signals of the helper processes (SIGINT and SIGQUIT), taken by
// a timed wait instead of a handler: a signal that comes between two waits
// is kept pending, so no turn of a loop can miss it.
// Blocks both in the calling thread (threads created later inherit the
// block) and ignores SIGPIPE. FALSE when a system call failed.
BOOL QvBlockQuitSignals();
// Waits up to ms for a quit signal: its number, 0 when none came.
int QvWaitQuitSignal(DWORD ms);
// Gives both their default action back and unblocks them, so that the next
// one ends the process.
void QvRestoreQuitSignals();
// Lowers the process's priority by inc (nice); FALSE on failure.
BOOL QvLowerPriority(int inc);

// Lets the wake signal reach the calling thread from now on, with the empty
// handler installed where the process has none yet (its default action
// would end the process). FALSE when a system call failed. For a thread
// that waits inside a system call which another thread of its own ends
// with the signal.
BOOL QvLetWakeSignalIn();

// Lets the wake signal reach the calling thread for the scope's lifetime.
class CQvWakeableScope {
 public:
  CQvWakeableScope();
  ~CQvWakeableScope();
  CQvWakeableScope(const CQvWakeableScope&) = delete;
  CQvWakeableScope& operator=(const CQvWakeableScope&) = delete;
};

// The thread that takes the termination signals. Start, Stop and the wake
// target calls are for the owner's thread.
class CQvSignalWatcher : public CQvThread {
 public:
  CQvSignalWatcher();
  ~CQvSignalWatcher() override;

  // Starts waiting; onQuit(sig) runs on the watcher thread for every
  // termination signal. FALSE when the thread cannot start.
  // REQUIRES: QvBlockTerminationSignals ran before.
  BOOL Start(QV_SIGNAL_FUNC onQuit);
  // Ends the watcher thread. Signals that come later stay blocked.
  void Stop();

  // The calling thread becomes the wake target; cleared by ClearWakeTarget.
  void SetWakeTarget();
  void ClearWakeTarget();
  // TRUE once a termination signal came.
  BOOL QuitSeen() const { return m_quitSeen.load(); }

 protected:
  DWORD ThreadProc() override;
  void WakeWorker() override;

 private:
  // Set by Start before the thread exists.
  QV_SIGNAL_FUNC m_onQuit;
  // Written by the owner, read by the watcher thread.
  std::atomic<bool> m_hasTarget;
  std::atomic<pthread_t> m_target;
  std::atomic<bool> m_quitSeen;
  // The watcher's thread, for the wake of a request.
  std::atomic<bool> m_threadKnown;
  std::atomic<pthread_t> m_thread;
};
