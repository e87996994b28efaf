// Shared by the camera monitor's source files only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/Globals.h"
#include "daemon/IPCamMonitor.h"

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

// Milliseconds from then to now on the tick count, which wraps every 49.7
// days: the modular difference read as signed, so a tick taken just before
// the wrap is a little in the past, and a time set ahead ("in the future")
// is negative.
inline int32_t MsSince(DWORD now, DWORD then) { return static_cast<int32_t>(now - then); }
// Whether more than limit ms passed from then to now.
inline bool Expired(DWORD now, DWORD then, DWORD limit) {
  return MsSince(now, then) > static_cast<int32_t>(limit);
}

// What the reconnect machine does on one turn for one stream.
enum class ReconnectAction { kNone, kConnect, kDisconnect, kReconnect };
struct ReconnectStep {
  bool known = true;      // false: the state is none of the machine's
  bool change = false;    // the state becomes next
  ReconnectStatus next = qvReconnectOK;
  ReconnectAction action = ReconnectAction::kNone;
  bool packetsLost = false;  // a connected stream fell silent
  bool quietRetry = false;   // a stream silent just after a stall: reconnected at once
  bool back = false;         // a lost camera is connected again
};
// The rules shared by the main stream and the sub-streams: state, connection
// state, last packet and last operation (0: none) at now. The bounds are
// CIPCamMonitor's time-outs divided by the supervision divisor. resumed (0:
// none) is when the recorder last came back from a stall: a camera's silence
// or a hanging connect is counted from then at the earliest, as the
// receivers did not run before it either; the waits before a retry are not.
// With quietRetry, a connected stream that falls silent for kResumeQuietMs
// within kPacketLostMs of the resume is reconnected at once (a camera may
// have ended a session the stopped recorder kept no longer alive).
ReconnectStep DecideReconnect(ReconnectStatus state, IPCamStatus conn, DWORD packet, DWORD operation, DWORD now,
                              DWORD resumed = 0, bool quietRetry = false);


// Divides every supervision time-out by divisor (1, the default: as they
// stand); a test seam. Call before any camera is created.
void SetSupervisionDivisor(DWORD divisor);

// Makes sure "/var/zylo" exists (mode 0777); false when it cannot.
bool EnsureStatusFolder();
// Writes text to path + "__" and renames it over path (the rename is made
// even when writing failed, as the watchdog expects a fresh name).
void WriteHeartbeat(const std::string& path, const std::string& text);

}  // namespace monitor_internal
