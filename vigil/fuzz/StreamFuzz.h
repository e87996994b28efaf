// What the RTSP and RTP fuzz targets share: one stream's event loop and
// environment, made per input and torn down in order, and a manual clock of
// its own, so a reordering wait passes when the input says so and every
// input runs the same from a fresh start. The clock starts after 40 days of
// uptime: arithmetic on monotonic times must hold on a recorder that has run
// that long.
#pragma once

#include "RTSPClient/UsageEnvironment/BasicUsageEnvironment.h"
#include "base/QvClock.h"

namespace vigilfuzz {

class CStreamLoop {
 public:
  CStreamLoop()
      : m_clock(40ULL * 24 * 3600 * 1000),
        m_installed(&m_clock),
        m_sched(BasicTaskScheduler::createNew()),
        m_env(BasicUsageEnvironment::createNew(*m_sched)) {}
  ~CStreamLoop() {
    m_env->reclaim();
    delete m_sched;
  }
  CStreamLoop(const CStreamLoop&) = delete;
  CStreamLoop& operator=(const CStreamLoop&) = delete;

  UsageEnvironment& env() { return *m_env; }
  // Moves the clock on by ms and runs what became due, without waiting.
  void Advance(unsigned ms) {
    m_clock.Advance(ms);
    m_sched->SingleStep(0);
  }

 private:
  CQvManualClock m_clock;
  CQvClockOverride m_installed;
  BasicTaskScheduler* m_sched;
  UsageEnvironment* m_env;
};

}  // namespace vigilfuzz
