#include "core/QvEventLog.h"

#include <cstdlib>
#include <cstring>

#include "base/QvAssert.h"
#include "core/SQLiteUtil.h"

namespace {

const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS EventLog(Id INTEGER, LogTime LONGLONG, ChannelIndex INTEGER, "
    "CameraId INTEGER, EventNumber INTEGER, Description TEXT);";
const char* const kInsertRow = "INSERT INTO EventLog VALUES(?, ?, ?, ?, ?, ?);";

}  // namespace

CQvEventLog::CQvEventLog() : m_pDB(nullptr), m_iEventLogNextInsertId(-1), m_iIdAtBegin(-1) {}

CQvEventLog::~CQvEventLog() { Close(); }

void CQvEventLog::Close() {
  if (m_pDB != nullptr) sqlite3_close(m_pDB);
  m_pDB = nullptr;
  m_iEventLogNextInsertId = -1;
}

BOOL CQvEventLog::OpenConnection(const TCHAR* file, const TCHAR* path) {
  Close();
  QvString name = JoinDatabasePath(file, path);
  if (QvOpenDatabase(name.c_str(), SQLITE_OPEN_WRITER_FLAGS, &m_pDB, "OpenConnection:EventLog") != SQLITE_OK) {
    return FALSE;
  }
  CreateTable();
  return ExecuteSQL(m_pDB, "SELECT MAX(Id) FROM EventLog;", "OpenConnection", SqlCallback_GetMaxId, this) == SQLITE_OK;
}

void CQvEventLog::CreateTable() { ExecuteSQL(m_pDB, kCreateTable, "CreateTable:EventLog", nullptr, nullptr); }

int CQvEventLog::SqlCallback_GetMaxId(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName) {
  CQvEventLog* self = static_cast<CQvEventLog*>(pData);
  if (self == nullptr) return -1;
  if (iColumnCount < 1 || ppColumnValue[0] == nullptr) {
    if (self->m_iEventLogNextInsertId == -1) self->SetEventLogNextInsertId(0);
    else QV_ASSERT_FAIL();
    return 0;
  }
  for (int i = 0; i < iColumnCount; ++i) {
    if (ppColumnName[i] == nullptr || strcmp(ppColumnName[i], "MAX(Id)") != 0 || ppColumnValue[i] == nullptr) continue;
    if (self->m_iEventLogNextInsertId == -1) self->SetEventLogNextInsertId(atoi(ppColumnValue[i]) + 1);
    else QV_ASSERT_FAIL();
  }
  return 0;
}

BOOL CQvEventLog::InsertBegin() {
  m_iIdAtBegin = m_iEventLogNextInsertId;
  return ExecuteSQL(m_pDB, "BEGIN;", "InsertBegin", nullptr, nullptr) == SQLITE_OK;
}

BOOL CQvEventLog::InsertEnd() {
  if (ExecuteSQL(m_pDB, "COMMIT;", "InsertEnd", nullptr, nullptr) == SQLITE_OK) return TRUE;
  // A commit that could not get its lock leaves the transaction open; ending
  // it here keeps the next BEGIN working, and the rows it held are reported
  // lost by the FALSE result rather than by a later surprise.
  if (m_pDB != nullptr && !sqlite3_get_autocommit(m_pDB)) {
    ExecuteSQL(m_pDB, "ROLLBACK;", "InsertEnd", nullptr, nullptr);
    m_iEventLogNextInsertId = m_iIdAtBegin;
  }
  return FALSE;
}

BOOL CQvEventLog::InsertEvent(LONG eventType, CDateTime time, int channel_index, DWORD camera_Id, LPCTSTR desctiption) {
  EventLogBasket basket;
  basket.logTime = time;
  basket.channelIndex = channel_index;
  basket.cameraId = static_cast<LONG>(camera_Id);
  basket.eventNumber = eventType;
  basket.description = desctiption != nullptr ? desctiption : "";
  return Insert(&basket);
}

BOOL CQvEventLog::Insert(EventLogBasket* pBasket) {
  if (pBasket == nullptr) return FALSE;
  EVENT_LOG_INSERT_PARAM* param = new EVENT_LOG_INSERT_PARAM;
  param->basket = *pBasket;
  return HandleCustomCommand(0, param);
}

BOOL CQvEventLog::HandleCustomCommand(UINT msg, LPVOID pParam) {
  if (msg != 0) {
    QV_ASSERT_FAILF("unknown event log message %u", msg);
    return FALSE;
  }
  EVENT_LOG_INSERT_PARAM* param = static_cast<EVENT_LOG_INSERT_PARAM*>(pParam);
  if (param == nullptr) return FALSE;
  BOOL written = InsertEventLogHandler(&param->basket);
  delete param;
  return written;
}

BOOL CQvEventLog::InsertEventLogHandler(const EventLogBasket* pParam) {
  if (pParam == nullptr) return FALSE;
  if (pParam->logTime.GetStatus() != CDateTime::valid) QV_ASSERT_FAIL();
  if (m_pDB == nullptr || m_iEventLogNextInsertId < 0) {
    QV_ASSERT_FAILF("event log insert without an open database");
    return FALSE;
  }
  const EventLogBasket& row = *pParam;
  int id = m_iEventLogNextInsertId;
  int rc = ExecuteBoundSQL(m_pDB, kInsertRow, "InsertEventLogHandler", [&row, id](sqlite3_stmt* stmt) {
    const QvString& text = row.description;
    return sqlite3_bind_int(stmt, 1, id) == SQLITE_OK &&
           sqlite3_bind_int64(stmt, 2, FormatDateTimeLL(row.logTime)) == SQLITE_OK &&
           sqlite3_bind_int(stmt, 3, row.channelIndex) == SQLITE_OK &&
           sqlite3_bind_int(stmt, 4, row.cameraId) == SQLITE_OK &&
           sqlite3_bind_int(stmt, 5, row.eventNumber) == SQLITE_OK &&
           (text.empty() ? sqlite3_bind_null(stmt, 6)
                         : sqlite3_bind_text(stmt, 6, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT)) ==
               SQLITE_OK;
  });
  if (rc != SQLITE_OK) return FALSE;
  ++m_iEventLogNextInsertId;
  return TRUE;
}
