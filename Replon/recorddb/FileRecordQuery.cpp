#include "Replon/recorddb/FileRecordQuery.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace replon {

namespace {

constexpr int kRecordSlots = 256;
constexpr int kPathSlots = 16;

constexpr char kUnknownException[] =
    "Unknown exception: It's likely that you closed the db object while a recordset was still active.";

constexpr char kSelectRecords[] =
    "SELECT a.Id, a.FileName, a.FilePathId, a.CameraIndex, a.CameraSubIndex, a.FrameRate, a.StartDateTime, "
    "a.StartMillisecond, a.EndDateTime, a.EndMillisecond, a.RecordCount, a.TimeSpan, a.FileSize, "
    "a.VideoFrameCaptured, a.AudioFrameCaptured, a.FrameLost, a.QueueOverflow, a.Status, b.FilePathName "
    "FROM Record a, FilePath b";

// A row matches when it starts inside the range, ends inside it or spans
// it; the end second counts as inside only for a start or end at
// millisecond 0. Values: S, E, E, S, E, E, E, S, S.
constexpr char kTimeWhere[] =
    "(a.FilePathId = b.FilePathId) AND (CameraIndex = ?) AND (CameraSubIndex = ?) AND "
    "(((StartDateTime >= ?) AND ((StartDateTime < ?) OR ((StartDateTime = ?) AND (StartMillisecond = 0)))) OR "
    "((EndDateTime   >= ?) AND ((EndDateTime   < ?) OR ((EndDateTime   = ?) AND (EndMillisecond   = 0)))) OR "
    "((EndDateTime   >= ?) AND ((StartDateTime < ?) OR ((StartDateTime = ?) AND (StartMillisecond = 0)))))";

std::recursive_mutex& ProcessLock() {
  static std::recursive_mutex mu;
  return mu;
}

// The decimal number at the start of the text (0 when there is none), as a
// 32-bit field holds it.
int LeadingInt(const std::string& text) {
  const long long v = strtoll(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

std::string IsoText(const CDateTime& t) {
  char buf[32];
  snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
           t.GetMinute(), t.GetSecond());
  return buf;
}

void ExecuteOrThrow(CSQLRecordset& rs) {
  if (!rs.Execute()) throw CSQLException(SQLITE_MISUSE, "the database is not connected", "08003", rs.GetSQL());
}

bool Digits(const std::string& s, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

int Field(const std::string& s, size_t at, size_t len) { return atoi(s.substr(at, len).c_str()); }

// Runs a query body; a failure leaves one "dberr.log" line with the
// operation's trace text and answers the failure value.
template <typename Body>
int Logged(const char* trace, int failure, Body&& body) {
  try {
    return body();
  } catch (const CSQLException& e) {
    WriteDbErrorLog(trace, e.Message().c_str());
  } catch (...) {
    WriteDbErrorLog(trace, kUnknownException);
  }
  return failure;
}

}  // namespace

bool ParseSqlDateTime(const std::string& text, CDateTime& out) {
  const size_t n = text.size();
  if (n != 19 && n != 10) return false;
  if (text[4] != '-' || text[7] != '-') return false;
  if (n == 19 && (text[13] != ':' || text[16] != ':')) return false;
  // Digits by position; a sign or blank in a field is no date.
  if (!Digits(text, 0, 4) || !Digits(text, 5, 7) || !Digits(text, 8, 10)) return false;
  int hour = 0, minute = 0, second = 0;
  if (n == 19) {
    if (!Digits(text, 11, 13) || !Digits(text, 14, 16) || !Digits(text, 17, 19)) return false;
    hour = Field(text, 11, 2);
    minute = Field(text, 14, 2);
    second = Field(text, 17, 2);
  }
  CDateTime t;
  if (!t.SetDateTime(Field(text, 0, 4), Field(text, 5, 2), Field(text, 8, 2), hour, minute, second, 0, 0, 0)) {
    return false;
  }
  out = t;
  return true;
}

// ---- FileRecordQueryBase -------------------------------------------------------------

FileRecordQueryBase::FileRecordQueryBase() : m_vRecords(kRecordSlots), m_vPaths(kPathSlots) {}

int FileRecordQueryBase::GetFilePath(int index, std::string& text) const {
  if (index < 0 || index >= m_nPathCount) return 0;
  text = m_vPaths[static_cast<size_t>(index)];
  return 1;
}

int FileRecordQueryBase::GetRecord(int index, RecordBasket& out) const {
  if (index < 0 || index >= m_nRecordCount) return 0;
  out = m_vRecords[static_cast<size_t>(index)];
  return 1;
}

void FileRecordQueryBase::Reset(int resize) {
  if (resize) {
    m_vRecords.assign(kRecordSlots, RecordBasket());
    m_vPaths.assign(kPathSlots, std::string());
  }
  m_nRecordCount = 0;
  m_nPathCount = 0;
}

// ---- FileRecordQuery -------------------------------------------------------------------

FileRecordQuery::~FileRecordQuery() {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  Reset(0);
  Close();
}

std::recursive_mutex& FileRecordQuery::DatabaseLock() { return ProcessLock(); }

int FileRecordQuery::Open(const char* dataSourceName, const char* fileName, const char* description,
                          const char* directory) {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  return CMdbConnection::Open(1, dataSourceName, fileName, description, directory);
}

bool FileRecordQuery::ReadRow(CSQLRecordset& rs, RecordBasket& row) {
  const std::string id = rs.GetValue(1, 1);
  const std::string name = rs.GetValue(2, 1);
  const std::string path = rs.GetValue(19, 1);
  if (name.size() >= sizeof(row.FileName) || path.size() >= sizeof(row.FilePathName)) {
    WriteDbErrorLog("FileRecordQuery::Query %s", ("row " + id + " skipped: its name or path is too long").c_str());
    return false;
  }
  CDateTime start, end;
  const int startMs = LeadingInt(rs.GetValue(8, 1));
  const int endMs = LeadingInt(rs.GetValue(10, 1));
  if (!ParseSqlDateTime(rs.GetValue(7, 1), start) || !ParseSqlDateTime(rs.GetValue(9, 1), end) ||
      !row.start.SetDateTime(start.GetYear(), start.GetMonth(), start.GetDay(), start.GetHour(), start.GetMinute(),
                             start.GetSecond(), startMs, 0, 0) ||
      !row.end.SetDateTime(end.GetYear(), end.GetMonth(), end.GetDay(), end.GetHour(), end.GetMinute(), end.GetSecond(),
                           endMs, 0, 0)) {
    WriteDbErrorLog("FileRecordQuery::Query %s", ("row " + id + " skipped: its start or end is no date").c_str());
    return false;
  }
  memcpy(row.FileName, name.c_str(), name.size() + 1);
  memcpy(row.FilePathName, path.c_str(), path.size() + 1);
  int* ints[] = {&row.FilePathId, &row.CameraIndex, &row.CameraSubIndex, &row.FrameRate};
  for (int i = 0; i < 4; ++i) *ints[i] = LeadingInt(rs.GetValue(3 + i, 1));
  int* tail[] = {&row.RecordCount,        &row.TimeSpan,  &row.FileSize,      &row.VideoFrameCaptured,
                 &row.AudioFrameCaptured, &row.FrameLost, &row.QueueOverflow, &row.Status};
  for (int i = 0; i < 8; ++i) *tail[i] = LeadingInt(rs.GetValue(11 + i, 1));
  return true;
}

int FileRecordQuery::Query(const std::string& where, const std::string& orderBy, int& count,
                           const std::vector<CSQLRecordset::Value>& params) {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  if (!IsOpen()) return 0;
  const int ok = Logged("FileRecordQuery::Query %s", 0, [&] {
    CSQLRecordset rs(GetDatabase());
    rs.SetSQL(kSelectRecords);
    if (!where.empty()) rs.AddWhere(where);
    if (!orderBy.empty()) rs.SetOrderBy(orderBy);
    for (const CSQLRecordset::Value& v : params) rs.Bind(v);
    ExecuteOrThrow(rs);
    m_nRecordCount = 0;
    m_vRecords.clear();
    while (rs.Fetch()) {
      RecordBasket row;
      if (!ReadRow(rs, row)) continue;
      m_vRecords.push_back(row);
      ++m_nRecordCount;
    }
    count = m_nRecordCount;
    return 1;
  });
  if (ok) return 1;
  count = 0;
  m_nRecordCount = 0;
  return 0;
}

int FileRecordQuery::QueryAll(int& count) { return Query("(a.FilePathId=b.FilePathId)", "", count); }

int FileRecordQuery::QueryByFileName(const char* fileName, int& count) {
  return Query("(a.FilePathId=b.FilePathId) AND (FileName = ?)", "", count, {std::string(fileName ? fileName : "")});
}

int FileRecordQuery::QueryByTime(RecordTimeFilter filter) {
  const std::string s = IsoText(filter.start), e = IsoText(filter.end);
  int ignored = 0;
  int& count = filter.count ? *filter.count : ignored;
  return Query(kTimeWhere, "StartDateTime, StartMillisecond", count,
               {int64_t{filter.camera}, int64_t{filter.subIndex}, s, e, e, s, e, e, e, s, s});
}

int FileRecordQuery::QueryFilePath(int& count) {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  if (!IsOpen()) return 0;
  return Logged("FileRecordQuery::QueryFilePath %s", 0, [&] {
    CSQLRecordset rs(GetDatabase());
    rs.SetSQL("SELECT FilePathName FROM FilePath");
    ExecuteOrThrow(rs);
    m_vPaths.clear();
    m_nPathCount = 0;
    while (rs.Fetch()) {
      m_vPaths.push_back(rs.GetValue(1, 1));
      ++m_nPathCount;
    }
    count = m_nPathCount;
    return 1;
  });
}

int FileRecordQuery::QueryFilePathId(const char* pathName) {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  if (!IsOpen()) return 0;
  return Logged("FileRecordQuery::QueryFilePathId %s", -1, [&] {
    CSQLRecordset rs(GetDatabase());
    rs.SetSQL("SELECT FilePathId FROM FilePath");
    rs.AddWhere("FilePathName = ?");
    rs.Bind(std::string(pathName ? pathName : ""));
    ExecuteOrThrow(rs);
    return rs.Fetch() ? LeadingInt(rs.GetValue(1, 1)) : -1;
  });
}

int FileRecordQuery::QueryMaxFilePathId() {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  if (!IsOpen()) return 0;
  return Logged("FileRecordQuery::QueryMaxFilePathId %s", 0, [&] {
    CSQLRecordset rs(GetDatabase());
    rs.SetSQL("SELECT max(FilePathId) FROM FilePath");
    ExecuteOrThrow(rs);
    // An empty table's maximum is NULL, which reads as 0.
    return rs.Fetch() ? LeadingInt(rs.GetValue(1, 1)) : -1;
  });
}

int FileRecordQuery::QueryBoundRecordDate(CDateTime& dateTime, int earliest, const int* camera) {
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  if (!IsOpen()) return 0;
  return Logged("FileRecordQuery::QueryBoundRecordDate %s", 0, [&] {
    CSQLRecordset rs(GetDatabase());
    rs.SetSQL(earliest ? "SELECT min(EndDateTime) FROM Record" : "SELECT max(EndDateTime) FROM Record");
    if (camera) {
      rs.AddWhere("CameraIndex = ?");
      rs.Bind(int64_t{*camera});
    }
    ExecuteOrThrow(rs);
    CDateTime t;
    if (!rs.Fetch() || !ParseSqlDateTime(rs.GetValue(1, 1), t)) return 0;
    dateTime = t;
    return 1;
  });
}

}  // namespace replon
