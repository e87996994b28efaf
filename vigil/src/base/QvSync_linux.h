// Semaphore and thread helpers shared by the foundation library's own
// threads (wxutil_linux, QvMessageQueue_linux). Internal to vigil/src/base.
#pragma once

#include <semaphore.h>
#include <time.h>

#include "base/Types.h"

// sem_wait, repeated while a signal interrupts it. 0 or the errno.
// A cancellation point.
int QvSemWait(sem_t* sem);
// Waits on sem until deadline on the monotonic clock, repeated while a signal
// interrupts it. 0 or the errno (ETIMEDOUT when the deadline passed).
int QvSemWaitUntil(sem_t* sem, const timespec& deadline);
// The monotonic time dwMs from now; FALSE when the clock cannot be read.
BOOL QvMonotonicDeadline(DWORD dwMs, timespec* deadline);

// Writes an assertion line naming what failed and why (invalid, would block,
// time-out, interrupted, other), so the log tells the kinds apart.
void QvAssertErrno(const char* file, int line, const char* what, int err);
#define QV_ASSERT_ERRNO(what, err) QvAssertErrno(__FILE__, __LINE__, what, err)

// Called on a thread that is being cancelled, from a catch (...) that
// rethrows, in the thread's start routine. Cancellation unwinds the thread's
// frames without clearing the sanitizer's redzones in them, and its own
// thread clean-up then trips over them; this clears them. Does nothing in a
// build without AddressSanitizer.
void QvThreadCancelUnwinding();
