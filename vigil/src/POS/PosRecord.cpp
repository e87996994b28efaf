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
