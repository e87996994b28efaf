// Shared pieces of the archive tests: a fixed time zone, local times as
// CDateTime and manual-clock values, and the sandbox's volume folder.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/DateTime_linux.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"

namespace archivetest {

// Sets TZ for the scope (a zone without daylight saving: days are 24 hours).
class CZone {
 public:
  explicit CZone(const char* tz = "UTC-2") {
    if (const char* old = getenv("TZ")) {
      m_had = true;
      m_old = old;
    }
    setenv("TZ", tz, 1);
    tzset();
  }
  ~CZone() {
    if (m_had) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};

inline int64_t WallNs(int y, int mo, int d, int h, int mi, int s) {
  return vigiltest::LocalTimeOf(y, mo, d, h, mi, s) * 1000000000LL;
}

inline std::string Volume(const vigiltest::CTestRoot& root) { return root.Path("/mnt/HD/HD_a2/VIDEODATA"); }

}  // namespace archivetest
