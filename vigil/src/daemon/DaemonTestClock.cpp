#include "daemon/DaemonTestClock.h"

#include <cstdlib>

#include "base/QvClock.h"
#include "daemon/IPCamMonitorInternal.h"

#ifdef VIGIL_TEST_HOOKS

long long DaemonInstallTestClock() { return QvInstallOffsetClockFromEnv(); }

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
