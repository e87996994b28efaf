// The day logs of the playback server, built from the local recording store
// (every volume): the days of "record.log" and the spans of each camera's
// day index. The collection's wire form and lock are in formats/QvDayLog.h.
#pragma once

#include "base/Types.h"
#include "formats/QvDayLog.h"

// The collection built from the local recording store (every volume).
class CQvLocalDayLogs : public CQvDayLogs {
 public:
  BOOL QueryDBStructure(DWORD64 mask, BOOL bCalledForBackup) override;
  BOOL QueryEventLog(int nEntry) override;
  BOOL QueryRecordLog(int nEntry, DWORD64 mask) override;
};
