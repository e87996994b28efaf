// Text checks, conversions, clocks and the account check.
//
// Free functions; all may run on any thread. None throws: failure shows in
// the result and the outputs are left as each comment says.
#pragma once

#include <time.h>

#include "base/Types.h"

// ---- Clocks ---------------------------------------------------------------
// The tick counts read the monotonic milliseconds of QvClock() (QvClock.h), so
// tests can move them. Both wrap after 2^32 ms; compare them by unsigned
// subtraction.

// The recorder's millisecond tick: 1000..1999 at the first call in the
// process, then growing with the monotonic clock.
DWORD GetMsCount();
// The monotonic clock itself in milliseconds, cut to 32 bits.
DWORD GetAbsMSCount();
// Sleeps the calling thread (real time) for millisecond ms; the microsecond
// count is taken in 32 bits, so one call sleeps at most 4294967 ms.
// A cancellation point.
void SleepMs(DWORD millisecond);
// clock_add_ms under the name the rest of the recorder uses.
int ClockAddMs(timespec* ts, DWORD dwMillisecond);
