#include "base/QvSync_linux.h"

#include <errno.h>
#include <pthread.h>

#include <cstddef>

#include "base/Sanitizers.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#if VIGIL_TSAN()
#include <sanitizer/tsan_interface.h>
#endif

#include "base/QvAssert.h"
#include "base/wxutil_linux.h"

int QvSemWait(sem_t* sem) {
  while (sem_wait(sem) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int QvSemWaitUntil(sem_t* sem, const timespec& deadline) {
  while (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return errno;
  }
#if VIGIL_TSAN()
  // ThreadSanitizer sees sem_post but not sem_clockwait: without this the
  // poster's writes would look unordered with the waiter's reads.
  __tsan_acquire(sem);
#endif
  return 0;
}

BOOL QvMonotonicDeadline(DWORD dwMs, timespec* deadline) {
  if (clock_gettime(CLOCK_MONOTONIC, deadline) != 0) return FALSE;
  clock_add_ms(deadline, dwMs);
  return TRUE;
}

void QvAssertErrno(const char* file, int line, const char* what, int err) {
  const char* reason;
  switch (err) {
    case EINVAL: reason = "invalid"; break;
    case EAGAIN: reason = "would block"; break;
    case ETIMEDOUT: reason = "time-out"; break;
    case EINTR: reason = "interrupted"; break;
    default: reason = "error"; break;
  }
  QvAssertFailF(file, line, "%s: %s (%d)", what, reason, err);
}

void QvThreadCancelUnwinding() {
#if defined(__SANITIZE_ADDRESS__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* base = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  // Everything below this frame belonged to the unwound frames.
  char* low = static_cast<char*>(base);
  char* here = static_cast<char*>(__builtin_frame_address(0));
  if (here > low) __asan_unpoison_memory_region(low, static_cast<size_t>(here - low));
#endif
}
