// Event kinds (32-bit values stored in logs and databases), shared by the
// event engine and the schedules' event items. Plain values.
#pragma once

#include <cstdint>

enum _EventType : int32_t {
  Event_Motion = 0,
  Event_SignalLost = 50,
  System_DiskExhausted = 100,
  System_UnableAccessFTP = 105,
  System_UnfinishedBackup = 106,
  System_DiskAbnormal_z2orizez = 109,
  Digital_Input = 200,
  EVENT_ONEDGE_MOTION = 400
};
typedef _EventType EVENT_TYPE;
