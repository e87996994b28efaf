// The kinds of events, event sources, notify actions and system rule modes.
// Their values are written into the rule files, cross to the live viewers and
// the central management program, and are shared with the web commands, so
// none may change. Enumerations are 32 bits wide.
//
// Plain constants: no state.
#pragma once

#include <cstdint>

// The kind of an event.
enum _EventType : int32_t {
  // Camera events.
  Event_Begin = 0,
  Event_Motion = 0,
  Event_Foreign = 1,
  Event_Missing = 2,
  Event_Focus = 3,
  Event_Occlusion = 4,
  Event_End = 5,
  Event_SignalLost = 50,  // camera connection lost

  // System events.
  System_Begin = 100,
  System_DiskExhausted = 100,  // recording stopped: the disks are full
  System_HealthUnusual = 101,
  System_ResourceFailure = 102,
  System_NetworkAbnormal = 103,
  System_DailyReport = 104,
  System_UnableAccessFTP = 105,   // archive server unreachable
  System_UnfinishedBackup = 106,  // automatic backup unfinished
  System_DiskAbnormal = 107,      // a volume not in the normal state
  System_Poweron = 108,
  System_DiskAbnormal_z2orizez = 109,  // disk error or time-out from the storage event daemon
  System_Clean_z2orizez = 110,         // the storage event daemon's flag folders cleared
  System_End = 111,

  Digital_Input = 200,

  // Point-of-sale events.
  POS_Begin = 300,
  POS_TransactionStart = 300,
  POS_TransactionEnd = 301,
  POS_OpenCashRegister = 302,
  POS_UserDefinedEventRule = 303,
  POS_ConnectionLost = 304,
  POS_UserDefinedEventRule_Begin = 305,  // user rule n is 305 + n
  POS_UserDefinedEventRule_0 = 305,
  POS_UserDefinedEventRule_1 = 306,
  POS_UserDefinedEventRule_2 = 307,
  POS_UserDefinedEventRule_3 = 308,
  POS_UserDefinedEventRule_4 = 309,
  POS_UserDefinedEventRule_5 = 310,
  POS_UserDefinedEventRule_6 = 311,
  POS_UserDefinedEventRule_7 = 312,
  POS_UserDefinedEventRule_8 = 313,
  POS_UserDefinedEventRule_9 = 314,
  POS_UserDefinedEventRule_End = 315,
  POS_End = 316,

  // Motion reported on its rising and falling edges.
  EVENT_ON_THE_EDGE = 400,
  EVENT_ONEDGE_MOTION = 400,

  // A camera's recording state as the live server pushes it; the end marker
  // is never pushed.
  RecordingStatus_Begin = 500,
  RecordingStatus_NoRecord = 500,
  RecordingStatus_Recording = 501,
  RecordingStatus_EventNoRecord = 502,
  RecordingStatus_MotionNoRecord = 503,
  RecordingStatus_End = 504
};
typedef _EventType EVENT_TYPE;

// Where an event comes from: a camera number (channel + 1), the digital
// inputs, the system, or a POS device number + 300.
enum _EVENT_CATEGORY : int32_t {
  Category_Invalid = 0,
  Category_Camera_First = 1,
  Category_Camera_Last = 9,
  Category_Digital_Input = 200,
  Category_System = 201,
  Category_POS_First = 301,
  Category_POS_Last = 305,
  Category_Total = 306
};
typedef _EVENT_CATEGORY EVENT_CATEGORY;

// The kind of a notify action.
enum _ACTION_TYPE : int32_t {
  Notify_EMail = 0,
  Notify_DigitalOutput = 1,
  Notify_CMS = 2,
  Notify_PopupEMap = 3,
  Notify_OnScreen = 4,
  Notify_Total = 5  // a count, no action
};
typedef _ACTION_TYPE ACTION_TYPE;

// How a system rule is evaluated: on each change of its condition, once a
// day at a set time, or when fired from outside.
enum _EVENT_MODE : int32_t {
  EVENT_MODE_NORMAL = 0,
  EVENT_MODE_DAILY = 1,
  EVENT_MODE_EXCEPTION = 2,
  EVENT_MODE_END = 3
};
typedef _EVENT_MODE EVENT_MODE;
