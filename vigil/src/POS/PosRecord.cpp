#include "POS/PosRecord.h"

#include "POS/PosRecordTable.h"
#include "core/SQLiteUtil.h"

PosRecord::PosRecord() : m_pDB(nullptr) {}

PosRecord::~PosRecord() {
  CQvAutoLock lock(&m_cs);
  if (m_pDB) sqlite3_close(m_pDB);
}

BOOL PosRecord::OpenConnection(const char* file, const char* path) {
  CQvAutoLock lock(&m_cs);
  if (m_pDB) sqlite3_close(m_pDB);
  m_pDB = nullptr;
  m_currDBFilename.clear();
  const QvString name = JoinDatabasePath(file, path);
  if (QvOpenDatabase(name.c_str(), SQLITE_OPEN_WRITER_FLAGS, &m_pDB, "OpenConnection:PosRecord") != SQLITE_OK) {
    return FALSE;
  }
  m_currDBFilename = name;
  return ExecuteSQL(m_pDB, POS_RECORD_CREATE_TABLE, "OpenConnection:PosRecord", nullptr, nullptr) == SQLITE_OK;
}

bool PosRecord::IsTheSameDBFile(const QvString& name) {
  CQvAutoLock lock(&m_cs);
  return m_currDBFilename == name;
}

BOOL PosRecord::InsertPosRecord(const CDateTime& logTime, DWORD posId, const QvString& description, DWORD codepage,
                                const QvString& cameraId) {
  CQvAutoLock lock(&m_cs);
  if (!m_pDB) return FALSE;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(m_pDB,
                         "INSERT INTO PosRecord SELECT COALESCE(MAX(Id), 0) + 1, ?, ?, ?, ?, ? FROM PosRecord;", -1,
                         &st, nullptr) != SQLITE_OK) {
    return FALSE;
  }
  sqlite3_bind_int64(st, 1, FormatDateTimeLL(logTime));
  sqlite3_bind_int64(st, 2, posId);
  sqlite3_bind_text(st, 3, cameraId.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 4, codepage);
  sqlite3_bind_text(st, 5, description.c_str(), -1, SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}
