/*
 * Reads POS rows from a database file into m_query_result, from which GetResult hands them out by
 * index. The search by keyword, ids and time builds its conditions in CombinedWhere; it and the
 * lookup by id both end in the general Query. That one has two paths: with a keyword it steps a
 * prepared statement and reads columns by position, without one it lets ExecuteSQL call
 * SqlCallback_Query, which goes by column name. Both paths append to the same vector and counter,
 * so a new column has to be handled in both.
 */
#include "POS/PosRecordQuery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/QvAssert.h"
#include "core/SQLiteUtil.h"

namespace {

// SQLite nests a chain of ORs one level per term and refuses past 1000
// levels; a longer id list is written as one IN list of the same meaning.
constexpr size_t kMaxOrTerms = 500;

// A NULL column becomes an empty string. SQLite's pointer is valid only until the next step or
// finalize, so callers get a string instead of the pointer.
QvString ColumnText(sqlite3_stmt* st, int i) {
  const unsigned char* text = sqlite3_column_text(st, i);
  return text != nullptr ? QvString(reinterpret_cast<const char*>(text)) : QvString();
}

// Undoes the signed storage of the writer: POS id 4294967295 is stored as -1, and "-1" read here
// gives 4294967295 again.
DWORD DecimalValue(const char* text) { return static_cast<DWORD>(strtoll(text, nullptr, 10)); }

}  // namespace

CQvCritSec PosRecordQuery::m_CritSec;

PosRecordQuery::PosRecordQuery() : m_query_result_count(0), m_pDB(nullptr) {}

PosRecordQuery::~PosRecordQuery() {
  CQvAutoLock lock(&m_CritSec);
  m_query_result_count = 0;
  if (m_pDB != nullptr) sqlite3_close(m_pDB);
}

BOOL PosRecordQuery::OpenConnection(LPCTSTR file, LPCTSTR path, BOOL bReadOnly) {
  CQvAutoLock lock(&m_CritSec);
  if (m_pDB != nullptr) sqlite3_close(m_pDB);
  m_pDB = nullptr;
  const QvString name = JoinDatabasePath(file, path);
  // With the read-only flag SQLite does not create a missing file, so the open fails.
  const int flags = bReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_WRITER_FLAGS;
  if (QvOpenDatabase(name.c_str(), flags, &m_pDB, "OpenConnection:PosRecordQuery") != SQLITE_OK) return FALSE;
  // SQLite reads the file's header only with the first statement; a file
  // that is no database must fail here, not pass as one without rows.
  if (ExecuteSQL(m_pDB, "SELECT count(*) FROM sqlite_master;", "OpenConnection:PosRecordQuery", nullptr, nullptr) !=
      SQLITE_OK) {
    // The handle is closed and set to null together, so that the destructor does not close it
    // again.
    sqlite3_close(m_pDB);
    m_pDB = nullptr;
    return FALSE;
  }
  return TRUE;
}

// Keyword "cola" with ids 3 and 7 gives "Description LIKE ? AND (PosID = 3 OR PosID = 7)",
// followed by the time bounds. The keyword stays a placeholder that the general Query binds; the
// rest are numbers written into the text.
QvString PosRecordQuery::CombinedWhere(const QvString& sKeyWord, const std::vector<DWORD>& vPosID,
                                       const CDateTime* pStartTime, const CDateTime* pEndTime) {
  QvString where, part;
  // Captures where by reference and so sees its current state: nothing before the first condition,
  // AND before each later one.
  auto separator = [&where] { return where.empty() ? "" : " AND "; };
  if (!sKeyWord.empty()) {
    part.Format("%sDescription LIKE ?", separator());
    where += part;
  }
  if (!vPosID.empty()) {
    const bool inList = vPosID.size() > kMaxOrTerms;
    where += separator();
    where += inList ? "PosID IN (" : "(";
    // Up to 500 ids form an OR chain and 501 or more an IN list. The parentheses keep the ORs
    // together, since AND binds tighter. The cast to int matches the signed form in which the
    // writer stores the ids.
    for (size_t i = 0; i < vPosID.size(); ++i) {
      if (inList) part.Format("%s%d", i == 0 ? "" : ", ", static_cast<int>(vPosID[i]));
      else part.Format("%sPosID = %d", i == 0 ? "" : " OR ", static_cast<int>(vPosID[i]));
      where += part;
    }
    where += ")";
  }
  if (pStartTime != nullptr) {
    part.Format("%sLogTime >= %lld", separator(), static_cast<long long>(FormatDateTimeLL(*pStartTime)));
    where += part;
  }
  if (pEndTime != nullptr) {
    part.Format("%sLogTime <= %lld", separator(), static_cast<long long>(FormatDateTimeLL(*pEndTime)));
    where += part;
  }
  return where;
}

BOOL PosRecordQuery::Query(QvString sKeyWord, std::vector<DWORD> vPosID, CDateTime* pStartTime, CDateTime* pEndTime,
                           int& out_query_result_count) {
  QvString where = CombinedWhere(sKeyWord, vPosID, pStartTime, pEndTime);
  QvString order = "Id";
  // The keyword is passed on as well, because where holds only its placeholder.
  return Query(where, order, out_query_result_count, sKeyWord);
}

// Ids can repeat in a file, so this may yield more than one row, and no order is requested.
BOOL PosRecordQuery::Query(int id, int& out_query_result_count) {
  QvString where, order;
  where.Format("Id = %ld", static_cast<long>(id));
  return Query(where, order, out_query_result_count, QvString());
}

// A non-empty sKeyWord requires exactly one placeholder in strWhere, since one value is bound;
// with an empty keyword nothing is bound.
BOOL PosRecordQuery::Query(QvString& strWhere, QvString& strOrder, int& out_query_result_count, QvString sKeyWord) {
  QvString sql = "SELECT * FROM PosRecord";
  if (!strWhere.empty()) sql += " WHERE " + strWhere;
  if (!strOrder.empty()) sql += " ORDER BY " + strOrder;
  sql += ";";
  if (sKeyWord.empty()) {
    if (ExecuteSQL(m_pDB, sql, "Query", SqlCallback_Query, this) == SQLITE_OK) {
      out_query_result_count = m_query_result_count;
    }
    return TRUE;
  }
  sqlite3_stmt* st = nullptr;
  if (m_pDB == nullptr || sqlite3_prepare_v2(m_pDB, sql.c_str(), -1, &st, nullptr) != SQLITE_OK || st == nullptr) {
    // sqlite3_finalize accepts null, so this also covers a missing connection and a failed
    // prepare.
    sqlite3_finalize(st);
    fputs("SQL error: prepare_v2 failed.\n", stderr);
    return FALSE;
  }
  QvString pattern;
  // The doubled percent signs produce literal ones: "cola" becomes "%cola%", which matches
  // anywhere in Description.
  pattern.Format("%%%s%%", sKeyWord.c_str());
  if (sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK) {
    sqlite3_finalize(st);
    return FALSE;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    PosRecordBasket row;
    // Column 0 is the Id, for which PosRecordBasket has no field, so reading starts at 1.
    QvString when = ColumnText(st, 1);
    row.logTime = GetDateTimeFromLONGLONGString(when);
    row.pos_id = static_cast<DWORD>(sqlite3_column_int64(st, 2));
    row.camera_id = ColumnText(st, 3);
    row.codepage = static_cast<DWORD>(sqlite3_column_int64(st, 4));
    row.description = ColumnText(st, 5);
    m_query_result.push_back(row);
    ++m_query_result_count;
  }
  sqlite3_finalize(st);
  // The loop ends on any code other than SQLITE_ROW, and only SQLITE_DONE means that all rows were
  // read.
  if (rc != SQLITE_DONE) return FALSE;
  out_query_result_count = m_query_result_count;
  return TRUE;
}

int PosRecordQuery::SqlCallback_Query(void* pData, int iColumnCount, char** ppColumnValue, char** ppColumnName) {
  PosRecordQuery* self = static_cast<PosRecordQuery*>(pData);
  if (self == nullptr) return -1;
  PosRecordBasket row;
  for (int i = 0; i < iColumnCount; ++i) {
    const char* name = ppColumnName[i];
    const char* value = ppColumnValue[i];
    // A NULL value leaves the field at its default.
    if (name == nullptr || value == nullptr) continue;
    if (strcmp(name, "Id") == 0) {
      continue;
    } else if (strcmp(name, "PosId") == 0) {
      row.pos_id = DecimalValue(value);
    } else if (strcmp(name, "LogTime") == 0) {
      QvString when = value;
      row.logTime = GetDateTimeFromLONGLONGString(when);
    } else if (strcmp(name, "Description") == 0) {
      row.description = value;
    } else if (strcmp(name, "CodePage") == 0) {
      row.codepage = DecimalValue(value);
    } else if (strcmp(name, "CameraId") == 0) {
      row.camera_id = value;
    } else {
      // An unknown column is reported, but the row is still kept with the fields that were
      // recognised.
      QV_ASSERT_FAILF("POS record column %s not known", name);
    }
  }
  self->m_query_result.push_back(row);
  ++self->m_query_result_count;
  return 0;
}

BOOL PosRecordQuery::GetResult(int result_index, PosRecordBasket& out_result) const {
  if (result_index < 0 || result_index >= m_query_result_count ||
      result_index >= static_cast<int>(m_query_result.size())) {
    return FALSE;
  }
  out_result = m_query_result[static_cast<size_t>(result_index)];
  return TRUE;
}

// The info rows have no counter of their own, so the size of the vector is the only upper bound.
BOOL PosRecordQuery::GetResult(int result_index, PosInformation& out_result) const {
  if (result_index < 0 || result_index >= static_cast<int>(m_query_info_result.size())) return FALSE;
  out_result = m_query_info_result[static_cast<size_t>(result_index)];
  return TRUE;
}

// GetResult for POS rows tests this counter, so at 0 it refuses every index. The argument is not
// used.
void PosRecordQuery::Clear(BOOL) { m_query_result_count = 0; }
