// The schedule operation a channel records under, shared by the store, the
// schedules and the status replies. Plain values.
#pragma once

#include <cstdint>

enum ScheduleOperation : int32_t {
  kSCHEDULE_OPERATION_NONE = 0,
  kSCHEDULE_OPERATION_RECORD_ONLY = 1,  // continuous recording
  kSCHEDULE_OPERATION_MOTION_DETECT_ONLY = 2,
  kSCHEDULE_OPERATION_RECORD_AND_MOTION_DETECT = 3,
  kSCHEDULE_OPERATION_RECORD_MOVING_ONLY = 4,
  kSCHEDULE_OPERATION_RECORD_ON_EVENT = 5,
  kSCHEDULE_OPERATION_UNDEFINED = 6,
  kSCHEDULE_OPERATION_TOTAL_COUNT = 6
};
