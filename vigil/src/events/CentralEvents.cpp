/*
 * Holds three constant tables that pair event, state and priority values with their texts, and the
 * lookups over them. Callers either walk the event or state table by position, with its count as
 * the upper bound, or search a table by value with a linear scan. Apart from the tables, a switch
 * translates engine event types into the central numbering, and three predicates sort states by
 * their number. Nothing here is written after start-up, so the lookups need no lock.
 */
#include "events/CentralEvents.h"

#include "base/QvAssert.h"

namespace {

const EventDescMap EventLogDescMap[] = {
    {Central_Event_Motion, "General Motion"},
    {Central_Event_Foreign, "Foreign Object"},
    {Central_Event_Missing, "Missing Object"},
    {Central_Event_Focus, "Focus Loss"},
    {Central_Event_Occlusion, "Camera Occlusion"},
    {Central_Event_SignalLost, "Camera Signal Lost"},
    {Central_Event_DiskExhausted, "Disk Space Exhausted"},
    {Central_Event_HealthUnusual, "System Health Unusual"},
    {Central_Digital_Input, "Digital Input Triggered"},
    {Central_System_Enable_Channel, "Enable Channel"},
    {Central_System_Disable_Channel, "Disable Channel"},
    {Central_System_Start_Gardex, "Start Gardex"},
    {Central_System_Stop_Gardex, "Stop Gardex"},
    {Central_System_Modify_Gardex, "Modify Gardex"},
    {Central_System_Start_Schedule, "Start Schedule"},
    {Central_System_Stop_Schedule, "Stop Schedule"},
    {Central_System_Modify_Schedule, "Modify Schedule"},
    {Central_System_Modify_Configuration, "Modify Configuration"},
    {Central_System_Start_Live_Streaming_Server, "Start Live Streaming Server"},
    {Central_System_Stop_Live_Streaming_Server, "Stop Live Streaming Server"},
    {Central_System_Modify_Live_Streaming_Server, "Modify Live Streaming Server"},
    {Central_System_Start_Remote_Playback_Server, "Start Remote Playback Server"},
    {Central_System_Stop_Remote_Playback_Server, "Stop Remote Playback Server"},
    {Central_System_Modify_Remote_Playback_Server, "Modify Remote Playback Server"},
    {Central_System_Lock_System, "Lock System"},
    {Central_System_Unlock_System, "Unlock System"},
    {Central_System_Start_Manual_Record, "Start Manual Record"},
    {Central_System_Stop_Manual_Record, "Stop Manual Record"},
    {Central_Source_Server_Disconnect, "Source Server Disconnect"},
};
// Derived from the table, so an added row is counted without further edits; with 29 rows the last
// valid index is 28.
const int kEventCount = sizeof(EventLogDescMap) / sizeof(EventLogDescMap[0]);

const StateDescEntry EventStateDescMap[] = {
    {Central_Event_State_New, "New"},
    {Central_Event_State_Assigned, "Assigned"},
    {Central_Event_State_InProgress, "In Progress"},
    {Central_Event_State_Later, "Later"},
    {Central_Event_State_Close, "Close"},
    {Central_Event_State_AutoClose, "Auto Close"},
    {Central_Event_State_Ignore, "Ignore"},
};
const int kStateCount = sizeof(EventStateDescMap) / sizeof(EventStateDescMap[0]);

const PriorityDescEntry EventPriorityDescMap[] = {
    {Central_Event_Priority_Critical, "Critical"},
    {Central_Event_Priority_High, "High"},
    {Central_Event_Priority_Normal, "Normal"},
    {Central_Event_Priority_Low, "Low"},
};

}  // namespace

// The engine and central numberings differ, so a plain cast would mislabel events: engine motion
// is 400, which in the central numbering is Central_Source_Server_Disconnect.
CENTRAL_EVENT_TYPE EventTypeToCentralEventType(EVENT_TYPE type) {
  switch (type) {
    case System_DiskExhausted: return Central_Event_DiskExhausted;
    case Event_SignalLost: return Central_Event_SignalLost;
    case Digital_Input: return Central_Digital_Input;
    case EVENT_ONEDGE_MOTION: return Central_Event_Motion;
    default:
      QV_ASSERT_FAILF("no central event type for %d", static_cast<int>(type));
      // No table row has the value -1, so GetEventDesc answers "" for it.
      return static_cast<CENTRAL_EVENT_TYPE>(-1);
  }
}

// A literal, unlike the two derived counts: it must change together with the rows of
// EventPriorityDescMap.
int GetPriorityCount() { return 4; }

const char* GetEventPriorityDesc(CENTRAL_EVENT_PRIORITY priority) {
  // The loop variable must stay a reference. szDesc is an array inside the row, so a copied row
  // would leave the caller with a pointer to a dead local.
  for (const PriorityDescEntry& e : EventPriorityDescMap)
    if (e.priority == priority) return e.szDesc;
  return "";
}

int GetEventCount() { return kEventCount; }

// The index is a row position, not an event value: index 5 gives the row of
// Central_Event_SignalLost, whose value is 50.
const EventDescMap* GetEventDescMap(int index) {
  return index >= 0 && index < kEventCount ? &EventLogDescMap[index] : nullptr;
}

const char* GetEventDesc(CENTRAL_EVENT_TYPE type) {
  for (const EventDescMap& e : EventLogDescMap)
    if (e.type == type) return e.szDesc;
  return "";
}

int GetEventStateCount() { return kStateCount; }

const StateDescEntry* GetEventStateDescMap(int index) {
  return index >= 0 && index < kStateCount ? &EventStateDescMap[index] : nullptr;
}

const char* GetEventStateDesc(CENTRAL_EVENT_STATE state) {
  for (const StateDescEntry& e : EventStateDescMap)
    if (e.state == state) return e.szDesc;
  return "";
}

BOOL isNewAlarm(CENTRAL_EVENT_STATE state) { return state == Central_Event_State_New; }
// Compares raw numbers, so a state added within 10..12 or 20..22 is classed by its value alone; a
// value such as 13 satisfies none of the three predicates.
BOOL isInProgressAlarm(CENTRAL_EVENT_STATE state) { return state >= 10 && state <= 12; }
BOOL isNoAlarm(CENTRAL_EVENT_STATE state) { return state >= 20 && state <= 22; }
