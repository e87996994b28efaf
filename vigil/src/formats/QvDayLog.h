// Day logs of the playback protocol: which days hold recordings, each
// camera's changes of recording operation per day ("record.log") and the
// spans of its record files ("C%05d.rcd"), as the playback client asks for
// them. Every table has 64 camera slots; the playback mask (bit n = camera
// n) of the asking user filters every item.
//
// Wire form of the bodies (little-endian): a CDateTime is its 16-byte image
// (status, 4 reserved bytes, 100-ns count); a day record is its date, then
// per slot 0..63 a count and 20-byte items {time, operation}; a span record
// is per slot a count and 32-byte items {start, end}.
//
// Thread-safety: a collection is shared by the requests of one session; a
// request holds the collection's m_csDayLog for a whole rebuild or read.
// The scanners are plain functions without state.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/MemStream.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "formats/CameraMask.h"
#include "formats/RecordNames.h"
#include "formats/ScheduleTypes.h"

constexpr int kDayLogSlots = 64;

struct SystemLogItem {
  CDateTime logTime;
  ScheduleOperation type = kSCHEDULE_OPERATION_NONE;
  bool operator<(const SystemLogItem& o) const {
    if (logTime != o.logTime) return logTime < o.logTime;
    return type < o.type;
  }
};

struct RecordLogItem {
  CDateTime startTime;
  CDateTime endTime;
};

struct DayLogEntry {
  CDateTime m_Date;  // midnight of the day
  std::vector<SystemLogItem> m_SysLog[kDayLogSlots];
  std::vector<RecordLogItem> m_RecLog[kDayLogSlots];
  BOOL m_bRecInit = FALSE;
  BOOL m_bEvtInit = FALSE;
  BOOL m_bShowRec = FALSE;
  BOOL m_bShowEvt = FALSE;

  // The newer day sorts first.
  bool operator<(const DayLogEntry& o) const { return m_Date > o.m_Date; }

  void SysSerializeTo(CMemOutStream& out) const;
  BOOL SysSerializeFrom(CMemInStream& in);
  void RecSerializeTo(CMemOutStream& out) const;
  BOOL RecSerializeFrom(CMemInStream& in);
};

class DayLogOperation {
 public:
  virtual ~DayLogOperation() = default;
  virtual BOOL QueryDBStructure(DWORD64 mask, BOOL bCalledForBackup) = 0;
  virtual BOOL QueryEventLog(int nEntry) = 0;
  virtual BOOL QueryRecordLog(int nEntry, DWORD64 mask) = 0;
};

struct PBSite;

class CQvDayLogs : public DayLogOperation {
 public:
  CQvDayLogs() = default;
  ~CQvDayLogs() override = default;

  // The first entry of exactly that date: TRUE and its index, else FALSE and -1.
  BOOL IsDayLogExist(const CDateTime& date, int& index) const;
  // On today's entry: a stop item now for each camera whose last item is a
  // start before now.
  void CheckDayLog(DayLogEntry* entry);

  std::vector<DayLogEntry> m_vDayLog;
  BOOL m_bStructInit = FALSE;
  BOOL m_bForceUpdate = FALSE;
  PBSite* m_pPBSite = nullptr;
  int m_nChannelCount = 0;  // one above the highest camera seen; only grows
  // Held by a request for a whole rebuild or read of this collection.
  CQvCritSec m_csDayLog;
};

BOOL SameDate(const CDateTime& a, const CDateTime& b);

// ---- Index line scan -------------------------------------------------------

// One line of a camera's day index as the playback server reads it.
struct RcdScanLine {
  int camera = 0;
  CDateTime start;
  CDateTime end;
  std::string token;  // "HH/name", at most 87 characters
};

// A server time as a day index's time, to the millisecond.
RecordTime ToRecordTime(const CDateTime& t);

// The next line of a day index's text from at (advanced) that gives all its
// values, read resynchronising over anything else (kRcdPlayback of
// DayIndexReader.h); false at the end of the text.
bool ScanRcdLine(const std::string& text, size_t& at, RcdScanLine& line);

// Whether an index token names a record file below its camera folder:
// "HH/name" with two digits, and a name without "/" and other than "." and
// "..".
bool IsSafeRcdToken(const std::string& token);
