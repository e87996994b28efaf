// Process-wide state of the recorder: the channel count, the singletons that
// the daemon's start-up creates, per-channel tables, input/output pin masks,
// the statistics, the user list, and the five reload flags through which the
// command loop tells the event engine's thread to reload a settings file.
//
// Every role of vigil links these, but only the daemon fills them; in the
// CGI, archive and dynamic-DNS processes they keep their initial values (all
// singleton pointers null, all tables empty), so shared code tests the
// pointers before use.
//
// Threads:
// - Singleton pointers are written once on the main thread during start-up,
//   each before any thread uses it, and read without locks afterwards.
// - Word-sized table entries (recording status, pin masks, the channel count)
//   are atomics; any thread may read or write them.
// - Per-channel texts (names, models, identifiers, lens positions) live in
//   CChannelTextTable objects, each with its own small lock.
// - The reload flags and the Panasonic port counter have their own locks.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>

#include "base/ChannelConst.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class NVRStatusInfo;
struct _NVRStatisticsInfo;
typedef _NVRStatisticsInfo NVRStatisticsInfo;
class CIPCamMonitor;
class CRecordFileManager;
class Scheduler;
class CQVSPServer;
class CQVPPServer;
class CQVENServer;
class CEventActionManager;
class CQvLogD;
class CVideoTaggerContainer;
class CUserList;

// The number of camera channels in force (9). Every loop over channels reads
// it through NUM_OF_IPCAM; the tables below have MAX_NUM_OF_IPCAM entries
// whatever it says.
extern std::atomic<int> _NUM_OF_IPCAM;
extern const std::atomic<int>& NUM_OF_IPCAM;
// Sets the count when 1 <= n <= 9; returns the count in force.
int SetNumOfIPCam(int n);

// Singletons, null until the daemon's start-up sets them; never cleared.
extern NVRStatusInfo* g_systemInfo;
extern CIPCamMonitor* g_pIPCamMonitor;
extern CRecordFileManager* g_pRecordFileManager;
extern Scheduler* g_pScheduler;
extern CQVSPServer* g_pQvspServer;
extern CQVPPServer* g_pQvppServer;
extern CQVENServer* g_pQvenServer;
extern CEventActionManager* g_pEventManager;
extern CQvLogD* g_pSystemLogd;  // "vorn.log"
extern CQvLogD* g_pEventLogd;   // "event.log"
// Nothing assigns it: null means a system without point-of-sale devices.
extern CVideoTaggerContainer* g_pVideoTaggerContainer;

// One NUL-terminated text of at most Width - 1 characters per channel, under
// a lock of its own, so a reader never sees a text half rewritten.
// Thread-safe.
template <int Width>
class CChannelTextTable {
 public:
  CChannelTextTable() { memset(m_text, 0, sizeof(m_text)); }
  CChannelTextTable(const CChannelTextTable&) = delete;
  CChannelTextTable& operator=(const CChannelTextTable&) = delete;

  // Stores text (null as empty), cut to Width - 1 bytes. FALSE for a channel
  // outside 0-8.
  BOOL Set(int channel, const char* text) {
    if (channel < 0 || channel >= MAX_NUM_OF_IPCAM) return FALSE;
    CQvAutoLock lock(&m_cs);
    const char* src = text ? text : "";
    const size_t len = strnlen(src, Width - 1);
    memcpy(m_text[channel], src, len);
    m_text[channel][len] = '\0';
    return TRUE;
  }
  // The channel's text; empty for a channel outside 0-8.
  QvString Get(int channel) {
    if (channel < 0 || channel >= MAX_NUM_OF_IPCAM) return QvString();
    CQvAutoLock lock(&m_cs);
    return QvString(m_text[channel]);
  }
  // Copies the channel's text with its terminator into out (Width bytes);
  // out becomes empty for a channel outside 0-8.
  void Get(int channel, char (&out)[Width]) {
    out[0] = '\0';
    if (channel < 0 || channel >= MAX_NUM_OF_IPCAM) return;
    CQvAutoLock lock(&m_cs);
    memcpy(out, m_text[channel], Width);
  }
  void Clear() {
    CQvAutoLock lock(&m_cs);
    memset(m_text, 0, sizeof(m_text));
  }

 private:
  CQvCritSec m_cs;
  char m_text[MAX_NUM_OF_IPCAM][Width] GUARDED_BY(m_cs);
};

// Display name of each channel.
extern CChannelTextTable<64> g_CameraName;
// The brand's display name, a blank and the model name ("%s %s").
extern CChannelTextTable<64> g_CameraModel;
// The camera identifier in decimal, 10000 + channel.
extern CChannelTextTable<64> g_CameraID;
// Mounting position of a panoramic lens ("Wall", "Ceiling", "Ground") or
// "Disable".
extern CChannelTextTable<16> g_IMVCameraPosition;

// Recording state stamped into live packets, per channel.
extern std::atomic<RECORDING_STATUS> g_RecordingStatus[MAX_NUM_OF_IPCAM];
// PTZ capability bits; unused (the status table holds those in use).
extern std::atomic<DWORD> g_PTZCapabilty[MAX_NUM_OF_IPCAM];
// Per device slot 0-24: bit n set when digital input (output) n is in use.
extern std::atomic<DWORD> g_InputPinEnable[NUM_OF_IO_SLOTS];
extern std::atomic<DWORD> g_OutputPinEnable[NUM_OF_IO_SLOTS];

// Zeroes the per-channel tables and the pin masks (daemon start-up).
void ClearChannelTables();

// Frame and event statistics (fields and definition in core/IPCamStatus.h).
extern NVRStatisticsInfo g_statInfo;

// The appliance users' rights; loaded by the daemon (defined with its class in
// core/UserList.cpp).
extern CUserList g_UserList;

// A reload flag: the command loop sets it, the event engine's thread tests
// it on every turn, clears it first and then reloads. Setting it twice before
// the test causes one reload.
// Thread-safe.
class NotifyModifyIni {
 public:
  NotifyModifyIni();
  ~NotifyModifyIni();
  NotifyModifyIni(const NotifyModifyIni&) = delete;
  NotifyModifyIni& operator=(const NotifyModifyIni&) = delete;

  void SetValue(int value);
  BOOL GetValue();

 private:
  CQvCritSec m_cs;
  BOOL m_value GUARDED_BY(m_cs);
};

extern NotifyModifyIni g_EventActionNotifyModifyIni;  // "EVTACT": event rules
extern NotifyModifyIni g_EmailNotifyModifyIni;        // "EMAIL": mail settings
extern NotifyModifyIni g_CameraNotifyModifyIni;       // "CAMMOD": camera I/O devices
extern NotifyModifyIni g_IOBoxNotifyModifyIni;        // "IOBOXMOD": I/O devices
extern NotifyModifyIni g_IOPinNotifyModifyIni;        // "IOPINMOD": I/O devices and rules

// Set once by the daemon's start-up; reported to live clients.
extern std::atomic<int> g_DaylightSavingTime;

// The next local UDP port for the Panasonic H.264 receivers and its lock.
extern CQvCritSec g_PanasonicH264ClientPortCritSec;
extern int g_PanasonicH264ClientPort GUARDED_BY(g_PanasonicH264ClientPortCritSec);
// Takes the port for one bind attempt: on first use 10000 + (GetMsCount()
// mod 4096), then one more on every call.
int NextPanasonicH264ClientPort();
// Takes ports as NextPanasonicH264ClientPort does, under the lock, until
// bind accepts one (a port taken by another socket is passed over); that
// port, or -1 when bind refused every port of the range. After 65535 the
// count goes back to 10000.
int BindPanasonicH264ClientPort(const std::function<bool(int)>& bind);
