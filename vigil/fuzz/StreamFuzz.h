// What the RTSP and RTP fuzz targets share: one stream's event loop and
// environment, made per input and torn down in order, and the manual clock
// those targets run on, so a reordering wait passes when the input says so.
#pragma once

#include "RTSPClient/UsageEnvironment/BasicUsageEnvironment.h"
#include "base/QvClock.h"

namespace vigilfuzz {

class CStreamLoop {
 public:
  CStreamLoop() : m_sched(BasicTaskScheduler::createNew()), m_env(BasicUsageEnvironment::createNew(*m_sched)) {}
  ~CStreamLoop() {
    m_env->reclaim();
    delete m_sched;
  }
  CStreamLoop(const CStreamLoop&) = delete;
  CStreamLoop& operator=(const CStreamLoop&) = delete;

  UsageEnvironment& env() { return *m_env; }
  // Moves the clock on by ms and runs what became due, without waiting.
  void Advance(unsigned ms) {
    Clock().Advance(ms);
    m_sched->SingleStep(0);
  }

  // The process's manual clock, installed on first use.
  static CQvManualClock& Clock() {
    static CQvManualClock clock;
    static CQvClockOverride installed(&clock);
    return clock;
  }

 private:
  BasicTaskScheduler* m_sched;
  UsageEnvironment* m_env;
};

}  // namespace vigilfuzz
