#include "core/QvEventLogQuery.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/QvAssert.h"
#include "base/utils.h"
#include "core/SQLiteUtil.h"

namespace {

// Only this much of a line counts; the writer's lines are far shorter.
constexpr size_t kLineMax = 511;
constexpr size_t kDateTimeTokenMax = 11;
constexpr size_t kIdentTokenMax = 255;

// The next blank-separated token of text from pos; pos moves past it.
std::string NextToken(const std::string& text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  size_t start = pos;
  while (pos < text.size() && text[pos] != ' ') ++pos;
  return text.substr(start, pos - start);
}

bool ReadNumber(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = strtol(text.c_str(), &end, 10);
  return errno == 0 && end != text.c_str() && *end == '\0';
}

// "(event,camera)": the pieces between the separators ',' and ')'.
bool ReadIdentifier(const std::string& token, long& eventNumber, long& cameraId) {
  std::string body = token.substr(0, kIdentTokenMax);
  if (!body.empty() && body[0] == '(') body.erase(0, 1);
  std::string parts[2];
  int count = 0;
  std::string piece;
  for (size_t i = 0; i <= body.size() && count < 2; ++i) {
    if (i == body.size() || body[i] == ',' || body[i] == ')') {
      if (!piece.empty()) parts[count++] = piece;
      piece.clear();
    } else {
      piece += body[i];
    }
  }
  return count == 2 && ReadNumber(parts[0], eventNumber) && ReadNumber(parts[1], cameraId);
}

}  // namespace

CQvEventLogQuery::CQvEventLogQuery() : m_query_result_count(0) { Clear(); }

CQvEventLogQuery::~CQvEventLogQuery() { Clear(); }

void CQvEventLogQuery::Clear() {
  m_query_result.clear();
  m_query_result_count = 0;
}

int CQvEventLogQuery::ParseLine(const char* line, EventLogBasket& out) {
  std::string text(line, strnlen(line, kLineMax));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (atoi(text.c_str()) <= 0) return 0;

  size_t pos = 0;
  NextToken(text, pos);  // the level
  std::string date = NextToken(text, pos).substr(0, kDateTimeTokenMax);
  std::string time = NextToken(text, pos).substr(0, kDateTimeTokenMax);
  std::string ident = NextToken(text, pos);
  if (date.empty() || time.empty() || ident.empty()) return -1;

  CDateTime when = GetDateTimeFromString(date.data(), time.data());
  if (when.GetStatus() != CDateTime::valid) return -1;

  long eventNumber = 0;
  long cameraId = 0;
  if (!ReadIdentifier(ident, eventNumber, cameraId)) return 0;

  out.logTime = when;
  out.eventNumber = static_cast<LONG>(eventNumber);
  out.cameraId = static_cast<LONG>(cameraId);
  out.channelIndex = static_cast<LONG>(cameraId % 10000);
  // The text starts after the one blank that ends the identifier.
  out.description = pos < text.size() ? text.substr(pos + 1) : std::string();
  return 1;
}

int CQvEventLogQuery::QueryFile(const QvString& path, LONG* eventNumber, DWORD* pCameraID, const CDateTime& start,
                                const CDateTime& end) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return 0;
  int found = 0;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    // A last line without its line end is still being written.
    if (in.eof()) break;
    ++lineNumber;
    EventLogBasket entry;
    int kind = ParseLine(line.c_str(), entry);
    if (kind < 0) {
      QV_ASSERT_FAILF("malformed event line %s:%d", path.c_str(), lineNumber);
      continue;
    }
    if (kind == 0) continue;
    if (eventNumber != nullptr && entry.eventNumber != *eventNumber) continue;
    if (pCameraID != nullptr && static_cast<DWORD>(entry.cameraId) != *pCameraID) continue;
    if (entry.logTime < start || entry.logTime > end) continue;
    m_query_result.push_back(entry);
    ++found;
  }
  return found;
}

BOOL CQvEventLogQuery::Query(LONG* eventNumber, DWORD* pCameraID, CDateTime* pStartTime, CDateTime* pEndTime,
                             int& out_query_result_count) {
  if (pStartTime == nullptr || pEndTime == nullptr) {
    QV_ASSERT_FAIL();
    return FALSE;
  }
  // Lines made just after midnight can still be flushed into the old day's
  // file before the log moves folders, so the days touching the range
  // widened by an hour are read.
  CDateTimeSpan hour(0, 1, 0, 0, 0, 0, 0);
  long firstDay = DateNumber(*pStartTime - hour);
  long lastDay = DateNumber(*pEndTime + hour);

  QvStrings days;
  FindAllDateFolder(days);
  int found = 0;
  for (const QvString& day : days) {
    long number = strtol(day.c_str(), nullptr, 10);
    if (number < firstDay || number > lastDay) continue;
    QvStrings paths;
    FindDateFolder(day.c_str(), paths);
    for (const QvString& folder : paths) {
      QvString file;
      file.Format("%s/%s.log", folder.c_str(), "event");
      found += QueryFile(file, eventNumber, pCameraID, *pStartTime, *pEndTime);
    }
  }
  m_query_result_count += found;
  out_query_result_count += found;
  return TRUE;
}

BOOL CQvEventLogQuery::GetResult(int result_index, EventLogBasket& out_result) const {
  if (result_index < 0 || result_index >= m_query_result_count ||
      static_cast<size_t>(result_index) >= m_query_result.size()) {
    return FALSE;
  }
  out_result = m_query_result[static_cast<size_t>(result_index)];
  return TRUE;
}
