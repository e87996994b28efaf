// "logquery": the recording days, and one day's text log or its export and
// backup records from the day's "SystemLog.db".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "base/QvClock.h"
#include "base/utils_files.h"
#include "core/SystemLog.h"
#include "core/SystemLogQuery.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"

namespace {

constexpr int kLogBuf = 2048;

void TextReply(const char* text) {
  CgiHeaderLines("text/plain");
  printf("%s", text);
}

void XmlHead() {
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
}

std::string Xml(const std::string& text) { return CgiEscaped(text, kLogBuf - 1, kLogBuf); }

// Takes the text up to the next comma from pos; false when there is none.
bool NextField(const std::string& text, size_t& pos, std::string& field) {
  const size_t comma = text.find(',', pos);
  if (comma == std::string::npos) return false;
  field = text.substr(pos, comma - pos);
  pos = comma + 1;
  return true;
}

// The path field "<length>[<path>]" at pos: the length says how much of
// what follows '[' is the path, so it may hold commas and brackets. pos
// ends behind the first comma after the path.
bool PathField(const std::string& text, size_t& pos, std::string& path) {
  const size_t open = text.find('[', pos);
  if (open == std::string::npos) return false;
  const long length = atol(text.substr(pos, open - pos).c_str());
  if (length < 0 || open + 1 + static_cast<size_t>(length) > text.size()) return false;
  path = text.substr(open + 1, static_cast<size_t>(length));
  const size_t comma = text.find(',', open + 1 + static_cast<size_t>(length));
  if (comma == std::string::npos) return false;
  pos = comma + 1;
  return true;
}

// The fields of a record that reach the sentence.
struct Record {
  std::string success, user, start, end, cameras, path, last;
};

// The four fields before the camera list.
bool LeadingFields(const std::string& text, size_t& pos, Record& r) {
  return NextField(text, pos, r.success) && NextField(text, pos, r.user) && NextField(text, pos, r.start) &&
         NextField(text, pos, r.end);
}

// success,user,start,end,[cameras],<n>[path],count
bool ParseBackupLog(const std::string& text, Record& r) {
  size_t pos = 0;
  if (!LeadingFields(text, pos, r)) return false;
  const size_t open = text.find('[', pos);
  if (open == std::string::npos) return false;
  const size_t close = text.find("],", open + 1);
  if (close == std::string::npos) return false;
  r.cameras = text.substr(open + 1, close - open - 1);
  pos = close + 2;
  if (!PathField(text, pos, r.path)) return false;
  r.last = text.substr(pos, text.find(',', pos) - pos);
  return true;
}

// success,user,start,end,camera,<n>[path],audio,more
bool ParseExportLog(const std::string& text, Record& r) {
  size_t pos = 0;
  return LeadingFields(text, pos, r) && NextField(text, pos, r.cameras) && PathField(text, pos, r.path) &&
         NextField(text, pos, r.last);
}

QvString PrepareLogString(int eventNumber, const QvString& text) {
  Record r;
  const bool exportRecord = eventNumber == SystemLogNumber::kSYSTEM_LOG_NUMBER_EXPORT_VIDEO;
  if (exportRecord) {
    if (!ParseExportLog(text, r)) return QvString();
  } else if (eventNumber == SystemLogNumber::kSYSTEM_LOG_NUMBER_BACKUP) {
    if (!ParseBackupLog(text, r)) return QvString();
  } else {
    return QvString();
  }
  QvString s;
  s.Format("%s is %s %s video clip %s of channel %s between %s and %s", r.user.c_str(),
           atoi(r.success.c_str()) == 1 ? "successfully" : "unsuccessfully", exportRecord ? "exporting" : "backing up",
           exportRecord && atoi(r.last.c_str()) == 1 ? "and audio" : "", r.cameras.c_str(), r.start.c_str(),
           r.end.c_str());
  return s;
}

void RecordHead(int index) { printf("<LogRecord><LogIndex>%d</LogIndex>", index); }

// Level, date, time and writer's identifier are the first four words; the
// text is everything behind the blank after the identifier. A line of any
// length is one record.
void TextLogRecords(const std::string& folder, const char* name, int& index) {
  if (strchr(name, '/') != nullptr) return;
  std::ifstream in(folder + "/" + name + ".log", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // still being written: no line end yet
    if (atoi(line.c_str()) <= 0) continue;
    std::string words[4];
    size_t pos = 0;
    int count = 0;
    for (; count < 4; ++count) {
      pos = line.find_first_not_of(' ', pos);
      if (pos == std::string::npos) break;
      const size_t end = line.find(' ', pos);
      words[count] = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? line.size() : end;
    }
    RecordHead(index++);
    if (count >= 2) printf("<Date>%s</Date>", Xml(words[1]).c_str());
    if (count >= 3) printf("<Time>%s</Time>", Xml(words[2]).c_str());
    if (count >= 4) printf("<Log>%s</Log>\n", Xml(pos < line.size() ? line.substr(pos + 1) : "").c_str());
    printf("</LogRecord>");
  }
}

void ExportBackupRecords(const std::string& folder, int& index) {
  CSystemLogQuery query;
  int count = 0;
  if (!query.OpenConnection("SystemLog.db", folder.c_str(), FALSE) || !query.QueryAll(count)) return;
  for (int i = 0; i < count; ++i) {
    SystemLogBasket row;
    if (!query.GetResult(i, row)) continue;
    char date[40], clock[40];
    snprintf(date, sizeof(date), "%04d-%02d-%02d", row.logTime.GetYear(), row.logTime.GetMonth(), row.logTime.GetDay());
    snprintf(clock, sizeof(clock), "%02d:%02d:%02d", row.logTime.GetHour(), row.logTime.GetMinute(),
             row.logTime.GetSecond());
    RecordHead(index++);
    printf("<Date>%s</Date><Time>%s</Time>", date, clock);
    printf("<Log>%s</Log>\n", Xml(PrepareLogString(row.eventNumber, QvString(row.eventString))).c_str());
    printf("</LogRecord>");
  }
}

void outputDayLog(const char* date, const char* name) {
  QvStrings folders;
  if (FindDateFolder(date, folders) == 0 || folders.empty()) return;
  printf("<Logs>\n");
  int index = 1;
  for (const QvString& folder : folders) {
    if (strcmp(name, "exportbackup") == 0) {
      ExportBackupRecords(folder, index);
    } else {
      TextLogRecords(folder, name, index);
    }
  }
  printf("</Logs>\n");
}

void queryDates() {
  QvStrings days;
  if (getval("log") == nullptr || FindAllDateFolder(days) == 0) return TextReply("800 no log found");
  XmlHead();
  printf("<RecordDates>\n");
  for (const QvString& day : days) printf("<Date>%s</Date>\n", day.c_str());
  printf("</RecordDates>\n</Root>\n");
}

void queryLog() {
  const char* query = getval("query");
  const char* name = getval("log");
  if (query == nullptr || name == nullptr) return TextReply("900 you do not specify the date");
  tm day = {};
  bool ok = strlen(query) == 8;
  if (ok) {
    const std::string q = query;
    day.tm_year = atoi(q.substr(0, 4).c_str()) - 1900;
    day.tm_mon = atoi(q.substr(4, 2).c_str()) - 1;
    day.tm_mday = atoi(q.substr(6, 2).c_str());
    day.tm_isdst = -1;
    ok = day.tm_year > -1900 && day.tm_mon >= 0 && day.tm_mday > 0;
  }
  // Days beyond their month roll over: 30 February is 2 March.
  const time_t midnight = ok ? mktime(&day) : -1;
  if (midnight == -1 || midnight > QvWallSeconds()) return TextReply("901 your date is not correct");
  char folder[40];
  snprintf(folder, sizeof(folder), "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  XmlHead();
  outputDayLog(folder, name);
  printf("</Root>\n");
}

}  // namespace

int logquery() {
  const char* mode = getval("mode");
  if (mode == nullptr) {
    TextReply("902 you do not specify the query mode");
  } else if (strcmp(mode, "dates") == 0) {
    queryDates();
  } else if (strcmp(mode, "log") == 0) {
    queryLog();
  } else {
    TextReply("903 you specify a wrong query mode");
  }
  return 0;
}
