#include "core/SystemLogQuery.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/QvAssert.h"
#include "core/SQLiteUtil.h"

CQvCritSec CSystemLogQuery::m_CritSec;

namespace {

// LIKE treats % and _ as wildcards; the keyword is matched as written.
QvString LikePattern(const QvString& keyword) {
  QvString pattern("%");
  for (char c : keyword) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace

CSystemLogQuery::CSystemLogQuery() : m_query_result_count(0), m_pDB(nullptr) { Clear(0); }

CSystemLogQuery::~CSystemLogQuery() {
  CQvAutoLock hold(&m_CritSec);
  Clear(0);
  Close();
}

void CSystemLogQuery::Clear(int /*fCreate*/) {
  // Rows kept past their count would be handed out again by GetResult after
  // the next query; they go with the count.
  m_query_result.clear();
  m_query_result_count = 0;
}

void CSystemLogQuery::Close() {
  if (m_pDB != nullptr) sqlite3_close(m_pDB);
  m_pDB = nullptr;
}

BOOL CSystemLogQuery::OpenConnection(const char* file, const char* path, BOOL bReadOnly) {
  CQvAutoLock hold(&m_CritSec);
  Close();
  QvString name = JoinDatabasePath(file, path);
  int flags = bReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_WRITER_FLAGS;
  return QvOpenDatabase(name.c_str(), flags, &m_pDB, "OpenConnection:SysLogQuery") == SQLITE_OK;
}

BOOL CSystemLogQuery::QueryAll(int& out_query_result_count) { return Query(SystemLogFilter(), out_query_result_count); }

BOOL CSystemLogQuery::Query(const SystemLogFilter& filter, int& out_query_result_count) {
  if (m_pDB == nullptr) {
    QV_ASSERT_FAILF("system log query without an open database");
    return FALSE;
  }
  // Only fixed fragments make the statement; every value is a parameter.
  QvString sql("SELECT * FROM SysLog");
  std::vector<const char*> conditions;
  if (filter.pStartTime != nullptr) conditions.push_back("LogTime >= ?");
  if (filter.pEndTime != nullptr) conditions.push_back("LogTime <= ?");
  if (filter.pEventNumber != nullptr) conditions.push_back("EventNumber = ?");
  if (!filter.sKeyWord.empty()) conditions.push_back("EventString LIKE ? ESCAPE '\\'");
  for (size_t i = 0; i < conditions.size(); ++i) {
    sql += i == 0 ? " WHERE " : " AND ";
    sql += conditions[i];
  }
  if (filter.bOrderByTime) sql += " ORDER BY LogTime, Id";
  sql += ";";

  sqlite3_stmt* stmt = nullptr;
  if (!QvPrepareSQL(m_pDB, sql.c_str(), "Query", &stmt)) return FALSE;
  int index = 1;
  bool bound = true;
  if (filter.pStartTime != nullptr)
    bound = bound && sqlite3_bind_int64(stmt, index++, FormatDateTimeLL(*filter.pStartTime)) == SQLITE_OK;
  if (filter.pEndTime != nullptr)
    bound = bound && sqlite3_bind_int64(stmt, index++, FormatDateTimeLL(*filter.pEndTime)) == SQLITE_OK;
  if (filter.pEventNumber != nullptr)
    bound = bound && sqlite3_bind_int(stmt, index++, *filter.pEventNumber) == SQLITE_OK;
  if (!filter.sKeyWord.empty()) {
    QvString pattern = LikePattern(filter.sKeyWord);
    bound = bound && sqlite3_bind_text(stmt, index++, pattern.c_str(), static_cast<int>(pattern.size()),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
  }
  int rc = bound ? sqlite3_step(stmt) : sqlite3_errcode(m_pDB);
  int columns = sqlite3_column_count(stmt);
  std::vector<char*> values(static_cast<size_t>(columns));
  std::vector<char*> names(static_cast<size_t>(columns));
  while (rc == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      values[static_cast<size_t>(i)] = const_cast<char*>(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
      names[static_cast<size_t>(i)] = const_cast<char*>(sqlite3_column_name(stmt, i));
    }
    SqlCallback_Query(this, columns, values.data(), names.data());
    rc = sqlite3_step(stmt);
  }
  if (rc != SQLITE_DONE) QV_SQL_FAILED(m_pDB, "Query", rc);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return FALSE;
  out_query_result_count = m_query_result_count;
  return TRUE;
}

int CSystemLogQuery::SqlCallback_Query(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName) {
  CSystemLogQuery* self = static_cast<CSystemLogQuery*>(pData);
  if (self == nullptr) return -1;
  SystemLogBasket basket;
  for (int i = 0; i < iColumnCount; ++i) {
    const char* name = ppColumnName[i];
    const char* value = ppColumnValue[i];
    if (name == nullptr || value == nullptr) continue;
    if (strcmp(name, "Id") == 0) continue;
    if (strcmp(name, "LogTime") == 0) {
      QvString text(value);
      basket.logTime = GetDateTimeFromLONGLONGString(text);
    } else if (strcmp(name, "EventNumber") == 0) {
      basket.eventNumber = static_cast<SystemLogNumber::kEnum>(atoi(value));
    } else if (strcmp(name, "EventString") == 0) {
      size_t len = strnlen(value, SYSTEM_LOG_TEXT_MAX);
      memcpy(basket.eventString, value, len);
      basket.eventString[len] = '\0';
    } else if (strncmp(name, "Param", 5) == 0 && name[5] >= '1' && name[5] <= '5' && name[6] == '\0') {
      basket.eventParam[name[5] - '1'] = atoi(value);
    } else {
      QV_ASSERT_FAILF("unknown SysLog column %s", name);
    }
  }
  self->m_query_result.push_back(basket);
  ++self->m_query_result_count;
  return 0;
}

BOOL CSystemLogQuery::GetResult(int result_index, SystemLogBasket& out_result) const {
  if (result_index < 0 || result_index >= m_query_result_count ||
      static_cast<size_t>(result_index) >= m_query_result.size()) {
    return FALSE;
  }
  out_result = m_query_result[static_cast<size_t>(result_index)];
  return TRUE;
}
