#include "Replon/app/InstanceTables.h"

namespace replon {

std::vector<CH264Player*> g_Engines;
std::vector<CH264Player*> g_ViewerEngines;

namespace {
InstanceSwitches g_switches[kMaxInstances];
}

InstanceSwitches* GetInstanceSwitches(int instance) {
  return instance >= 0 && instance < kMaxInstances ? &g_switches[instance] : nullptr;
}

void ResetInstanceSwitches(InstanceSwitches& s) {
  s = InstanceSwitches();
  s.intelligentSearch = 1;
  s.generalMotion = 1;
  s.foreignObject = s.missingObject = s.focusLost = s.cameraOcclusion = 1;
  s.postProcessing = 1;
  s.exportVideo = 1;
  s.snapshot = 1;
  s.print = 1;
  s.exportFormat[0] = s.exportFormat[1] = 1;
  s.backupCd = 1;
  s.backupHardDisk = 1;
  s.backupDvd = 0;
  s.maxPlaybackChannels = 16;
}

}  // namespace replon
