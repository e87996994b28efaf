#include "clientkit/platform/Clock.h"

#include <time.h>

#include <algorithm>

namespace clientkit {

namespace {
// The longest real wait before the clock is read again.
constexpr uint64_t kSliceMs = 20;
}  // namespace

DWORD GetTickCount() { return static_cast<DWORD>(QvClock().MonotonicMs()); }

BOOL WaitOnClock(CQvEvent& event, DWORD ms) {
  if (ms == INFINITE) return event.Wait(INFINITE);
  const uint64_t start = QvClock().MonotonicMs();
  for (;;) {
    const uint64_t now = QvClock().MonotonicMs();
    const uint64_t passed = now >= start ? now - start : 0;
    if (passed >= ms) return FALSE;
    const uint64_t slice = std::min<uint64_t>(ms - passed, kSliceMs);
    if (event.TimedWait(static_cast<DWORD>(slice))) return TRUE;
  }
}

void SleepOnClock(DWORD ms) {
  const uint64_t start = QvClock().MonotonicMs();
  for (;;) {
    const uint64_t now = QvClock().MonotonicMs();
    const uint64_t passed = now >= start ? now - start : 0;
    if (passed >= ms) return;
    const uint64_t slice = std::min<uint64_t>(ms - passed, kSliceMs);
    timespec ts{0, static_cast<long>(slice) * 1000000L};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace clientkit
