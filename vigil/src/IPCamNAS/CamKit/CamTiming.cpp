#include "IPCamNAS/CamKit/CamTiming.h"

#include <atomic>

#include "base/utils_text.h"

namespace {
const CamTimings kDefaults;
std::atomic<const CamTimings*> g_table{&kDefaults};
}  // namespace

const CamTimings& CamTiming() { return *g_table.load(); }

void CamSleepMs(DWORD ms) { SleepMs(ms); }

CCamTimingOverride::CCamTimingOverride(const CamTimings& timings) : m_table(timings), m_prev(g_table.load()) {
  g_table.store(&m_table);
}

CCamTimingOverride::~CCamTimingOverride() { g_table.store(m_prev); }
