#include "core/SQLiteUtil.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "base/QvAssert.h"

namespace {

std::atomic<int> g_busyTimeoutMs{SQLITE_BUSY_TIMEOUT_DEFAULT_MS};

CDateTime FromFields(int year, int month, int day, int hour, int minute, int second) {
  CDateTime result;
  result.SetDateTime(year, month, day, hour, minute, second, 0, 0, 0);
  return result;
}

}  // namespace

void SetSQLiteBusyTimeoutMs(int ms) { g_busyTimeoutMs = ms < 0 ? 0 : ms; }
int GetSQLiteBusyTimeoutMs() { return g_busyTimeoutMs; }

QvString JoinDatabasePath(const char* file, const char* path) {
  QvString name;
  if (file == nullptr) return name;
  if (path == nullptr) {
    name = file;
  } else {
    name = path;
    if (name.empty() || name.back() != '/') name += '/';
    name += file;
  }
  return name;
}

void QvSqlFailed(const char* file, int line, sqlite3* pDB, const char* sFunc, int code) {
  QvAssertFailF(file, line, "sql=%s code=%d %s", sFunc ? sFunc : "?", code,
                pDB ? sqlite3_errmsg(pDB) : sqlite3_errstr(code));
}

int QvOpenDatabase(const char* fullName, int flags, sqlite3** ppDB, const char* sFunc) {
  *ppDB = nullptr;
  if (fullName == nullptr || *fullName == '\0') {
    QV_SQL_FAILED(nullptr, sFunc, SQLITE_CANTOPEN);
    return SQLITE_CANTOPEN;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(fullName, &db, flags, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, g_busyTimeoutMs);
  if (rc != SQLITE_OK) {
    QV_SQL_FAILED(db, sFunc, rc);
    sqlite3_close(db);
    return rc;
  }
  *ppDB = db;
  return SQLITE_OK;
}

int ExecuteSQL(sqlite3* pDB, const QvString& sql, const char* sFunc, SQL_CALLBACK callback, void* pData) {
  if (pDB == nullptr) return SQLITE_ERROR;
  char* message = nullptr;
  int rc = sqlite3_exec(pDB, sql.c_str(), callback, pData, &message);
  if (rc != SQLITE_OK) {
    QvAssertFailF(__FILE__, __LINE__, "sql=%s code=%d %s", sFunc ? sFunc : "?", rc,
                  message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
  }
  return rc;
}

bool QvPrepareSQL(sqlite3* pDB, const char* sql, const char* sFunc, sqlite3_stmt** ppStmt) {
  *ppStmt = nullptr;
  if (pDB == nullptr) {
    QV_SQL_FAILED(nullptr, sFunc, SQLITE_MISUSE);
    return false;
  }
  int rc = sqlite3_prepare_v2(pDB, sql, -1, ppStmt, nullptr);
  if (rc == SQLITE_OK) return true;
  QV_SQL_FAILED(pDB, sFunc, rc);
  sqlite3_finalize(*ppStmt);
  *ppStmt = nullptr;
  return false;
}

int ExecuteBoundSQL(sqlite3* pDB, const char* sql, const char* sFunc, const std::function<bool(sqlite3_stmt*)>& bind) {
  sqlite3_stmt* stmt = nullptr;
  if (!QvPrepareSQL(pDB, sql, sFunc, &stmt)) return pDB != nullptr ? sqlite3_errcode(pDB) : SQLITE_MISUSE;
  int rc = !bind || bind(stmt) ? sqlite3_step(stmt) : sqlite3_errcode(pDB);
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) QV_SQL_FAILED(pDB, sFunc, rc);
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

LONGLONG FormatDateTimeLL(const CDateTime& dateTime) {
  LONGLONG result = static_cast<LONGLONG>(dateTime.GetYear()) * 10000000000LL;
  result += static_cast<LONGLONG>(dateTime.GetMonth()) * 100000000LL;
  result += static_cast<LONGLONG>(dateTime.GetDay()) * 1000000LL;
  result += static_cast<LONGLONG>(dateTime.GetHour()) * 10000LL;
  result += static_cast<LONGLONG>(dateTime.GetMinute()) * 100LL;
  result += dateTime.GetSecond();
  return result;
}

QvString FormatDateTimeString(const CDateTime& dateTime) {
  QvString text;
  text.Format("%04d%02d%02d@%02d:%02d:%02d", dateTime.GetYear(), dateTime.GetMonth(), dateTime.GetDay(),
              dateTime.GetHour(), dateTime.GetMinute(), dateTime.GetSecond());
  return text;
}

CDateTime GetDateTimeFromString(QvString& sDateTime) {
  int f[6] = {0, 0, 0, 0, 0, 0};
  sscanf(sDateTime.c_str(), "%04d%02d%02d@%02d:%02d:%02d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  return FromFields(f[0], f[1], f[2], f[3], f[4], f[5]);
}

CDateTime GetDateTimeFromString(char* sDate, char* sTime) {
  int f[6] = {0, 0, 0, 0, 0, 0};
  if (sDate != nullptr) sscanf(sDate, "%04d-%02d-%02d", &f[0], &f[1], &f[2]);
  if (sTime != nullptr) sscanf(sTime, "%02d:%02d:%02d", &f[3], &f[4], &f[5]);
  return FromFields(f[0], f[1], f[2], f[3], f[4], f[5]);
}

CDateTime GetDateTimeFromLONGLONGString(QvString& sDateTime) {
  long long v = 0;
  sscanf(sDateTime.c_str(), "%lld", &v);
  return FromFields(static_cast<int>(v / 10000000000LL), static_cast<int>(v / 100000000LL % 100),
                    static_cast<int>(v / 1000000LL % 100), static_cast<int>(v / 10000LL % 100),
                    static_cast<int>(v / 100LL % 100), static_cast<int>(v % 100));
}
