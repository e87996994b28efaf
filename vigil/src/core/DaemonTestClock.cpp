#include "core/DaemonTestClock.h"

#include <cstdlib>

#include "base/QvClock.h"

#ifdef VIGIL_TEST_HOOKS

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

long long DaemonInstallTestClock() {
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

#else

long long DaemonInstallTestClock() { return 0; }

#endif
