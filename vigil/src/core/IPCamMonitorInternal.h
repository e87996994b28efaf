// Shared by the camera monitor's source files only.
#pragma once

#include <algorithm>
#include <string>

#include "base/Globals.h"
#include "core/IPCamMonitor.h"

// A synchronous request: the handler's copy of the parameter block and the
// event it signals, shared by the sender and the handler so that either may
// finish last.
struct CIPCamMonitor::SyncRequest {
  CQvEvent done;  // automatic reset
  BYTE block[sizeof(LITE_CONNECT_PARAM)];
};

namespace monitor_internal {

// The factory table in force: the shipped one unless a test replaced it
// (CManufactorListOverride).
extern const ManufactorModuleItem* g_manufactorList;
extern int g_manufactorCount;

// The channels in use (NUM_OF_IPCAM), never more than the tables hold.
inline int ChannelCount() { return std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM); }

// "a - b > limit" for two clock values, true only when a is later than b:
// a time in the future or a clock that wrapped never counts as expired.
inline bool Expired(DWORD now, DWORD then, DWORD limit) { return now > then && now - then > limit; }

// Makes sure "/var/zylo" exists (mode 0777); false when it cannot.
bool EnsureStatusFolder();
// Writes text to path + "__" and renames it over path (the rename is made
// even when writing failed, as the watchdog expects a fresh name).
void WriteHeartbeat(const std::string& path, const std::string& text);

}  // namespace monitor_internal
