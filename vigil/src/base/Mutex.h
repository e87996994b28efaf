// CMutex: std::mutex as a capability the thread-safety analysis knows
// (ThreadAnnotations.h); libstdc++'s own carries no annotations, so a field
// guarded by one is checked by nothing. CMutexLock holds one for its own
// lifetime, as std::lock_guard does. A condition variable waits on one as
// std::condition_variable_any (lock and unlock are its names for the
// same calls): the waiting function holds it before and after, as the
// analysis sees.
//
// Not re-entrant; not copyable.
#pragma once

#include <mutex>

#include "base/ThreadAnnotations.h"

class CAPABILITY("mutex") CMutex {
 public:
  CMutex() = default;
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  void Lock() ACQUIRE() { m_mu.lock(); }
  void Unlock() RELEASE() { m_mu.unlock(); }
  bool TryLock() TRY_ACQUIRE(true) { return m_mu.try_lock(); }
  void lock() ACQUIRE() { m_mu.lock(); }
  void unlock() RELEASE() { m_mu.unlock(); }

 private:
  std::mutex m_mu;
};

class SCOPED_CAPABILITY CMutexLock {
 public:
  explicit CMutexLock(CMutex& mu) ACQUIRE(mu) : m_mu(mu) { m_mu.Lock(); }
  ~CMutexLock() RELEASE() { m_mu.Unlock(); }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

 private:
  CMutex& m_mu;
};
