// The vocabulary of the link to central management clients (QVEN): central
// event types, states and priorities with their description texts, the
// queued event and device state of a session, and the device key.
//
// Plain values and constant tables; no state.
#pragma once

#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "formats/EventKinds.h"

// Values are grouped in blocks, and each Begin/End pair is half-open: Begin equals the first
// member and End is one past the last, so 0..4 are followed by End = 5. The fixed int32_t base
// makes -1 a representable value, which the code uses for "no type".
enum _CentralEventType : int32_t {
  Central_Event_Begin = 0,
  Central_Event_Motion = 0,
  Central_Event_Foreign = 1,
  Central_Event_Missing = 2,
  Central_Event_Focus = 3,
  Central_Event_Occlusion = 4,
  Central_Event_End = 5,
  // Lies outside every Begin/End pair, as does Central_Digital_Input at 200, so a test built on
  // those ranges misses both.
  Central_Event_SignalLost = 50,
  Central_SystemEvent_Begin = 100,
  Central_Event_DiskExhausted = 100,
  Central_Event_HealthUnusual = 101,
  Central_SystemEvent_End = 102,
  Central_Digital_Input = 200,
  Central_System_Begin = 300,
  Central_System_Enable_Channel = 300,
  Central_System_Disable_Channel = 301,
  Central_System_Start_Gardex = 302,
  Central_System_Stop_Gardex = 303,
  Central_System_Modify_Gardex = 304,
  Central_System_Start_Schedule = 305,
  Central_System_Stop_Schedule = 306,
  Central_System_Modify_Schedule = 307,
  Central_System_Modify_Configuration = 308,
  Central_System_Start_Live_Streaming_Server = 309,
  Central_System_Stop_Live_Streaming_Server = 310,
  Central_System_Modify_Live_Streaming_Server = 311,
  Central_System_Start_Remote_Playback_Server = 312,
  Central_System_Stop_Remote_Playback_Server = 313,
  Central_System_Modify_Remote_Playback_Server = 314,
  Central_System_Lock_System = 315,
  Central_System_Unlock_System = 316,
  Central_System_Start_Manual_Record = 317,
  Central_System_Stop_Manual_Record = 318,
  // Has to move up when a member is added after 318, or the range 300..318 would leave the new one
  // out.
  Central_System_End = 319,
  Central_Source_Server_Begin = 400,
  Central_Source_Server_Disconnect = 400,
  Central_Source_Server_End = 401
};
typedef _CentralEventType CENTRAL_EVENT_TYPE;

// The blocks carry the meaning: 0 is new, 10..12 are in progress, 20..22 are no alarm. Counting
// from Begin to End also passes through unused numbers such as 1..9 and 13..19, so walk the states
// with GetEventStateCount and GetEventStateDescMap instead.
enum _CentralEventState : int32_t {
  Central_Event_State_Begin = 0,
  Central_Event_State_New = 0,
  Central_Event_State_Assigned = 10,
  Central_Event_State_InProgress = 11,
  Central_Event_State_Later = 12,
  Central_Event_State_No_Alarm_Begin = 20,
  Central_Event_State_Close = 20,
  Central_Event_State_AutoClose = 21,
  Central_Event_State_Ignore = 22,
  Central_Event_State_End = 23
};
typedef _CentralEventState CENTRAL_EVENT_STATE;

// Starts at 1, so a zeroed priority matches no entry and its description is "".
enum _CentralEventPriority : int32_t {
  Central_Event_Priority_Critical = 1,
  Central_Event_Priority_High = 2,
  Central_Event_Priority_Normal = 3,
  Central_Event_Priority_Low = 4
};
typedef _CentralEventPriority CENTRAL_EVENT_PRIORITY;

// The text is stored inside the entry, at most 255 characters plus the terminator; a longer
// literal in a table does not compile.
struct EventDescMap {
  CENTRAL_EVENT_TYPE type;
  char szDesc[256];
};
struct StateDescEntry {
  CENTRAL_EVENT_STATE state;
  char szDesc[256];
};
struct PriorityDescEntry {
  CENTRAL_EVENT_PRIORITY priority;
  char szDesc[256];
};

// One queued event; times in UTC. Pictures are never attached.
struct CMEventDesc {
  // Starts as -1 because 0 is a real type, Central_Event_Motion; an event left unset must not pass
  // for motion.
  CENTRAL_EVENT_TYPE eType = static_cast<CENTRAL_EVENT_TYPE>(-1);
  int iChannel = -1;
  QvString szEventDesc;
  CDateTime dtEventTime;
  BOOL bEnable = FALSE;
};

struct CMDeviceStatus {
  int iDeviceID = 0;
  int iStatus = 0;
};

// Both fields together identify a device, so the same number on two source servers means two
// devices.
struct UDeviceID {
  DWORD dwDeviceID = 0;
  QvString SourceServer;
  bool operator==(const UDeviceID& o) const { return dwDeviceID == o.dwDeviceID && SourceServer == o.SourceServer; }
  // Orders by server first and by number only within one server: ("A", 9) comes before ("B", 2).
  // It uses the same two fields as operator==, which ordered containers need to keep distinct
  // devices apart.
  bool operator<(const UDeviceID& o) const {
    return SourceServer != o.SourceServer ? SourceServer < o.SourceServer : dwDeviceID < o.dwDeviceID;
  }
};

// The central type of an engine event: 100, 50, 200, 400 → 100, 50, 200, 0;
// any other -1 with an assertion line.
CENTRAL_EVENT_TYPE EventTypeToCentralEventType(EVENT_TYPE type);

int GetPriorityCount();
const char* GetEventPriorityDesc(CENTRAL_EVENT_PRIORITY priority);  // "" when unknown
int GetEventCount();
// The pointer refers to a constant table that lives as long as the program; the caller must not
// free it.
const EventDescMap* GetEventDescMap(int index);     // null outside 0..28
const char* GetEventDesc(CENTRAL_EVENT_TYPE type);  // "" when unknown
int GetEventStateCount();
const StateDescEntry* GetEventStateDescMap(int index);  // null outside 0..6
const char* GetEventStateDesc(CENTRAL_EVENT_STATE state);
BOOL isNewAlarm(CENTRAL_EVENT_STATE state);
BOOL isInProgressAlarm(CENTRAL_EVENT_STATE state);
BOOL isNoAlarm(CENTRAL_EVENT_STATE state);
