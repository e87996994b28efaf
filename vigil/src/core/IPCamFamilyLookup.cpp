#include "core/IPCamFamilyLookup.h"

namespace {

// The families sit above the registry: the daemon layer installs their rows.
const IPCamFamilyExtras* const* g_lookupRows = nullptr;
int g_lookupCount = 0;

}  // namespace

void IPCamInstallFamilyExtras(const IPCamFamilyExtras* const* rows, int count) {
  g_lookupRows = rows;
  g_lookupCount = rows == nullptr ? 0 : count;
}

const IPCamFamilyExtras* IPCamFindFamily(LITE_MANUFACTURER family) {
  for (int i = 0; i < g_lookupCount; ++i) {
    if (g_lookupRows[i] != nullptr && g_lookupRows[i]->manufactor == family) return g_lookupRows[i];
  }
  return nullptr;
}
