// The millisecond clocks and sleep of utils_text.h.
#include <errno.h>

#include <atomic>
#include <cstdint>

#include "base/QvClock.h"
#include "base/utils_text.h"
#include "base/wxutil_linux.h"

namespace {

constexpr uint64_t kNoStart = UINT64_MAX;
std::atomic<uint64_t> g_msCountStartSec{kNoStart};

}  // namespace

DWORD GetMsCount() {
  uint64_t nowMs = QvClock().MonotonicMs();
  uint64_t nowSec = nowMs / 1000;
  uint64_t start = g_msCountStartSec.load(std::memory_order_relaxed);
  if (start == kNoStart) {
    // Concurrent first calls may race; whoever loses takes the winner's start.
    g_msCountStartSec.compare_exchange_strong(start, nowSec);
    start = g_msCountStartSec.load(std::memory_order_relaxed);
  }
  return static_cast<DWORD>((nowSec - start + 1) * 1000 + nowMs % 1000);
}

DWORD GetAbsMSCount() { return static_cast<DWORD>(QvClock().MonotonicMs()); }

void SleepMs(DWORD millisecond) { SleepUs(millisecond * 1000u); }

void SleepUs(unsigned microsecond) {
  timespec left;
  left.tv_sec = microsecond / 1000000u;
  left.tv_nsec = static_cast<long>(microsecond % 1000000u) * 1000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

BOOL SleepMsUntilSignal(DWORD millisecond) {
  timespec left;
  left.tv_sec = millisecond / 1000u;
  left.tv_nsec = static_cast<long>(millisecond % 1000u) * 1000000L;
  return nanosleep(&left, nullptr) == 0;
}

int ClockAddMs(timespec* ts, DWORD dwMillisecond) { return clock_add_ms(ts, dwMillisecond); }
