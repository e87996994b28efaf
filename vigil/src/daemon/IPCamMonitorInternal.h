// Shared by the camera monitor's source files only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/Globals.h"
#include "base/RunClock.h"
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
inline bool Expired(DWORD now, DWORD then, DWORD limit) { return MsSince(now, then) > static_cast<int32_t>(limit); }

// What the reconnect machine does on one turn for one stream.
enum class ReconnectAction { kNone, kConnect, kDisconnect, kReconnect };
struct ReconnectStep {
  bool known = true;    // false: the state is none of the machine's
  bool change = false;  // the state becomes next
  ReconnectStatus next = qvReconnectOK;
  ReconnectAction action = ReconnectAction::kNone;
  bool packetsLost = false;  // a connected stream fell silent
  bool quietRetry = false;   // a stream silent just after a stall: reconnected at once
  bool back = false;         // a lost camera is connected again
};
// What the rules read of time for one stream.
struct StreamClock {
  DWORD now = 0;
  // Time the recorder ran: a camera's silence and a hanging connect or
  // retry are counted in it; the waits before a retry are not.
  CRunClock* ran = nullptr;
  // When this machine saw the stream lost (0: it did not) and the wait
  // before its next try from then; without it a lost stream waits
  // kRetryLostMs from its last operation.
  DWORD lostSince = 0;
  DWORD lostWaitMs = 0;
  // Just after the recorder's own stall, the stream sent nothing though its
  // pace says it should have: it is reconnected at once.
  bool quietDue = false;
  // A connected stream the driver says is down lost its session (the
  // connection closed, the session refused or torn down): lost at once.
  bool downIsLost = false;
};
// The rules shared by the main stream and the sub-streams: state, connection
// state, last packet and last operation (0: none). The bounds are
// CIPCamMonitor's time-outs divided by the supervision divisor.
ReconnectStep DecideReconnect(ReconnectStatus state, IPCamStatus conn, DWORD packet, DWORD operation,
                              const StreamClock& t);

// Divides every supervision time-out by divisor (1, the default: as they
// stand); a test seam. Call before any camera is created.
void SetSupervisionDivisor(DWORD divisor);

// Makes sure "/var/zylo" exists (mode 0777); false when it cannot.
bool EnsureStatusFolder();
// Writes text to path + "__" and renames it over path (the rename is made
// even when writing failed, as the watchdog expects a fresh name).
void WriteHeartbeat(const std::string& path, const std::string& text);

}  // namespace monitor_internal
