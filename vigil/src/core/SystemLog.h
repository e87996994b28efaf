// CSystemLog writes rows of table SysLog into a day's "SystemLog.db"; the
// record store owns the writer of the current day and routes the playback
// server's export and backup records to it.
//
// Thread-safe: every writer of the process shares CSystemLog::m_CritSec, so
// opening and inserting never overlap, whichever file they address. Readers
// in other processes meet the writer only through SQLite's file locks; a
// lock held past the busy time-out (SQLiteUtil.h) fails the insert loudly.
#pragma once

#include <sqlite3.h>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

// The kinds of system events. This system writes only EXPORT_VIDEO and
// BACKUP; readers accept them all.
struct SystemLogNumber {
  enum kEnum {
    kSYSTEM_LOG_NUMBER_NONE = 0,
    kSYSTEM_LOG_NUMBER_RUN_ENCODER = 1,
    kSYSTEM_LOG_NUMBER_FINISH_ENCODER = 2,
    kSYSTEM_LOG_NUMBER_USER_LOGIN = 3,
    kSYSTEM_LOG_NUMBER_USER_LOGIN_FAILED = 4,
    kSYSTEM_LOG_NUMBER_START_SCHEDULER = 5,
    kSYSTEM_LOG_NUMBER_STOP_SCHEDULER = 6,
    kSYSTEM_LOG_NUMBER_CHANNEL_SWITCH_OPERATION = 7,
    kSYSTEM_LOG_NUMBER_EXEC_RECYCLE = 8,
    kSYSTEM_LOG_NUMBER_EXEC_BACKUP = 9,
    kSYSTEM_LOG_NUMBER_ENABLE_CHANNEL = 10,
    kSYSTEM_LOG_NUMBER_DISABLE_CHANNEL = 11,
    kSYSTEM_LOG_NUMBER_START_GARDEX = 12,
    kSYSTEM_LOG_NUMBER_STOP_GARDEX = 13,
    kSYSTEM_LOG_NUMBER_MODIFY_GARDEX = 14,
    kSYSTEM_LOG_NUMBER_MODIFY_SCHEDULER = 15,
    kSYSTEM_LOG_NUMBER_MODIFY_CONFIG = 16,
    kSYSTEM_LOG_NUMBER_START_LIVE_SERVER = 17,
    kSYSTEM_LOG_NUMBER_STOP_LIVE_SERVER = 18,
    kSYSTEM_LOG_NUMBER_MODIFY_LIVE_SERVER = 19,
    kSYSTEM_LOG_NUMBER_START_PLAYBACK_SERVER = 20,
    kSYSTEM_LOG_NUMBER_STOP_PLAYBACK_SERVER = 21,
    kSYSTEM_LOG_NUMBER_MODIFY_PLAYBACK_SERVER = 22,
    kSYSTEM_LOG_NUMBER_IPCAMERA_CONNECTION_LOST = 23,
    kSYSTEM_LOG_NUMBER_RESTART_WINDOWS = 24,
    kSYSTEM_LOG_NUMBER_MODIFY_POS_SETTING = 25,
    kSYSTEM_LOG_NUMBER_POS_CONNECTION_LOST = 26,
    kSYSTEM_LOG_NUMBER_MODIFY_EMAP = 27,
    kSYSTEM_LOG_NUMBER_START_REMOTE_DESKTOP = 28,
    kSYSTEM_LOG_NUMBER_STOP_REMOTE_DESKTOP = 29,
    kSYSTEM_LOG_NUMBER_MODIFY_REMOTE_DESKTOP = 30,
    kSYSTEM_LOG_NUMBER_START_CENTRAL_MANAGEMENT = 31,
    kSYSTEM_LOG_NUMBER_STOP_CENTRAL_MANAGEMENT = 32,
    kSYSTEM_LOG_NUMBER_MODIFY_CENTRAL_MANAGEMENT = 33,
    kSYSTEM_LOG_NUMBER_EXPORT_VIDEO = 34,
    kSYSTEM_LOG_NUMBER_BACKUP = 35,
    kSYSTEM_LOG_NUMBER_START_COUNTING = 36,
    kSYSTEM_LOG_NUMBER_STOP_COUNTING = 37,
    kSYSTEM_LOG_NUMBER_BACKUP_DELETE = 38,
    kSYSTEM_LOG_NUMBER_LAST = 39,
  };
};

// Longest event text kept, without the terminator.
constexpr int SYSTEM_LOG_TEXT_MAX = 299;
constexpr int SYSTEM_LOG_PARAM_COUNT = 5;

// One row in memory; copied by value.
struct SystemLogBasket {
  SystemLogBasket();
  CDateTime logTime;
  SystemLogNumber::kEnum eventNumber;
  TCHAR eventString[SYSTEM_LOG_TEXT_MAX + 1];  // NUL-terminated
  LONG eventParam[SYSTEM_LOG_PARAM_COUNT];     // -1 when not given
};

// One insert request on its way to the handler, which frees it.
struct SYSTEM_LOG_INSERT_PARAM {
  SystemLogBasket basket;
};

class CSystemLog {
 public:
  CSystemLog();
  // Closes the connection when open.
  virtual ~CSystemLog();
  CSystemLog(const CSystemLog&) = delete;
  CSystemLog& operator=(const CSystemLog&) = delete;

  // Opens (creating when missing) the file path + file (see
  // JoinDatabasePath; the record store passes the full name and a null
  // path), creates the table and continues the row ids after the largest in
  // the file. A connection already open is closed first. FALSE when the file
  // does not open (no connection then) or its largest id cannot be read.
  BOOL OpenConnection(const char* file, const char* path);

  // Whether name is the file this writer opened.
  bool IsTheSameDBFile(const QvString& name) const EXCLUDES(m_CritSec);

  // Row callback of "SELECT MAX(Id) FROM SysLog;" with the writer as pData,
  // run inside OpenConnection's query, which holds the lock: the analysis
  // cannot follow a lock into a callback.
  static int SqlCallback_GetMaxId(void* pData, int iColumnCount, char** ppColumnValue,
                                  char** ppColumnName) NO_THREAD_SAFETY_ANALYSIS;
  void SetNextInsertId(int value) REQUIRES(m_CritSec) { m_iNextInsertId = value; }

  // Writes the basket as one row (text cut to 299 characters). TRUE when the
  // row is in the file; FALSE, with an assertion line, when it is not.
  BOOL Insert(SystemLogBasket* pBasket);

  // Message 0 writes the request (a SYSTEM_LOG_INSERT_PARAM*) and frees it;
  // any other message, or a null request, writes an assertion line.
  BOOL HandleCustomCommand(unsigned msg, void* pParam);

  // A backup (event 35) or video export (event 34) record at log_time with
  // detail_info (cut to 299 characters) and no parameters. A time that is not
  // valid writes an assertion line; the row is written all the same.
  BOOL InsertBackup(const char* detail_info, CDateTime log_time);
  BOOL InsertExportVideo(const char* detail_info, CDateTime log_time);

  // Does nothing.
  void Clear(int fCreate);

 private:
  void CreateTable() REQUIRES(m_CritSec);
  void Close() REQUIRES(m_CritSec);
  BOOL InsertRecord(const char* detail_info, const CDateTime& log_time, SystemLogNumber::kEnum number);
  BOOL InsertSystemLogHandler(const SystemLogBasket* pParam) REQUIRES(m_CritSec);

  // Guarded by m_CritSec:
  QvString m_currDBFilename GUARDED_BY(m_CritSec);  // the file opened
  sqlite3* m_pDB GUARDED_BY(m_CritSec);             // null when closed
  int m_iNextInsertId GUARDED_BY(m_CritSec);        // Id of the next row

  static CQvCritSec m_CritSec;  // one for every writer of the process
};
