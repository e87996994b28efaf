// The recorder's millisecond count (GetMsCount) under a manual clock. The
// count starts near one second at the process's first call and then runs
// with the clock, so what a test sees depends on the tests before it in the
// same process; a test whose behaviour depends on the count sets it.
#pragma once

#include <cstdint>

#include "base/QvClock.h"
#include "base/utils_text.h"

namespace camkittest {

// A manual clock reading on which GetMsCount() reads msCount (the count is
// the monotonic time less a fixed start, taken on the process's first call).
inline uint64_t MonotonicForMsCount(DWORD msCount) {
  const uint64_t now = QvClock().MonotonicMs();
  const DWORD count = GetMsCount();
  return now - count + msCount;
}

}  // namespace camkittest
