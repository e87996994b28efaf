// The SQLite helpers every database of the recorder shares: opening a
// connection (with its busy time-out), the statement runner ExecuteSQL, and
// the conversions between CDateTime and the text and number forms the tables
// and the day logs store.
//
// Thread-safe: free functions without state, except the busy time-out, an
// atomic process setting. A connection itself is used as its owner says.
#pragma once

#include <sqlite3.h>

#include <functional>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

// The row callback of sqlite3_exec: context, column count, values, names.
typedef int (*SQL_CALLBACK)(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName);

// How long a connection waits for a lock another connection or process
// holds before its statement fails with SQLITE_BUSY. Every connection opened
// through QvOpenDatabase gets the value in force when it opens.
constexpr int SQLITE_BUSY_TIMEOUT_DEFAULT_MS = 5000;
void SetSQLiteBusyTimeoutMs(int ms);
int GetSQLiteBusyTimeoutMs();

// The database file name: file alone when path is null, path and file joined
// directly when path ends in '/', else joined with '/'.
QvString JoinDatabasePath(const char* file, const char* path);

// Opens fullName with the sqlite3_open_v2 flags and sets the busy time-out.
// On failure writes an assertion line naming sFunc, closes the half-open
// handle, leaves *ppDB null and returns the SQLite code; SQLITE_OK otherwise.
// The caller owns the connection and closes it with sqlite3_close.
int QvOpenDatabase(const char* fullName, int flags, sqlite3** ppDB, const char* sFunc);

// The open flags of every writer: read-write, create, serialized mode.
constexpr int SQLITE_OPEN_WRITER_FLAGS = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

// Runs sql with sqlite3_exec, handing each result row to callback (may be
// null) with pData. Returns the SQLite result code; without a database 1
// (SQLITE_ERROR) and nothing runs. Any code but SQLITE_OK writes an assertion
// line with sFunc (the caller's step) and SQLite's message.
int ExecuteSQL(sqlite3* pDB, const QvString& sql, const char* sFunc, SQL_CALLBACK callback, void* pData);

// Prepares sql on pDB into *ppStmt (the caller finalizes it). On failure
// writes an assertion line naming sFunc, leaves *ppStmt null and returns
// false.
bool QvPrepareSQL(sqlite3* pDB, const char* sql, const char* sFunc, sqlite3_stmt** ppStmt);

// Runs one statement that returns no rows with bound values: prepares sql,
// lets bind set the parameters (it returns false when a bind failed), steps
// until SQLite reports done and finalizes. SQLITE_OK, or the failing code
// with an assertion line naming sFunc.
int ExecuteBoundSQL(sqlite3* pDB, const char* sql, const char* sFunc, const std::function<bool(sqlite3_stmt*)>& bind);

// Writes an assertion line for a failed SQLite call of sFunc, with the
// connection's message (pDB may be null) and the code. For the statement
// paths that do not go through ExecuteSQL.
void QvSqlFailed(const char* file, int line, sqlite3* pDB, const char* sFunc, int code);
#define QV_SQL_FAILED(db, func, code) QvSqlFailed(__FILE__, __LINE__, (db), (func), (code))

// YYYYMMDDhhmmss as one number (20090315123456); for a value that is not
// valid every field reads -1, which gives -10101010101.
LONGLONG FormatDateTimeLL(const CDateTime& dateTime);

// "YYYYMMDD@hh:mm:ss".
QvString FormatDateTimeString(const CDateTime& dateTime);

// Parsers of the forms above; milliseconds 0, fields missing from the text
// count as 0, and out-of-range fields give an invalid value.
CDateTime GetDateTimeFromString(QvString& sDateTime);
// A date "YYYY-MM-DD" and a time "hh:mm:ss", as the text logs write them.
CDateTime GetDateTimeFromString(char* sDate, char* sTime);
// A decimal number of the FormatDateTimeLL form.
CDateTime GetDateTimeFromLONGLONGString(QvString& sDateTime);
