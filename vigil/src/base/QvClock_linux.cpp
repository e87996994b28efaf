#include "base/QvClock.h"

#include <time.h>

#include <cstdlib>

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

void QvSetClock(IQvClock* clock) { g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release); }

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

namespace {

class COffsetClock : public IQvClock {
 public:
  COffsetClock(IQvClock* base, long long offsetS) : m_base(base), m_offsetNs(offsetS * 1000000000LL) {}
  uint64_t MonotonicMs() override { return m_base->MonotonicMs(); }
  int64_t WallNs() override { return m_base->WallNs() + m_offsetNs; }

 private:
  IQvClock* m_base;
  int64_t m_offsetNs;
};

}  // namespace

long long QvInstallOffsetClockFromEnv() {
  const char* text = getenv("VIGIL_TEST_CLOCK_OFFSET_S");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  long long offset = strtoll(text, &end, 10);
  if (*end != '\0' || offset == 0) return 0;
  // Lives as long as the process.
  static COffsetClock clock(&QvClock(), offset);
  QvSetClock(&clock);
  return offset;
}
