#include "core/SystemLog.h"

#include <cstdlib>
#include <cstring>

#include "base/QvAssert.h"
#include "core/SQLiteUtil.h"

CQvCritSec CSystemLog::m_CritSec;

namespace {

const char* const kSystemLogCreateTable =
    "CREATE TABLE IF NOT EXISTS SysLog(Id INTEGER, LogTime LONGLONG, EventNumber INTEGER, EventString TEXT, "
    "Param1 INTEGER, Param2 INTEGER, Param3 INTEGER, Param4 INTEGER, Param5 INTEGER);";
const char* const kSystemLogInsertRow = "INSERT INTO SysLog VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?);";

void CopyText(TCHAR* dst, const char* src) {
  size_t len = src != nullptr ? strnlen(src, SYSTEM_LOG_TEXT_MAX) : 0;
  memcpy(dst, src != nullptr ? src : "", len);
  dst[len] = '\0';
}

}  // namespace

SystemLogBasket::SystemLogBasket() : eventNumber(SystemLogNumber::kSYSTEM_LOG_NUMBER_NONE) {
  memset(eventString, 0, sizeof(eventString));
  for (LONG& param : eventParam) param = -1;
}

CSystemLog::CSystemLog() : m_pDB(nullptr), m_iNextInsertId(0) {}

CSystemLog::~CSystemLog() {
  CQvAutoLock hold(&m_CritSec);
  Close();
}

void CSystemLog::Close() {
  if (m_pDB != nullptr) sqlite3_close(m_pDB);
  m_pDB = nullptr;
}

BOOL CSystemLog::OpenConnection(const char* file, const char* path) {
  CQvAutoLock hold(&m_CritSec);
  Close();
  m_iNextInsertId = 0;
  QvString name = JoinDatabasePath(file, path);
  if (QvOpenDatabase(name.c_str(), SQLITE_OPEN_WRITER_FLAGS, &m_pDB, "OpenConnection:SysLog") != SQLITE_OK) {
    return FALSE;
  }
  m_currDBFilename = name;
  CreateTable();
  return ExecuteSQL(m_pDB, "SELECT MAX(Id) FROM SysLog;", "OpenConnection", SqlCallback_GetMaxId, this) == SQLITE_OK;
}

bool CSystemLog::IsTheSameDBFile(const QvString& name) const {
  CQvAutoLock hold(&m_CritSec);
  return m_currDBFilename == name;
}

void CSystemLog::CreateTable() { ExecuteSQL(m_pDB, kSystemLogCreateTable, "CreateTable:SysLog", nullptr, nullptr); }

int CSystemLog::SqlCallback_GetMaxId(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName) {
  CSystemLog* self = static_cast<CSystemLog*>(pData);
  if (self == nullptr) return -1;
  for (int i = 0; i < iColumnCount; ++i) {
    if (ppColumnName[i] != nullptr && strcmp(ppColumnName[i], "MAX(Id)") == 0 && ppColumnValue[i] != nullptr) {
      self->SetNextInsertId(atoi(ppColumnValue[i]) + 1);
    }
  }
  return 0;
}

BOOL CSystemLog::Insert(SystemLogBasket* pBasket) {
  if (pBasket == nullptr) return HandleCustomCommand(0, nullptr);
  SYSTEM_LOG_INSERT_PARAM* param = new SYSTEM_LOG_INSERT_PARAM;
  param->basket.logTime = pBasket->logTime;
  param->basket.eventNumber = pBasket->eventNumber;
  CopyText(param->basket.eventString, pBasket->eventString);
  memcpy(param->basket.eventParam, pBasket->eventParam, sizeof(param->basket.eventParam));
  return HandleCustomCommand(0, param);
}

BOOL CSystemLog::HandleCustomCommand(unsigned msg, void* pParam) {
  CQvAutoLock hold(&m_CritSec);
  if (msg != 0) {
    QV_ASSERT_FAILF("unknown system log message %u", msg);
    return FALSE;
  }
  SYSTEM_LOG_INSERT_PARAM* param = static_cast<SYSTEM_LOG_INSERT_PARAM*>(pParam);
  if (param == nullptr) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  BOOL written = InsertSystemLogHandler(&param->basket);
  delete param;
  return written;
}

BOOL CSystemLog::InsertSystemLogHandler(const SystemLogBasket* pParam) {
  if (pParam->logTime.GetStatus() != CDateTime::valid) QV_ASSERT_FAIL();
  if (m_pDB == nullptr) {
    QV_ASSERT_FAILF("system log insert without an open database");
    return FALSE;
  }
  const SystemLogBasket& row = *pParam;
  int id = m_iNextInsertId;
  int rc = ExecuteBoundSQL(m_pDB, kSystemLogInsertRow, "InsertSystemLogHandler", [&row, id](sqlite3_stmt* stmt) {
    bool bound =
        sqlite3_bind_int(stmt, 1, id) == SQLITE_OK &&
        sqlite3_bind_int64(stmt, 2, FormatDateTimeLL(row.logTime)) == SQLITE_OK &&
        sqlite3_bind_int(stmt, 3, row.eventNumber) == SQLITE_OK &&
        sqlite3_bind_text(stmt, 4, row.eventString, static_cast<int>(strnlen(row.eventString, SYSTEM_LOG_TEXT_MAX)),
                          SQLITE_TRANSIENT) == SQLITE_OK;
    for (int i = 0; bound && i < SYSTEM_LOG_PARAM_COUNT; ++i) {
      bound = sqlite3_bind_int(stmt, 5 + i, row.eventParam[i]) == SQLITE_OK;
    }
    return bound;
  });
  if (rc != SQLITE_OK) return FALSE;
  ++m_iNextInsertId;
  return TRUE;
}

BOOL CSystemLog::InsertRecord(const char* detail_info, const CDateTime& log_time, SystemLogNumber::kEnum number) {
  SystemLogBasket basket;
  basket.logTime = log_time;
  basket.eventNumber = number;
  CopyText(basket.eventString, detail_info);
  return Insert(&basket);
}

BOOL CSystemLog::InsertBackup(const char* detail_info, CDateTime log_time) {
  return InsertRecord(detail_info, log_time, SystemLogNumber::kSYSTEM_LOG_NUMBER_BACKUP);
}

BOOL CSystemLog::InsertExportVideo(const char* detail_info, CDateTime log_time) {
  return InsertRecord(detail_info, log_time, SystemLogNumber::kSYSTEM_LOG_NUMBER_EXPORT_VIDEO);
}

void CSystemLog::Clear(int /*fCreate*/) {}
