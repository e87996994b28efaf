// The module-wide tables of the playback controls, indexed by a control's
// instance number (0, 1, 2, ... in creation order, never reused): the
// engine lists the viewer and the search dialogs reach an instance's
// engine through, and the instance's feature switches. The switch table
// has 128 entries, all 0 until the instance's window is made.
//
// Threads: the host's UI thread.
#pragma once

#include <vector>

namespace replon {

class CH264Player;

constexpr int kMaxInstances = 128;

struct InstanceSwitches {
  int intelligentSearch = 0;
  int generalMotion = 0;
  int foreignObject = 0;
  int missingObject = 0;
  int focusLost = 0;
  int cameraOcclusion = 0;
  int postProcessing = 0;  // cue, date-time search and post-processing buttons
  int exportVideo = 0;     // "saveavi"
  int snapshot = 0;        // "saveimage"
  int print = 0;
  int exportFormat[2] = {0, 0};
  int backupCd = 0;
  int backupHardDisk = 0;
  int backupDvd = 0;
  int backupSystemLog = 0;
  int backupCounterLog = 0;
  int backupPos = 0;
  int extraOption = 0;  // date-time search, snapshot and export dialogs
  int maxPlaybackChannels = 0;
};

// Both lists get each control's engine at its construction; an entry is
// emptied, never removed, when its control leaves.
extern std::vector<CH264Player*> g_Engines;
extern std::vector<CH264Player*> g_ViewerEngines;

// The instance's switches; null for an index outside the table.
InstanceSwitches* GetInstanceSwitches(int instance);
// The start values a control's window creation sets.
void ResetInstanceSwitches(InstanceSwitches& s);

}  // namespace replon
