// STAND-IN: the live server's viewer pushes (queued on each text session)
// replace this record of the event notices it was asked to send.
// Thread-safe.
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "events/EventKinds.h"

struct RecordedPush {
  EVENT_TYPE type;
  BOOL enable;
  QvString message;
  DWORD deviceId;
};

std::vector<RecordedPush> GetRecordedPushes();
void ClearRecordedPushes();
