#include "POS/PosRecordQuery.h"

#include <string>

#include "core/SQLiteUtil.h"

namespace {

// The key word as a LIKE pattern that matches it literally.
std::string LikePattern(const QvString& keyWord) {
  std::string p = "%";
  for (char c : keyWord) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + "%";
}

QvString Column(sqlite3_stmt* st, int i) {
  const unsigned char* text = sqlite3_column_text(st, i);
  return text ? QvString(reinterpret_cast<const char*>(text)) : QvString();
}

}  // namespace

PosRecordQuery::PosRecordQuery() : m_pDB(nullptr) {}

PosRecordQuery::~PosRecordQuery() {
  if (m_pDB) sqlite3_close(m_pDB);
}

int PosRecordQuery::OpenConnection(const char* file, const char* path, int) {
  if (m_pDB) sqlite3_close(m_pDB);
  m_pDB = nullptr;
  const QvString name = JoinDatabasePath(file, path);
  return QvOpenDatabase(name.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, &m_pDB, "PosRecordQuery") ==
                 SQLITE_OK
             ? 1
             : 0;
}

BOOL PosRecordQuery::Query(const QvString& keyWord, const std::vector<DWORD>& ids, CDateTime* start, CDateTime* end,
                           int& count) {
  m_rows.clear();
  count = 0;
  if (!m_pDB) return FALSE;
  std::string sql =
      "SELECT LogTime, PosId, CodePage, Description, CameraId FROM PosRecord WHERE Description LIKE ? ESCAPE '\\'";
  if (!ids.empty()) {
    sql += " AND PosId IN (";
    for (size_t i = 0; i < ids.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
  }
  if (start) sql += " AND LogTime >= ?";
  if (end) sql += " AND LogTime <= ?";
  sql += " ORDER BY Id;";
  sqlite3_stmt* st = nullptr;
  if (!QvPrepareSQL(m_pDB, sql.c_str(), "PosRecordQuery::Query", &st)) return FALSE;
  const std::string pattern = LikePattern(keyWord);
  int n = 1;
  sqlite3_bind_text(st, n++, pattern.c_str(), -1, SQLITE_TRANSIENT);
  for (DWORD id : ids) sqlite3_bind_int64(st, n++, id);
  if (start) sqlite3_bind_int64(st, n++, FormatDateTimeLL(*start));
  if (end) sqlite3_bind_int64(st, n++, FormatDateTimeLL(*end));
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    PosRecordBasket b;
    QvString when = Column(st, 0);
    b.logTime = GetDateTimeFromLONGLONGString(when);
    b.pos_id = static_cast<DWORD>(sqlite3_column_int64(st, 1));
    b.codepage = static_cast<DWORD>(sqlite3_column_int64(st, 2));
    b.description = Column(st, 3);
    b.camera_id = Column(st, 4);
    m_rows.push_back(b);
  }
  sqlite3_finalize(st);
  count = static_cast<int>(m_rows.size());
  return rc == SQLITE_DONE;
}

BOOL PosRecordQuery::GetResult(int i, PosRecordBasket& out) const {
  if (i < 0 || i >= static_cast<int>(m_rows.size())) return FALSE;
  out = m_rows[i];
  return TRUE;
}
