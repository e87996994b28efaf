// The one seam through which the recorder reads time.
//
// Every millisecond tick (GetMsCount and friends) and every reading of the
// present wall-clock time goes through the clock installed here, so tests can
// install a CQvManualClock and run 20-, 45- or 600-second rules in
// milliseconds. Real blocking waits (events, sleeps in worker threads) still
// use the system's monotonic clock.
//
// Thread-safe: any thread may read the clock. Installing a clock is for tests,
// before the threads that read it start or while they are idle.
#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>

class IQvClock {
 public:
  virtual ~IQvClock() = default;
  // Milliseconds on a monotonic clock (time since boot for the system clock).
  virtual uint64_t MonotonicMs() = 0;
  // Nanoseconds since 1970-01-01 00:00 UTC.
  virtual int64_t WallNs() = 0;
};

// The clock in force: the system clock unless a test installed another.
IQvClock& QvClock();

// The installed clock's wall time in whole seconds (rounded down) and as
// local calendar time.
time_t QvWallSeconds();
tm QvLocalNow();

// Installs clock (not owned; must outlive its use); null restores the system clock.
void QvSetClock(IQvClock* clock);

// A clock that moves only when told. Starts at the given times.
class CQvManualClock : public IQvClock {
 public:
  explicit CQvManualClock(uint64_t monotonicMs = 100000, int64_t wallNs = 1700000000LL * 1000000000LL)
      : m_monoMs(monotonicMs), m_wallNs(wallNs) {}
  uint64_t MonotonicMs() override { return m_monoMs.load(); }
  int64_t WallNs() override { return m_wallNs.load(); }
  // Moves both clocks forward by ms.
  void Advance(uint64_t ms) {
    m_monoMs += ms;
    m_wallNs += static_cast<int64_t>(ms) * 1000000;
  }
  // Sets the wall clock alone, as an operator changing the date would.
  void SetWallNs(int64_t ns) { m_wallNs = ns; }
  void SetWallSeconds(int64_t s) { m_wallNs = s * 1000000000LL; }

 private:
  std::atomic<uint64_t> m_monoMs;
  std::atomic<int64_t> m_wallNs;
};

// A test-only seam of the helper processes: installs a clock that runs
// VIGIL_TEST_CLOCK_OFFSET_S seconds (a signed decimal number) off the
// system's, so a test can start a process just before midnight. Only test
// builds call it; call once at start, before any thread. Returns the offset
// in force (0: none).
long long QvInstallOffsetClockFromEnv();

// RAII installer for tests: installs clock for the scope's lifetime.
class CQvClockOverride {
 public:
  explicit CQvClockOverride(IQvClock* clock) { QvSetClock(clock); }
  ~CQvClockOverride() { QvSetClock(nullptr); }
  CQvClockOverride(const CQvClockOverride&) = delete;
  CQvClockOverride& operator=(const CQvClockOverride&) = delete;
};
