// One entry of the recorder's event log, as the backup's "EventLog.db"
// holds it and the playback protocol carries it.
//
// Plain data: no locks.
#pragma once

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

struct EventLogBasket {
  CDateTime logTime;
  LONG channelIndex = 0;  // 0-based camera channel
  LONG cameraId = 0;      // 10000 + channel for the daemon's cameras
  LONG eventNumber = 0;   // an event type of the event engine
  QvString description;
};
