/*
 * Runs composed queries against an SQLite file found through its registered name. Connect resolves
 * the name, checks the file header and opens the handle, which a recordset picks up when it is
 * constructed. From there a caller sets text, conditions and values, calls Execute to compile and
 * bind, then Fetch row by row with GetValue in between. Statement failures leave as CSQLException
 * through Raise, while connection failures are returned as false with the code in LastResult.
 */
#include "Replon/recorddb/SQLDatabase.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Replon/recorddb/MdbConnection.h"

namespace replon {

namespace {

constexpr size_t kMessageMax = 511;
// The driver's login time-out of the access layer, as a lock wait here.
constexpr int kBusyTimeoutMs = 7000;

// An empty file passes, as does one whose first 16 bytes are the SQLite header: 15 characters plus
// the terminating zero, which memcmp includes. A file that cannot be opened fails too, so Connect
// reports SQLITE_NOTADB for it.
bool LooksLikeDatabase(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[16];
  const size_t n = fread(head, 1, sizeof(head), f);
  fclose(f);
  return n == 0 || (n == sizeof(head) && memcmp(head, "SQLite format 3", sizeof(head)) == 0);
}

}  // namespace

CSQLException::CSQLException(int code, std::string message, std::string state, std::string statement)
    : m_nCode(code), m_sMessage(std::move(message)), m_sState(std::move(state)), m_sStatement(std::move(statement)) {
  if (m_sMessage.size() > kMessageMax) m_sMessage.resize(kMessageMax);
}

// ---- CSQLDatabase ---------------------------------------------------------------

CSQLDatabase::~CSQLDatabase() { Close(); }

bool CSQLDatabase::Connect(const char* dataSourceName, const char* /*user*/, const char* /*pwd*/) {
  Close();
  m_commitMode = 1;
  COdbcDsnManager::Entry entry;
  if (!dataSourceName || !COdbcDsnManager::Lookup(dataSourceName, entry)) {
    m_nLastResult = SQLITE_CANTOPEN;
    return false;
  }
  // A file that is not a database fails here, not at its first query; an
  // empty file is an empty database.
  if (!LooksLikeDatabase(entry.path)) {
    m_nLastResult = SQLITE_NOTADB;
    return false;
  }
  // Never creates: a database that went away since its registration fails.
  const int flags = (entry.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
  m_nLastResult = sqlite3_open_v2(entry.path.c_str(), &m_pDb, flags, nullptr);
  if (m_nLastResult != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must be closed or it
    // leaks.
    sqlite3_close(m_pDb);
    m_pDb = nullptr;
    return false;
  }
  sqlite3_busy_timeout(m_pDb, kBusyTimeoutMs);
  m_bConnected = true;
  return true;
}

bool CSQLDatabase::Close() {
  // m_bConnected is set only after a successful open, so a repeated Close, or the destructor after
  // one, does nothing.
  if (!m_bConnected) return false;
  // A statement still open keeps the connection until it is finalized.
  m_nLastResult = sqlite3_close_v2(m_pDb);
  m_pDb = nullptr;
  m_bConnected = false;
  return true;
}

void CSQLDatabase::SetCommitMode(BYTE mode) { m_commitMode = SupportsTransactions() ? mode : 1; }

// ---- CSQLBaseWhere / CSQLRecordset ------------------------------------------------

void CSQLBaseWhere::AddWhere(const std::string& condition) {
  // Conditions are joined as plain text without parentheses. Since "and" binds tighter than "or",
  // a condition containing "or" must bring its own.
  if (!m_sWhere.empty()) m_sWhere += " and ";
  m_sWhere += condition;
}

// The handle is taken once, here: the database must already be connected, and a later reconnect
// does not reach this recordset.
CSQLRecordset::CSQLRecordset(CSQLDatabase* db) : m_pDb(db ? db->Handle() : nullptr) {}

CSQLRecordset::~CSQLRecordset() { sqlite3_finalize(m_pStmt); }

// With a handle, code and text come from the connection's latest error, so call it before any
// other SQLite call on that connection. Without one, m_nLastResult must already hold the code.
void CSQLRecordset::Raise(sqlite3* handle) {
  const int code = handle ? sqlite3_errcode(handle) : m_nLastResult;
  const char* text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(m_nLastResult);
  throw CSQLException(code, text ? text : "", "HY000", m_sSQL);
}

// The clauses are appended to m_sSQL itself, so GetSQL and the exception show the composed text. A
// second call without a new SetSQL would append them again.
bool CSQLRecordset::Execute() {
  if (!m_pDb) return false;
  if (!m_sWhere.empty()) m_sSQL += " where " + m_sWhere;
  if (!m_sOrderBy.empty()) m_sSQL += " order by " + m_sOrderBy;
  if (!m_sGroupBy.empty()) m_sSQL += " group by " + m_sGroupBy;
  if (m_pStmt) {
    m_nLastResult = sqlite3_finalize(m_pStmt);
    m_pStmt = nullptr;
  }
  // This only compiles the statement; rows are first read in Fetch, so a lock time-out during
  // reading is thrown there.
  m_nLastResult = sqlite3_prepare_v2(m_pDb, m_sSQL.c_str(), -1, &m_pStmt, nullptr);
  if (m_nLastResult != SQLITE_OK) Raise(m_pDb);
  for (size_t i = 0; i < m_vParams.size(); ++i) {
    // SQLite numbers parameters from 1. A value too many fails with SQLITE_RANGE and throws, while
    // a '?' without a value reads as NULL.
    const int at = static_cast<int>(i) + 1;
    if (const std::string* text = std::get_if<std::string>(&m_vParams[i])) {
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and the explicit length keeps
      // embedded zeros.
      m_nLastResult = sqlite3_bind_text(m_pStmt, at, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
      m_nLastResult = sqlite3_bind_int64(m_pStmt, at, std::get<int64_t>(m_vParams[i]));
    }
    if (m_nLastResult != SQLITE_OK) Raise(m_pDb);
  }
  return true;
}

bool CSQLRecordset::Fetch() {
  if (!m_pStmt) Raise(nullptr);
  m_nLastResult = sqlite3_step(m_pStmt);
  if (m_nLastResult == SQLITE_ROW) return true;
  if (m_nLastResult == SQLITE_DONE) return false;
  Raise(m_pDb);
}

std::string CSQLRecordset::GetValue(int column, int type) {
  // Columns count from 1 here but from 0 in SQLite, hence the column - 1 below.
  if (!m_pStmt || column < 1 || column > sqlite3_column_count(m_pStmt)) {
    m_nLastResult = SQLITE_RANGE;
    Raise(nullptr);
  }
  const unsigned char* text = sqlite3_column_text(m_pStmt, column - 1);
  // Asked after the text call, which may convert the value; the length then belongs to the
  // converted text.
  const int bytes = sqlite3_column_bytes(m_pStmt, column - 1);
  m_sValue.assign(text ? reinterpret_cast<const char*>(text) : "", text ? static_cast<size_t>(bytes) : 0);
  CSQLDate date;
  switch (type) {
    case 7: {
      char buf[64];
      // "3.5" becomes "3.50"; NULL or text without a leading number becomes "0.00".
      snprintf(buf, sizeof(buf), "%.2f", strtod(m_sValue.c_str(), nullptr));
      return buf;
    }
    // Column types and CSQLDate formats are numbered separately: type 3 uses format 9, 5 uses 6
    // and 6 uses 3. A NULL column parses to the empty date and so returns "".
    case 3: date.Parse(m_sValue.c_str()); return date.Format(9);
    case 5: date.Parse(m_sValue.c_str()); return date.Format(6);
    case 6: date.Parse(m_sValue.c_str()); return date.Format(3);
    default: return m_sValue;
  }
}

// ---- CSQLDate -----------------------------------------------------------------

void CSQLDate::Parse(const char* text) {
  m_nMonth = m_nDay = m_nYear = 0;
  if (!text || !*text) return;
  const size_t len = strlen(text);
  // Tested first, because the slash form below would read the year as a month. A time after the
  // day is ignored, as atoi stops at the space; month and day are not range-checked.
  if (len > 7 && text[4] == '-' && text[7] == '-') {
    m_nYear = atoi(text);
    m_nMonth = atoi(text + 5);
    m_nDay = len > 8 ? atoi(text + 8) : 0;
    return;
  }
  bool digits = len == 6 || len == 8;
  for (size_t i = 0; digits && i < len; ++i) digits = isdigit(static_cast<unsigned char>(text[i])) != 0;
  if (digits) {
    const int n = atoi(text);
    const int year = n / 10000;
    // "240305" gives n = 240305, so year 24 becomes 2024, month 3 and day 5; "990305" gives 1999.
    m_nYear = len == 6 ? (year < 50 ? 2000 + year : 1900 + year) : year;
    m_nMonth = n / 100 % 100;
    m_nDay = n % 100;
    return;
  }
  std::string s(text);
  for (char& c : s) {
    if (c == '-') c = '/';
  }
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const size_t first = s.find('/');
  const int month = atoi(s.c_str());
  // Both separators are required, so "3/5" without a year also falls back to today.
  if (month < 1 || month > 12 || first == std::string::npos || s.find('/', first + 1) == std::string::npos) {
    m_nMonth = local.tm_mon + 1;
    m_nDay = local.tm_mday;
    m_nYear = local.tm_year + 1900;
    return;
  }
  m_nMonth = month;
  const int day = atoi(s.c_str() + first + 1);
  // The month read from the text is kept; only day and year come from today.
  if (day < 1 || day > 31) {
    m_nDay = local.tm_mday;
    m_nYear = local.tm_year + 1900;
    return;
  }
  m_nDay = day;
  int year = atoi(s.c_str() + s.find('/', first + 1) + 1);
  // "3-5-49" gives 2049 and "3-5-50" gives 1950; years from 100 up stay as written.
  if (year >= 0 && year <= 49) year += 2000;
  else if (year >= 50 && year <= 99) year += 1900;
  m_nYear = year;
}

std::string CSQLDate::Format(int format) const {
  // Checked before emptiness, so an unknown format gives the marker even for an empty date.
  if (format != 3 && format != 6 && format != 9) return "~~????";
  if (IsEmpty()) return "";
  char buf[64];
  if (format == 3) {
    snprintf(buf, sizeof(buf), "%02d-%02d-%04d", m_nMonth, m_nDay, m_nYear);
  } else {
    snprintf(buf, sizeof(buf), format == 9 ? "{d'%04d-%02d-%02d'}" : "%04d-%02d-%02d", m_nYear, m_nMonth, m_nDay);
  }
  return buf;
}

}  // namespace replon
