// CCriticalSection: the clients' lock. Like a Windows critical section it
// is re-entrant: the thread that holds it may take it again (the recorder
// list's lock is held across requests that take it once more).
#pragma once

#include <mutex>

namespace clientkit {

class CCriticalSection {
 public:
  void Lock() { m_mu.lock(); }
  void Unlock() { m_mu.unlock(); }
  bool TryLock() { return m_mu.try_lock(); }

 private:
  std::recursive_mutex m_mu;
};

// Holds a CCriticalSection for its own lifetime.
class CCritSecLock {
 public:
  explicit CCritSecLock(CCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
  ~CCritSecLock() { m_cs.Unlock(); }
  CCritSecLock(const CCritSecLock&) = delete;
  CCritSecLock& operator=(const CCritSecLock&) = delete;

 private:
  CCriticalSection& m_cs;
};

}  // namespace clientkit
