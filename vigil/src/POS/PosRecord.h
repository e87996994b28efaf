// PosRecord writes point-of-sale rows into a "PosRecord.db" file: the record
// store keeps one on today's day folder, the backup export one on the
// backup's work folder.
//
// File format (PosRecordTable.h): one table PosRecord, no key, no index
// unless CreateIndex asks for one, every statement its own transaction. Row
// ids count per writer: the next id is read from the file when the writer
// opens and advanced by each row it stores, so two writers on one file (two
// processes, or the backup's writer and a day writer) can hand out the same
// id. Readers must not take Id as unique.
//
// Thread-safe: one lock for the whole class (m_CritSec) serialises the open
// and every command of every writer in the process. The destructor takes no
// lock; the owner keeps its pointer to a writer under its own lock when it
// may replace the writer while another thread inserts.
#pragma once

#include <sqlite3.h>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

// One row of table PosRecord.
struct PosRecordBasket {
  CDateTime logTime;   // LogTime
  DWORD pos_id = 0;    // PosId
  DWORD codepage = 0;  // CodePage of description
  QvString description;
  QvString camera_id;  // CameraId, the caller's text
};

// One row of the auxiliary table PosInfo.
struct PosInformation {
  int iPosIndex = 0;
  int iPosId = 0;
  QvString sAssociateCamera;
  QvString sPosName;
  int iDisplayTimeout = 0;
};

// The commands' parameter records: made on the heap by the public operation,
// freed by HandleCustomCommand after the command.
struct POS_RECORD_INSERT_PARAM {
  PosRecordBasket basket;
};
struct POS_INFO_INSERT_PARAM {
  PosInformation basket;
};
struct POS_RECORD_DELETE_PARAM {
  POS_RECORD_DELETE_PARAM() {
    logStartTime.SetStatus(CDateTime::invalid);
    logEndTime.SetStatus(CDateTime::invalid);
  }
  CDateTime logStartTime;  // invalid: no lower bound
  CDateTime logEndTime;    // invalid: no upper bound
  LONG channelIndex = -1;
};

class PosRecord {
 public:
  // The command codes of HandleCustomCommand.
  enum Command : UINT {
    kInsertPosRecord = 0,
    kDeletePosRecord = 1,
    kCreateIndex = 2,
    kInsertPosInfo = 3,
    kClearPosInfoTable = 4,
  };

  PosRecord();
  // Closes the connection when one is open.
  virtual ~PosRecord();
  PosRecord(const PosRecord&) = delete;
  PosRecord& operator=(const PosRecord&) = delete;

  // Opens or creates path + file (see JoinDatabasePath; file alone with a
  // null path), creates the table when missing and reads the next id. TRUE
  // when the file is open and its highest id was read; a failed read leaves
  // the connection open. A writer opens one file in its lifetime.
  BOOL OpenConnection(LPCTSTR file, LPCTSTR path);
  // Whether name is exactly the file this writer opened.
  BOOL IsTheSameDBFile(const QvString& name) const;

  // Writes one row with the next id; data is stored up to its first NUL. A
  // time that is not valid writes assertion lines and the row is still
  // written (its LogTime then is -10101010101). TRUE when the row is in the
  // file; a failed row leaves the next id where it was.
  BOOL InsertPosRecord(CDateTime time, DWORD id, LPCTSTR data, DWORD codepage, LPCTSTR camera_id);
  // Writes one row of table PosInfo (which this writer never creates). TRUE
  // once run; a failure only writes an assertion line.
  BOOL InsertPosInfo(int posId, int posIndex, QvString sSelectCamera, QvString posName, int iDisplayTimeout);
  // Deletes the rows with LogTime at or after *pStartTime and before
  // *pEndTime; a null bound is open, so three nulls delete every row. FALSE,
  // nothing deleted, for a given bound that is not valid and for any channel
  // index: the table has no channel column, and a delete without that
  // condition would take other cameras' rows. TRUE when the statement ran.
  BOOL Delete(CDateTime* pStartTime, CDateTime* pEndTime, LONG* pChannelIndex);
  // Indexes LogTime; a second index writes an assertion line. TRUE.
  BOOL CreateIndex();
  // Empties table PosInfo; without the table an assertion line. TRUE.
  BOOL ClearPosInfoTable();

  // Row callback of "SELECT MAX(Id) FROM PosRecord;" with the writer as
  // pData: a non-null "MAX(Id)" sets the next id to it plus 1. -1 (SQLite
  // aborts) for a null pData. Run inside OpenConnection's query, which holds
  // the lock: the analysis cannot follow a lock into a callback.
  static int SqlCallback_GetMaxId(void* pData, int iColumnCount, char** ppColumnValue,
                                  char** ppColumnName) NO_THREAD_SAFETY_ANALYSIS;
  void SetNextInsertId(int value) REQUIRES(m_CritSec) { m_iNextInsertId = value; }
  int GetNextInsertId() const EXCLUDES(m_CritSec);

 protected:
  // Copy the record into a command's parameter and run it. FALSE for a null
  // record (with an assertion line) or a row not written.
  BOOL Insert(PosRecordBasket* pBasket);
  BOOL Insert(PosInformation* pBasket);
  void Clear(BOOL fCreate) { (void)fCreate; }

  // Runs one command on the caller's thread under m_CritSec and frees the
  // parameter of codes 0, 1 and 3. An unknown code, or a null parameter of
  // those codes, writes an assertion line and does nothing. Returns what the
  // command's handler returned.
  BOOL HandleCustomCommand(UINT msg, LPVOID pParam) EXCLUDES(m_CritSec);
  void CreateTable();

 private:
  BOOL InsertPosRecordHandler(const POS_RECORD_INSERT_PARAM* pParam) REQUIRES(m_CritSec);
  BOOL DeletePosRecordHandler(const POS_RECORD_DELETE_PARAM* pParam) REQUIRES(m_CritSec);
  void CreateIndexHandler() REQUIRES(m_CritSec);
  void InsertPosInfoHandler(const POS_INFO_INSERT_PARAM* pParam) REQUIRES(m_CritSec);
  void ClearPosInfoTableHandler() REQUIRES(m_CritSec);

  static CQvCritSec m_CritSec;

  // Set once by OpenConnection.
  QvString m_currDBFilename;
  sqlite3* m_pDB;
  int m_iNextInsertId GUARDED_BY(m_CritSec);
};
