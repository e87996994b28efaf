// PosRecord: a point-of-sale record database ("PosRecord.db" in a recording
// day folder or a backup's workspace): opened by the record store, rows
// written by the backup's copy.
//
// Thread-safe: the connection is guarded by m_cs.
#pragma once

#include <sqlite3.h>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class PosRecord {
 public:
  PosRecord();
  // Closes the database when open.
  virtual ~PosRecord();
  PosRecord(const PosRecord&) = delete;
  PosRecord& operator=(const PosRecord&) = delete;

  // Opens (creating when missing) path + file (file alone with a null
  // path) and creates its table. A connection already open is closed first.
  BOOL OpenConnection(const char* file, const char* path);
  // Whether name is the file this database opened.
  bool IsTheSameDBFile(const QvString& name);
  // Appends one row, numbered after the last. FALSE when not open or the
  // row was not written.
  BOOL InsertPosRecord(const CDateTime& logTime, DWORD posId, const QvString& description, DWORD codepage,
                       const QvString& cameraId);

 private:
  CQvCritSec m_cs;
  sqlite3* m_pDB;              // guarded by m_cs
  QvString m_currDBFilename;   // guarded by m_cs
};
