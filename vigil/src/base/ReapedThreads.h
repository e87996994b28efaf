// CReapedThreads: threads each started to finish one job alone (a channel's
// connect, a logout, an event lane), joined once their job has returned, so
// that the owner never waits on one still running except when it says so.
//
// Thread-safe: Start, ReapEnded and Count from any thread, a job's own
// included; JoinAll and destruction (which joins every thread) from no
// job's thread. Joins run with the list's lock released, so a job may Start
// others meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/Mutex.h"

class CReapedThreads {
 public:
  CReapedThreads() = default;
  ~CReapedThreads();
  CReapedThreads(const CReapedThreads&) = delete;
  CReapedThreads& operator=(const CReapedThreads&) = delete;

  // Joins those that have ended, then runs job on a thread of its own.
  void Start(std::function<void()> job) EXCLUDES(m_lock);
  // Joins the threads whose job has returned; those still running stay.
  void ReapEnded() EXCLUDES(m_lock);
  // Joins every thread, waiting for those still running.
  void JoinAll() EXCLUDES(m_lock);
  // Threads not yet joined, ended or not.
  size_t Count() EXCLUDES(m_lock);

 private:
  struct Thread {
    std::thread thread;
    // Set by the thread as its last step: a join then waits no longer.
    std::shared_ptr<std::atomic<bool>> ended;
  };
  // Takes the threads to join (all, or those ended) out of the list.
  std::vector<Thread> Take(bool all) EXCLUDES(m_lock);

  CMutex m_lock;
  std::vector<Thread> m_threads GUARDED_BY(m_lock);
};
