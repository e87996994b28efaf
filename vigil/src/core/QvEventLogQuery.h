// CQvEventLogQuery reads back the text event logs ("event.log" of each
// recording day folder) and keeps the entries that match an event number, a
// camera id and a time range. The playback server answers its event-log
// request with it and the backup export collects a backup's events with it.
//
// Not thread-safe: one object is used by one thread at a time. The log files
// may grow while a query reads them; it reads what is complete.
#pragma once

#include <vector>

#include "base/DateTime_linux.h"
#include "base/Types.h"
#include "core/QvEventLog.h"

class CQvEventLogQuery {
 public:
  CQvEventLogQuery();
  virtual ~CQvEventLogQuery();

  // Empties the result list.
  void Clear();

  // Appends every entry of the day logs in [*pStartTime, *pEndTime] whose
  // event number and camera id equal the given ones (a null filter matches
  // any). Adds the number found to out_query_result_count and to the
  // object's count. FALSE (with an assertion line) when a bound is missing.
  // A malformed line (a positive level without date, time or identifier,
  // or a date that does not read) writes an assertion line and is skipped;
  // the query goes on with the next line.
  BOOL Query(LONG* eventNumber, DWORD* pCameraID, CDateTime* pStartTime, CDateTime* pEndTime,
             int& out_query_result_count);

  // Copies entry result_index; FALSE when it is out of range.
  BOOL GetResult(int result_index, EventLogBasket& out_result) const;

  int GetResultCount() const { return m_query_result_count; }

  // Parses one log line (without its line end) into out. Returns 1 for an
  // event entry, 0 for a line that is no event entry (level 0, or an
  // identifier without event number and camera id), -1 for a malformed line.
  static int ParseLine(const char* line, EventLogBasket& out);

 private:
  // Reads one day's "event.log"; appends the matches and returns their number.
  int QueryFile(const QvString& path, LONG* eventNumber, DWORD* pCameraID, const CDateTime& start,
                const CDateTime& end);

  std::vector<EventLogBasket> m_query_result;  // in the order found
  int m_query_result_count;
};
