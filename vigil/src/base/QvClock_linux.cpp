#include "base/QvClock.h"

#include <time.h>

namespace {

class CSystemClock : public IQvClock {
 public:
  uint64_t MonotonicMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  }
  int64_t WallNs() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  }
};

CSystemClock g_systemClock;
std::atomic<IQvClock*> g_clock{&g_systemClock};

}  // namespace

IQvClock& QvClock() { return *g_clock.load(std::memory_order_acquire); }

void QvSetClock(IQvClock* clock) {
  g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release);
}

time_t QvWallSeconds() {
  int64_t ns = QvClock().WallNs();
  int64_t s = ns / 1000000000LL;
  if (ns % 1000000000LL < 0) --s;  // before 1970 still rounds down
  return static_cast<time_t>(s);
}

tm QvLocalNow() {
  time_t seconds = QvWallSeconds();
  tm local{};
  localtime_r(&seconds, &local);
  return local;
}
