// What a piece of work cost the processor, for tests that bound how work
// grows: on a loaded machine the clock on the wall runs on while a test
// waits for a core, its CPU time does not.
#pragma once

#include <sys/resource.h>
#include <time.h>

namespace vigiltest {

// CPU seconds the calling thread has used.
inline double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU seconds, user and system, of the ended child processes this process
// has waited for.
inline double ChildrenCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

}  // namespace vigiltest
