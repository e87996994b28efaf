// STAND-IN: the notify actions (mail queue, digital output, central clients,
// e-map pop-up, on-screen text) replace these recording actions.
//
// CreateNotifyAction gives objects that only record the descriptions they
// were triggered with, in one process-wide log, so the engine's firing can
// be checked. Thread-safe.
#pragma once

#include <vector>

#include "events/NotifyAction.h"

struct RecordedTrigger {
  ACTION_TYPE type;
  EventDesc desc;
};

// The triggers so far, oldest first; ClearRecordedTriggers empties the log.
std::vector<RecordedTrigger> GetRecordedTriggers();
void ClearRecordedTriggers();
