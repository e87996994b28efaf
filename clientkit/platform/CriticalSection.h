// CCriticalSection: the clients' lock. Like a Windows critical section it
// is re-entrant: the thread that holds it may take it again (the recorder
// list's lock is held across requests that take it once more). The
// thread-safety analysis knows it as a lock, though not its re-entry: a
// function that takes it twice itself is refused, one that calls another
// that takes it again is not seen.
#pragma once

#include <mutex>

#include "base/ThreadAnnotations.h"

namespace clientkit {

class CAPABILITY("mutex") CCriticalSection {
 public:
  void Lock() ACQUIRE() { m_mu.lock(); }
  void Unlock() RELEASE() { m_mu.unlock(); }
  bool TryLock() TRY_ACQUIRE(true) { return m_mu.try_lock(); }

 private:
  std::recursive_mutex m_mu;
};

// Holds a CCriticalSection for its own lifetime.
class SCOPED_CAPABILITY CCritSecLock {
 public:
  explicit CCritSecLock(CCriticalSection& cs) ACQUIRE(cs) : m_cs(cs) { m_cs.Lock(); }
  ~CCritSecLock() RELEASE() { m_cs.Unlock(); }
  CCritSecLock(const CCritSecLock&) = delete;
  CCritSecLock& operator=(const CCritSecLock&) = delete;

 private:
  CCriticalSection& m_cs;
};

}  // namespace clientkit
