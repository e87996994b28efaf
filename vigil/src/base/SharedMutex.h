// CSharedMutex: std::shared_mutex as a capability the thread-safety
// analysis knows (ThreadAnnotations.h), for data many threads read at once
// and few change. A field guarded by one is read under a shared hold
// (CReaderLock, or a function that REQUIRES_SHARED it) and written under
// the exclusive one (CWriterLock, or REQUIRES).
//
// Not re-entrant, in either mode; not copyable.
#pragma once

#include <shared_mutex>

#include "base/ThreadAnnotations.h"

class CAPABILITY("mutex") CSharedMutex {
 public:
  CSharedMutex() = default;
  CSharedMutex(const CSharedMutex&) = delete;
  CSharedMutex& operator=(const CSharedMutex&) = delete;

  void Lock() ACQUIRE() { m_mu.lock(); }
  void Unlock() RELEASE() { m_mu.unlock(); }
  void LockShared() ACQUIRE_SHARED() { m_mu.lock_shared(); }
  void UnlockShared() RELEASE_SHARED() { m_mu.unlock_shared(); }

 private:
  std::shared_mutex m_mu;
};

// Holds the lock shared for its own lifetime.
class SCOPED_CAPABILITY CReaderLock {
 public:
  explicit CReaderLock(CSharedMutex& mu) ACQUIRE_SHARED(mu) : m_mu(mu) { m_mu.LockShared(); }
  ~CReaderLock() RELEASE() { m_mu.UnlockShared(); }
  CReaderLock(const CReaderLock&) = delete;
  CReaderLock& operator=(const CReaderLock&) = delete;

 private:
  CSharedMutex& m_mu;
};

// Holds the lock alone for its own lifetime.
class SCOPED_CAPABILITY CWriterLock {
 public:
  explicit CWriterLock(CSharedMutex& mu) ACQUIRE(mu) : m_mu(mu) { m_mu.Lock(); }
  ~CWriterLock() RELEASE() { m_mu.Unlock(); }
  CWriterLock(const CWriterLock&) = delete;
  CWriterLock& operator=(const CWriterLock&) = delete;

 private:
  CSharedMutex& m_mu;
};
