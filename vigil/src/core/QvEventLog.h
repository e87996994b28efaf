// CQvEventLog writes event entries as rows of table EventLog in an SQLite
// file; the backup export fills "EventLog.db" of a backup folder with it, in
// transactions of many rows between InsertBegin and InsertEnd.
//
// Not thread-safe: one object is used by one thread at a time. The file may
// be shared with other processes; a lock they hold is waited for up to the
// busy time-out (SQLiteUtil.h), then the insert fails and says so.
#pragma once

#include <sqlite3.h>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "formats/EventLogBasket.h"

// One insert request on its way to the handler, which frees it.
struct EVENT_LOG_INSERT_PARAM {
  EventLogBasket basket;
};

class CQvEventLog {
 public:
  CQvEventLog();
  // Closes the database when one is open.
  virtual ~CQvEventLog();
  CQvEventLog(const CQvEventLog&) = delete;
  CQvEventLog& operator=(const CQvEventLog&) = delete;

  // Opens or creates the database file in folder path (file alone when path
  // is null; see JoinDatabasePath), creates the table and finds the next
  // row id. A database already open is closed first. TRUE when the file
  // opened and its largest id was read.
  BOOL OpenConnection(const TCHAR* file, const TCHAR* path);

  // Start and end one transaction. InsertEnd whose commit fails (a lock held
  // past the busy time-out) rolls the transaction back, takes the next id
  // back to where InsertBegin found it and returns FALSE: the caller learns
  // that the rows since InsertBegin are not in the file.
  BOOL InsertBegin();
  BOOL InsertEnd();

  // Writes one row; a null description is stored as NULL like an empty one.
  // eventType is the event engine's event type value. TRUE when the row was
  // written.
  BOOL InsertEvent(LONG eventType, CDateTime time, int channel_index, DWORD camera_Id, LPCTSTR desctiption);

  // Copies the basket into a request and hands it to HandleCustomCommand on
  // the calling thread. TRUE when the row was written; FALSE for a null
  // basket or a failed insert.
  BOOL Insert(EventLogBasket* pBasket);

  // Message 0 inserts the request's basket and frees the request (pParam is
  // an EVENT_LOG_INSERT_PARAM*). Any other message writes an assertion line
  // and is ignored (the request is not freed: its type is unknown). Returns
  // what the insert returned, FALSE otherwise.
  BOOL HandleCustomCommand(UINT msg, LPVOID pParam);

  // Writes one row with the next id; a time that is not valid writes an
  // assertion line and is stored as -10101010101. On success the next id
  // grows by one; on failure it stays and an assertion line names the cause.
  BOOL InsertEventLogHandler(const EventLogBasket* pParam);

  // Row callback of "SELECT MAX(Id) FROM EventLog;" with the object as
  // pData: sets the next id (0 for an empty table) while it is unknown.
  static int SqlCallback_GetMaxId(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName);

  void SetEventLogNextInsertId(int id) { m_iEventLogNextInsertId = id; }
  int GetEventLogNextInsertId() const { return m_iEventLogNextInsertId; }

 private:
  void CreateTable();
  void Close();

  sqlite3* m_pDB;               // null while closed
  int m_iEventLogNextInsertId;  // -1 until known
  int m_iIdAtBegin;             // next id when the open transaction began
};
