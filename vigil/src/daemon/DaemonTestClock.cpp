#include "daemon/DaemonTestClock.h"

#include <cstdlib>

#include "base/QvClock.h"
#include "daemon/IPCamMonitorInternal.h"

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

long DaemonInstallTestSupervision() {
  const char* text = getenv("VIGIL_TEST_SUPERVISION_DIVISOR");
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  const long divisor = strtol(text, &end, 10);
  if (*end != '\0' || divisor < 1) return 1;
  monitor_internal::SetSupervisionDivisor(static_cast<DWORD>(divisor));
  return divisor;
}

#else

long long DaemonInstallTestClock() { return 0; }
long DaemonInstallTestSupervision() { return 1; }

#endif
