#include "core/DaemonTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<bool> g_traceOn{false};
}

void DaemonTraceInit() {
  const char* value = getenv("VIGIL_DAEMON_TRACE");
  g_traceOn.store(value != nullptr && strcmp(value, "1") == 0);
}

bool DaemonTraceOn() { return g_traceOn.load(); }

void DaemonTrace(const char* fmt, ...) {
  if (!g_traceOn.load()) return;
  char line[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  // One call per line, so lines of several threads never mix.
  fprintf(stdout, "trace: %s\n", line);
  fflush(stdout);
}
