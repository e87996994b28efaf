#include "base/QvRandom_linux.h"

#include <errno.h>
#include <sys/random.h>
#include <time.h>

#include <atomic>

#include "base/QvAssert.h"

DWORD QvRandomNonZero32() {
  for (;;) {
    DWORD v = 0;
    ssize_t n = getrandom(&v, sizeof(v), 0);
    if (n == static_cast<ssize_t>(sizeof(v))) {
      if (v != 0) return v;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    QV_ASSERT_FAILF("getrandom failed: %d", errno);
    static std::atomic<DWORD> counter{0x9E3779B9u};
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    v = static_cast<DWORD>(ts.tv_nsec) * 2654435761u ^ counter.fetch_add(0x9E3779B9u);
    if (v != 0) return v;
  }
}
