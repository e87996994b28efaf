// The small database access layer of the record-file reader: a connection
// (CSQLDatabase), a statement that composes a SELECT from its text, where,
// order-by and group-by clauses and hands column values out as text
// (CSQLRecordset), the error it throws (CSQLException) and a date value for
// date columns (CSQLDate).
//
// The database is an SQLite file reached through a data-source name that
// COdbcDsnManager registered (MdbConnection.h). Values never enter the
// statement text: a condition carries '?' and its values go in with Bind.
//
// Threads: a connection and its recordsets are used by one thread at a time;
// the owner serialises (FileRecordQuery holds one process-wide lock).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/Types.h"

namespace replon {

// A failure of a statement: SQLite's code and message, a five-character
// state ("HY000": SQLite has no finer one) and the statement that failed.
class CSQLException {
 public:
  CSQLException(int code, std::string message, std::string state, std::string statement);
  int Code() const { return m_nCode; }
  const std::string& Message() const { return m_sMessage; }
  const std::string& State() const { return m_sState; }
  const std::string& Statement() const { return m_sStatement; }

 private:
  int m_nCode;
  std::string m_sMessage;  // at most 511 characters
  std::string m_sState;
  std::string m_sStatement;
};

class CSQLDatabase {
 public:
  CSQLDatabase() = default;
  virtual ~CSQLDatabase();
  CSQLDatabase(const CSQLDatabase&) = delete;
  CSQLDatabase& operator=(const CSQLDatabase&) = delete;

  bool Open(const char* dataSourceName, const char* user, const char* pwd) {
    return Connect(dataSourceName, user, pwd);
  }
  // Opens the file the data source names (read-only when it was registered
  // so); user and password are not used by the file. False, and nothing
  // open, for an unknown name or a file that cannot be opened.
  bool Connect(const char* dataSourceName, const char* user, const char* pwd);
  // False when not connected.
  bool Close();
  bool IsConnected() const { return m_bConnected; }
  bool SupportsTransactions() const { return true; }
  void SetCommitMode(BYTE mode);
  BYTE CommitMode() const { return m_commitMode; }
  int LastResult() const { return m_nLastResult; }
  sqlite3* Handle() const { return m_pDb; }

 private:
  int m_nLastResult = SQLITE_OK;
  sqlite3* m_pDb = nullptr;
  bool m_bConnected = false;
  BYTE m_commitMode = 1;
};

class CSQLBase {
 public:
  void SetSQL(const std::string& text) { m_sSQL = text; }
  const std::string& GetSQL() const { return m_sSQL; }

 protected:
  std::string m_sSQL;
};

class CSQLBaseWhere : public CSQLBase {
 public:
  virtual ~CSQLBaseWhere() = default;
  void AddWhere(const std::string& condition);
  const std::string& GetWhere() const { return m_sWhere; }

 protected:
  std::string m_sWhere;
};

// One statement: set it up, Execute once, Fetch rows, read their values.
class CSQLRecordset : public CSQLBaseWhere {
 public:
  using Value = std::variant<std::string, int64_t>;

  explicit CSQLRecordset(CSQLDatabase* db);
  ~CSQLRecordset() override;
  CSQLRecordset(const CSQLRecordset&) = delete;
  CSQLRecordset& operator=(const CSQLRecordset&) = delete;

  void SetOrderBy(const std::string& text) { m_sOrderBy = text; }
  void SetGroupBy(const std::string& text) { m_sGroupBy = text; }
  // The value of the next '?' of the composed statement, in text order.
  void Bind(Value value) { m_vParams.push_back(std::move(value)); }

  // Composes and runs the statement. False only without a connection;
  // SQLite's failures throw CSQLException.
  bool Execute();
  // True for a row, false at the end; a failure throws.
  bool Fetch();
  // Column (from 1) of the current row as text, NULL as "", converted by
  // type: 7 "%.2f", 3 an ODBC date escape, 5 "YYYY-MM-DD", 6 "MM-DD-YYYY",
  // others as stored. A column outside the row throws.
  std::string GetValue(int column, int type);
  int LastResult() const { return m_nLastResult; }

 private:
  [[noreturn]] void Raise(sqlite3* handle);

  int m_nLastResult = SQLITE_OK;
  sqlite3* m_pDb;
  sqlite3_stmt* m_pStmt = nullptr;
  std::string m_sOrderBy, m_sGroupBy;
  std::string m_sValue;
  std::vector<Value> m_vParams;
};

// A calendar date; all three zero is the empty date.
class CSQLDate {
 public:
  CSQLDate() = default;
  CSQLDate(int month, int day, int year) : m_nMonth(month), m_nDay(day), m_nYear(year) {}
  // "YYYY-MM-DD", or month/day/year with "/" or "-" (two-digit years: 0-49
  // are 2000-2049, 50-99 1950-1999); a text that names no month gives
  // today, a day outside 1-31 today's day and year. Six or eight digits
  // alone read as YYMMDD or YYYYMMDD.
  void Parse(const char* text);
  // 3 "MM-DD-YYYY", 6 "YYYY-MM-DD", 9 "{d'YYYY-MM-DD'}"; the empty date
  // gives "" for those; another format "~~????".
  std::string Format(int format) const;
  bool IsEmpty() const { return m_nMonth == 0 && m_nDay == 0 && m_nYear == 0; }
  int Month() const { return m_nMonth; }
  int Day() const { return m_nDay; }
  int Year() const { return m_nYear; }

 private:
  int m_nMonth = 0, m_nDay = 0, m_nYear = 0;
};

}  // namespace replon
