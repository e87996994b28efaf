#include "clientkit/platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace clientkit {

bool RunRoundRobin(std::thread& thread) {
  sched_param p{};
  p.sched_priority = sched_get_priority_min(SCHED_RR);
  return pthread_setschedparam(thread.native_handle(), SCHED_RR, &p) == 0;
}

}  // namespace clientkit
