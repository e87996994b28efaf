// CSystemLogQuery reads rows of table SysLog from a day's "SystemLog.db";
// the web command that shows a day's logs creates, opens, queries and
// destroys one within the command.
//
// One object is used by one thread at a time. Every reader of the process
// shares CSystemLogQuery::m_CritSec while it opens or closes. Rows
// accumulate: a second query appends to the first one's rows and count.
#pragma once

#include <sqlite3.h>

#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/SystemLog.h"

// What a query selects; every condition left unset matches all rows. The
// values reach SQLite as bound parameters, never as SQL text.
struct SystemLogFilter {
  const CDateTime* pStartTime = nullptr;  // rows at or after this time
  const CDateTime* pEndTime = nullptr;    // rows at or before this time
  const LONG* pEventNumber = nullptr;     // rows of this event number
  QvString sKeyWord;                      // rows whose text holds it, as it is (no wildcards)
  BOOL bOrderByTime = FALSE;              // by LogTime, then Id; else as stored
};

class CSystemLogQuery {
 public:
  CSystemLogQuery();
  // Sets the count to 0 and closes the connection; the rows go with the object.
  virtual ~CSystemLogQuery();
  CSystemLogQuery(const CSystemLogQuery&) = delete;
  CSystemLogQuery& operator=(const CSystemLogQuery&) = delete;

  // Drops the rows collected and sets the count to 0.
  void Clear(int fCreate);

  // Opens path + file (see JoinDatabasePath) read-only, or read-write with
  // create. A connection already open is closed first. FALSE when it does
  // not open.
  BOOL OpenConnection(const char* file, const char* path, BOOL bReadOnly);

  // Appends the rows that match filter and stores the count of all rows
  // collected so far in out_query_result_count. FALSE, with an assertion
  // line and out_query_result_count untouched, when the statement fails (no
  // connection, no table, a lock held past the busy time-out).
  BOOL Query(const SystemLogFilter& filter, int& out_query_result_count);

  // Query without conditions: every row in stored order.
  BOOL QueryAll(int& out_query_result_count);

  // Row callback (also fit for sqlite3_exec): builds a basket from the named
  // columns of one row and appends it. "Id" is skipped, NULL values keep
  // the basket's defaults, an unknown column writes an assertion line.
  static int SqlCallback_Query(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName);

  // Copies row result_index; FALSE, out_result untouched, when out of range.
  BOOL GetResult(int result_index, SystemLogBasket& out_result) const;

 private:
  void Close();

  std::vector<SystemLogBasket> m_query_result;  // the rows read
  int m_query_result_count;
  sqlite3* m_pDB;  // null when closed; opened and closed under m_CritSec

  static CQvCritSec m_CritSec;  // one for every reader of the process
};
