/*
 * Turns signals into ordinary control flow: they are kept blocked and taken with a signal wait, by
 * the watcher thread for SIGINT and SIGTERM and by a polling loop for SIGINT and SIGQUIT. SIGUSR1
 * is the exception, delivered to an empty handler so that it breaks a blocking call. The order is
 * block first, then start the watcher, then name a wake target, which unblocks SIGUSR1 around its
 * wait. The watcher and its owner share only atomics once the thread runs.
 */
#include "base/Signals_linux.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// How often the target is woken after a termination signal. Before one
// comes the watcher sleeps until a signal or its stop.
constexpr long kTurnMs = 20;

// Not the same as ignoring the signal: an ignored signal leaves a system call waiting, a handled
// one makes it return EINTR.
void EmptyHandler(int) {}

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

int QvWakeSignal() { return SIGUSR1; }

BOOL QvBlockTerminationSignals() {
  struct sigaction sa {};
  sa.sa_handler = EmptyHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the wake must end a blocking call
  if (sigaction(QvWakeSignal(), &sa, nullptr) != 0) return FALSE;
  sigset_t set = TerminationSet();
  sigaddset(&set, QvWakeSignal());
  return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

QvThreadHandle QvThisThread() { return pthread_self(); }

int QvWakeThread(QvThreadHandle thread) { return pthread_kill(thread, QvWakeSignal()); }

BOOL QvLetWakeSignalIn() {
  // The initializer runs once per process, even when several threads arrive together, and its
  // result is kept, a failure too. The unblocking below is per thread and so runs at each call.
  static const bool installed = [] {
    struct sigaction old {};
    if (sigaction(QvWakeSignal(), nullptr, &old) != 0) return false;
    // A handler that is already there stays, such as the one from QvBlockTerminationSignals.
    if (old.sa_handler != SIG_DFL) return true;
    struct sigaction sa {};
    sa.sa_handler = EmptyHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    return sigaction(QvWakeSignal(), &sa, nullptr) == 0;
  }();
  if (!installed) return FALSE;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, QvWakeSignal());
  return pthread_sigmask(SIG_UNBLOCK, &set, nullptr) == 0;
}

BOOL QvSetSignalHandler(int sig, QV_SIGNAL_FUNC fn) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(sig, &sa, nullptr) == 0;
}

namespace {

sigset_t QuitSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  return set;
}

}  // namespace

BOOL QvBlockQuitSignals() {
  const sigset_t set = QuitSet();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return FALSE;
  // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the process.
  return signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

int QvWaitQuitSignal(DWORD ms) {
  const sigset_t set = QuitSet();
  timespec ts;
  ts.tv_sec = ms / 1000;
  // 2500 ms become 2 s and 500000000 ns; a tv_nsec of a full second or more would be refused.
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  const int sig = sigtimedwait(&set, nullptr, &ts);
  // Another signal may end the wait early: the turn is just shorter.
  return sig > 0 ? sig : 0;
}

void QvRestoreQuitSignals() {
  // The default actions come before the unblocking, because a signal already pending is delivered
  // as soon as the mask opens.
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  const sigset_t set = QuitSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

BOOL QvLowerPriority(int inc) {
  // -1 is also a valid new priority, as when -3 is raised by 2, so only a changed errno marks a
  // failure.
  errno = 0;
  return nice(inc) != -1 || errno == 0;
}

int QvGetProcessId() { return static_cast<int>(getpid()); }

int QvSendSignal(int pid, int sig) { return kill(static_cast<pid_t>(pid), sig) == 0 ? 0 : errno; }

void QvEndProcess(int status) {
  fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // _exit skips the exit handlers, where the leak check would normally run, so it is called by
  // hand.
  __lsan_do_leak_check();
#endif
  _exit(status);
}

// Scopes do not nest: the destructor blocks the signal outright instead of restoring an earlier
// mask, so the end of an inner scope closes the outer one too.
CQvWakeableScope::CQvWakeableScope() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, QvWakeSignal());
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

CQvWakeableScope::~CQvWakeableScope() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, QvWakeSignal());
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CQvSignalWatcher::CQvSignalWatcher()
    : m_onQuit(nullptr),
      m_hasTarget(false),
      m_target(pthread_t()),
      m_quitSeen(false),
      m_threadKnown(false),
      m_thread(pthread_t()) {}

CQvSignalWatcher::~CQvSignalWatcher() { Stop(); }

BOOL CQvSignalWatcher::Start(QV_SIGNAL_FUNC onQuit) {
  if (ThreadExists()) return FALSE;
  m_onQuit = onQuit;
  return Create();
}

void CQvSignalWatcher::Stop() {
  if (!ThreadExists()) return;
  // Request 0 makes ThreadProc reply and return; other requests are answered and the loop goes on.
  CallWorker(0);
  Close(10000, FALSE);
  // From here on WakeWorker no longer signals a thread that has ended.
  m_threadKnown.store(false);
}

void CQvSignalWatcher::WakeWorker() {
  // The signal stays pending when it comes between the watcher's look at
  // its requests and its wait, so a request is never missed. Before the
  // thread is known it has not looked yet.
  if (m_threadKnown.load()) pthread_kill(m_thread.load(), QvWakeSignal());
}

void CQvSignalWatcher::SetWakeTarget() {
  // The id is stored before the flag, and the watcher reads the flag first, so it never signals an
  // unset target.
  m_target.store(pthread_self());
  m_hasTarget.store(true);
}

void CQvSignalWatcher::ClearWakeTarget() { m_hasTarget.store(false); }

DWORD CQvSignalWatcher::ThreadProc() {
  sigset_t set = TerminationSet();
  sigaddset(&set, QvWakeSignal());
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  m_thread.store(pthread_self());
  m_threadKnown.store(true);
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      Reply(0);
      if (request == 0) return 0;
    }
    int sig;
    if (m_quitSeen.load()) {
      timespec wait{0, kTurnMs * 1000000L};
      sig = sigtimedwait(&set, nullptr, &wait);
    } else {
      sig = sigwaitinfo(&set, nullptr);
    }
    if (sig == QvWakeSignal()) continue;
    if (sig > 0) {
      m_quitSeen.store(true);
      if (m_onQuit) m_onQuit(sig);
    }
    // Reached after a time-out too, so the wake repeats every 20 ms. One wake could arrive just
    // before the target enters its blocking call and be spent there; the next one ends that call.
    if (m_quitSeen.load() && m_hasTarget.load()) pthread_kill(m_target.load(), QvWakeSignal());
  }
}
