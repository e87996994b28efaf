// How long one turn of a thread's loop held it, told apart from the time
// the thread stood ready but had no core: on a loaded machine a turn of a
// few milliseconds' work can take a second of the wall clock, which says
// nothing about the code under test. The kernel's own figures for the
// calling thread (/proc/thread-self/schedstat: time on a core, time
// queued for one) split the turn; a watcher thread looks at the turning
// thread when a turn runs long and notes what it was doing (its state and
// the system call it was in, and once a turn its stack), so a turn that
// waited on a lock or the network says which.
// Begin and End run on the thread that made the clock.
#pragma once

#include <errno.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"

// The sanitizers' symbolizer, when the program runs under one.
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* fmt, char* out, size_t size) __attribute__((weak));

namespace viewerrectest {

namespace stackshot {
// The stack of the thread the signal reached, taken in its handler (the
// watcher waits for it before sending another).
struct Shot {
  std::atomic<int> depth{-1};
  void* pcs[40];
};
inline Shot& TheShot() {
  static Shot shot;
  return shot;
}
inline void OnSignal(int) {
  const int saved = errno;
  Shot& shot = TheShot();
  shot.depth.store(backtrace(shot.pcs, 40));
  errno = saved;
}
// SIGURG: ignored by default, so one that comes late does nothing.
inline void Install() {
  static const bool once = [] {
    void* warm[2];
    backtrace(warm, 2);  // loads the unwinder outside any handler
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGURG, &sa, nullptr) == 0;
  }();
  (void)once;
}
// Thread tid's stack now, as return addresses; none when it did not
// answer.
inline std::vector<void*> Take(pid_t tid) {
  Shot& shot = TheShot();
  shot.depth.store(-1);
  if (syscall(SYS_tgkill, getpid(), tid, SIGURG) != 0) return {};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (shot.depth.load() < 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int depth = shot.depth.load();
  // Past the handler and the kernel's return.
  return depth > 2 ? std::vector<void*>(shot.pcs + 2, shot.pcs + depth) : std::vector<void*>();
}
// A frame a line.
inline std::string Name(const std::vector<void*>& pcs) {
  std::string out;
  for (void* pc : pcs) {
    char line[512] = "";
    if (__sanitizer_symbolize_pc) {
      __sanitizer_symbolize_pc(pc, "%f %s:%l", line, sizeof line);
    } else if (char** names = backtrace_symbols(&pc, 1)) {
      snprintf(line, sizeof line, "%s", names[0]);
      std::free(names);
    }
    out += std::string("\n    ") + line;
  }
  return out;
}
}  // namespace stackshot

// The calling thread's time on a core and time queued for one, in ns.
struct SchedTimes {
  long long runNs = 0, queuedNs = 0;
  bool kernel = false;  // from the kernel's figures (else CPU time only)
};

// Another thread of this process's (zero when it is gone).
inline SchedTimes ReadSchedTimes(pid_t tid) {
  SchedTimes t;
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  t.kernel = static_cast<bool>(in >> t.runNs >> t.queuedNs);
  return t;
}

inline SchedTimes ReadOwnSchedTimes() {
  SchedTimes t;
  std::ifstream in("/proc/thread-self/schedstat");
  if (in >> t.runNs >> t.queuedNs) {
    t.kernel = true;
    return t;
  }
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  t.runNs = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  t.queuedNs = 0;
  return t;
}

// The name of a system call a thread waits in, for the few a loop's wait
// can be.
inline std::string SyscallName(long nr) {
  static const struct {
    long nr;
    const char* name;
  } kNames[] = {
      {SYS_futex, "futex (a lock or condition)"},
      {SYS_read, "read"},
      {SYS_write, "write"},
      {SYS_recvfrom, "recvfrom"},
      {SYS_sendto, "sendto"},
      {SYS_recvmsg, "recvmsg"},
      {SYS_sendmsg, "sendmsg"},
      {SYS_connect, "connect"},
      {SYS_ppoll, "ppoll"},
      {SYS_pselect6, "pselect6"},
      {SYS_epoll_pwait, "epoll_pwait"},
      {SYS_clock_nanosleep, "clock_nanosleep"},
      {SYS_nanosleep, "nanosleep"},
      {SYS_wait4, "wait4"},
#ifdef SYS_poll
      {SYS_poll, "poll"},
#endif
#ifdef SYS_select
      {SYS_select, "select"},
#endif
#ifdef SYS_epoll_wait
      {SYS_epoll_wait, "epoll_wait"},
#endif
  };
  for (const auto& n : kNames)
    if (n.nr == nr) return n.name;
  return "syscall " + std::to_string(nr);
}

// What thread tid of this process is doing now: its state letter and,
// unless it runs, the system call it is in.
inline std::string LookAtThread(pid_t tid) {
  const std::string dir = "/proc/self/task/" + std::to_string(tid) + "/";
  std::string stat;
  std::getline(std::ifstream(dir + "stat"), stat);
  // The state follows the name in parentheses, which may hold spaces.
  const size_t close = stat.rfind(')');
  const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
  std::string out = std::string("state ") + state;
  std::string call;
  std::ifstream(dir + "syscall") >> call;
  if (call == "running") out += ", on a core";
  else if (!call.empty() && call[0] != '-') {
    char* end = nullptr;
    const long nr = std::strtol(call.c_str(), &end, 10);
    if (end != call.c_str()) out += ", in " + SyscallName(nr);
  }
  return out;
}

// One turn's figures.
struct Turn {
  std::chrono::milliseconds wall{0};  // by the clock on the wall
  long long runMs = 0;                // on a core
  long long queuedMs = 0;             // ready, with no core free
  long long WaitedMs() const { return std::max(0LL, static_cast<long long>(wall.count()) - runMs - queuedMs); }
  // What holds the thread's loop: its own work and its waits, not the
  // time the machine had no core for it.
  std::chrono::milliseconds Held() const { return std::chrono::milliseconds(wall.count() - queuedMs); }
  std::string seen;          // what the watcher saw in the turn, when it ran long
  std::vector<void*> stack;  // and the thread's stack then, named when told
  std::string Describe() const {
    std::ostringstream s;
    s << wall.count() << " ms by the wall clock: " << runMs << " ms on a core, " << queuedMs
      << " ms ready with no core free, " << WaitedMs() << " ms waiting";
    if (!seen.empty()) s << "; seen " << seen;
    if (!stack.empty()) s << ", at" << stackshot::Name(stack) << "\n   ";
    return s.str();
  }
};

// Times the turns of the thread that made it; looks at the thread when a
// turn passes lookAfter.
class CTurnClock {
 public:
  explicit CTurnClock(std::chrono::milliseconds lookAfter = std::chrono::milliseconds(150))
      : m_tid(static_cast<pid_t>(syscall(SYS_gettid))), m_lookAfter(lookAfter), m_watcher([this] { Watch(); }) {
    stackshot::Install();
  }
  ~CTurnClock() {
    {
      CMutexLock lock(m_mutex);
      m_quit = true;
    }
    m_wake.notify_all();
    m_watcher.join();
  }
  CTurnClock(const CTurnClock&) = delete;
  CTurnClock& operator=(const CTurnClock&) = delete;

  void Begin() {
    m_sched = ReadOwnSchedTimes();
    CMutexLock lock(m_mutex);
    m_seen.clear();
    m_stack.clear();
    m_start = std::chrono::steady_clock::now();
    m_inTurn = true;
    m_wake.notify_all();
  }
  // Ends the turn; its figures.
  Turn End() {
    // The turn ends here: what follows is the clock's own work, whose file
    // reading may free into a sanitizer's quarantine for tens of ms.
    const auto end = std::chrono::steady_clock::now();
    const SchedTimes after = ReadOwnSchedTimes();
    Turn t;
    {
      CMutexLock lock(m_mutex);
      t.wall = std::chrono::duration_cast<std::chrono::milliseconds>(end - m_start);
      m_inTurn = false;
      m_wake.notify_all();
      m_wake.wait(m_mutex, [&]() REQUIRES(m_mutex) { return !m_looking; });
      t.seen = m_seen;
      t.stack = m_stack;
    }
    t.runMs = (after.runNs - m_sched.runNs) / 1000000;
    t.queuedMs = (after.queuedNs - m_sched.queuedNs) / 1000000;
    return t;
  }

 private:
  void Watch() EXCLUDES(m_mutex) {
    m_mutex.Lock();
    while (!m_quit) {
      if (!m_inTurn) {
        m_wake.wait(m_mutex);
        continue;
      }
      const auto start = m_start;
      const auto late = start + m_lookAfter;
      if (std::chrono::steady_clock::now() < late) {
        m_wake.wait_until(m_mutex, late);
        continue;
      }
      // Looks every 50 ms while the turn lasts, a few times at most.
      const long long at =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      const bool first = m_seen.empty();
      m_mutex.Unlock();
      const std::string now = LookAtThread(m_tid);
      m_mutex.Lock();
      const auto same = [&]() REQUIRES(m_mutex) { return m_inTurn && m_start == start; };
      if (same() && std::count(m_seen.begin(), m_seen.end(), '@') < 12)
        m_seen += (m_seen.empty() ? "" : "; ") + std::string("@") + std::to_string(at) + " ms " + now;
      if (first && same()) {
        // The stack comes once the signal reaches the thread: kept when
        // the turn still lasted then. End waits for it, not for its
        // naming: that takes longer than many a turn, and the watched
        // loop would stand still meanwhile.
        m_looking = true;
        m_mutex.Unlock();
        std::vector<void*> pcs = stackshot::Take(m_tid);
        m_mutex.Lock();
        if (same()) m_stack = std::move(pcs);
        m_looking = false;
        m_wake.notify_all();
      }
      m_wake.wait_for(m_mutex, std::chrono::milliseconds(50),
                      [&]() REQUIRES(m_mutex) { return m_quit || !m_inTurn || m_start != start; });
    }
    m_mutex.Unlock();
  }

  const pid_t m_tid;
  const std::chrono::milliseconds m_lookAfter;
  SchedTimes m_sched;  // the watched thread's own
  CMutex m_mutex;
  std::condition_variable_any m_wake;
  bool m_quit GUARDED_BY(m_mutex) = false;
  bool m_inTurn GUARDED_BY(m_mutex) = false;
  bool m_looking GUARDED_BY(m_mutex) = false;  // taking the turn's stack
  std::chrono::steady_clock::time_point m_start GUARDED_BY(m_mutex);
  std::string m_seen GUARDED_BY(m_mutex);
  std::vector<void*> m_stack GUARDED_BY(m_mutex);
  // Last: it starts once the rest is made.
  std::thread m_watcher;
};

}  // namespace viewerrectest
