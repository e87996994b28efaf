#include "formats/RecordNames.h"

#include <cstdio>
#include <cstring>

#include "base/ChannelConst.h"
#include "base/DateTime_linux.h"
#include "formats/DayIndexReader.h"
#include "formats/ScheduleTypes.h"

namespace {

bool Digits(const char* s, int n) {
  for (int i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int Number(const char* s, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

bool ValidCalendar(const RecordTime& t) {
  return t.year >= 1900 && t.year <= 2200 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
         t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60 &&
         t.ms >= 0 && t.ms <= 999;
}

// "YYYY/MM/DD" at s.
bool ParseDate(const char* s, RecordTime& t) {
  if (!Digits(s, 4) || s[4] != '/' || !Digits(s + 5, 2) || s[7] != '/' || !Digits(s + 8, 2)) return false;
  t.year = Number(s, 4);
  t.month = Number(s + 5, 2);
  t.day = Number(s + 8, 2);
  return true;
}

// "hh:mm:ss" at s.
bool ParseTime(const char* s, RecordTime& t) {
  if (!Digits(s, 2) || s[2] != ':' || !Digits(s + 3, 2) || s[5] != ':' || !Digits(s + 6, 2)) return false;
  t.hour = Number(s, 2);
  t.minute = Number(s + 3, 2);
  t.second = Number(s + 6, 2);
  return true;
}

// A small decimal 0-99 up to the next comma or the end; advances s.
bool ParseSmall(const char*& s, int& v) {
  if (!Digits(s, 1)) return false;
  v = 0;
  int n = 0;
  while (*s >= '0' && *s <= '9') {
    if (++n > 2) return false;
    v = v * 10 + (*s++ - '0');
  }
  return true;
}

// The date a day of the calendar and the time a time of day, as the
// server's time type takes them.
bool RealTime(const RecordTime& t) {
  const CDateTime d(t.year, t.month, t.day, t.hour, t.minute, t.second);
  return d.GetStatus() == CDateTime::valid && d.GetYear() == t.year && d.GetMonth() == t.month && d.GetDay() == t.day &&
         d.GetHour() == t.hour && d.GetMinute() == t.minute && d.GetSecond() == t.second;
}

// One line of record.log without its line feed, as every reader takes it: a
// torn append's piece glued in front leaves the line's last 23 characters.
// glued: the line was taken from behind such a piece.
bool ReadRecordLogPiece(std::string line, RecordLogEntry& e, bool& glued) {
  glued = false;
  // A file saved over the share by an editor that ends lines with CR LF
  // keeps every line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (ParseRecordLogLine(line, e)) return true;
  glued = line.size() > 23 && ParseRecordLogLine(line.substr(line.size() - 23), e);
  return glued;
}

// The next line taken from at; the pieces passed over are counted in *bad
// and given to *unread (a last piece without its line feed too).
bool NextLogLine(const std::string& text, size_t& at, RecordLogEntry& e, int* bad, std::vector<std::string>* unread) {
  for (std::string line; at < text.size();) {
    if (!NextStoreLine(text, at, line, bad)) {
      if (unread && !text.empty() && text.back() != '\n') unread->push_back(text.substr(text.rfind('\n') + 1));
      return false;
    }
    bool glued = false;
    if (ReadRecordLogPiece(line, e, glued)) {
      if (glued && bad) ++*bad;
      return true;
    }
    if (bad) ++*bad;
    if (unread && !line.empty()) unread->push_back(line);
  }
  return false;
}

}  // namespace

RecordTime RecordTime::FromTimeT(time_t t, int ms) {
  tm local{};
  localtime_r(&t, &local);
  RecordTime r;
  r.year = local.tm_year + 1900;
  r.month = local.tm_mon + 1;
  r.day = local.tm_mday;
  r.hour = local.tm_hour;
  r.minute = local.tm_min;
  r.second = local.tm_sec;
  r.ms = ms;
  return r;
}

bool RecordTime::operator<(const RecordTime& o) const {
  if (DayNumber() != o.DayNumber()) return DayNumber() < o.DayNumber();
  return MsOfDay() < o.MsOfDay();
}

bool RecordTime::operator==(const RecordTime& o) const {
  return DayNumber() == o.DayNumber() && MsOfDay() == o.MsOfDay();
}

QvString DayFolderName(const RecordTime& t) {
  QvString s;
  s.Format("%04d%02d%02d", t.year, t.month, t.day);
  return s;
}

QvString ChannelFolderName(int channel) {
  QvString s;
  s.Format("C%05d", channel);
  return s;
}

QvString RecordFileName(int channel, const RecordTime& t) {
  QvString s;
  s.Format("C%05dA%04d%02d%02d%02d%02d%02d%03d.dat", channel, t.year, t.month, t.day, t.hour, t.minute, t.second, t.ms);
  return s;
}

QvString RootWithSlash(const char* root) {
  QvString s = root ? root : "";
  if (s.empty() || s[s.size() - 1] != '/') s += "/";
  return s;
}

bool ReadStoreFileText(const char* path, std::string& text) {
  text.clear();
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (f == nullptr) return false;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
  fclose(f);
  return true;
}

bool NextStoreLine(const std::string& text, size_t& at, std::string& line, int* bad) {
  if (at >= text.size()) return false;
  const size_t eol = text.find('\n', at);
  if (eol == std::string::npos) {
    at = text.size();
    if (bad) ++*bad;
    return false;
  }
  line.assign(text, at, eol - at);
  at = eol + 1;
  return true;
}

std::string DayIndexPath(const std::string& dayFolder, int channel) {
  return dayFolder + "/" + ChannelFolderName(channel).c_str() + ".rcd";
}

std::string RcdEntry::RelativePath() const {
  char buf[128];
  snprintf(buf, sizeof(buf), "C%05d/%02d/%s", channel, hour, fileName.c_str());
  return buf;
}

QvString FormatRcdLine(int channel, const RecordTime& start, const RecordTime& end, const std::string& lastField) {
  QvString s;
  s.Format("%d,%04d/%02d/%02d,%02d:%02d:%02d.%03d,%04d/%02d/%02d,%02d:%02d:%02d.%03d,%s\n", channel, start.year,
           start.month, start.day, start.hour, start.minute, start.second, start.ms, end.year, end.month, end.day,
           end.hour, end.minute, end.second, end.ms, lastField.c_str());
  return s;
}

QvString FormatRcdLine(const RcdEntry& e) {
  char hour[16];
  snprintf(hour, sizeof(hour), "%02d/", e.hour);
  return FormatRcdLine(e.channel, e.start, e.end, hour + e.fileName);
}

bool ParseRcdLine(const std::string& line, RcdEntry& e) {
  const char* s = line.c_str();
  RcdEntry r;
  if (!ParseSmall(s, r.channel) || !IsCameraChannel(r.channel) || *s++ != ',') return false;
  // Two "YYYY/MM/DD,hh:mm:ss.mmm," groups of 24 characters each.
  for (RecordTime* t : {&r.start, &r.end}) {
    if (strlen(s) < 24 || !ParseDate(s, *t) || s[10] != ',' || !ParseTime(s + 11, *t) || s[19] != '.' ||
        !Digits(s + 20, 3) || s[23] != ',') {
      return false;
    }
    t->ms = Number(s + 20, 3);
    if (!ValidCalendar(*t)) return false;
    s += 24;
  }
  if (!Digits(s, 2) || s[2] != '/') return false;
  r.hour = Number(s, 2);
  s += 3;
  const size_t nameLen = strlen(s);
  if (r.hour > 23 || nameLen == 0 || nameLen > 63) return false;
  r.fileName = s;
  // The name must be the one a writer makes for that channel and start.
  if (r.fileName != RecordFileName(r.channel, r.start).c_str() || r.hour != r.start.hour) return false;
  e = r;
  return true;
}

bool ReadDayIndex(const char* path, std::vector<RcdEntry>& entries, int* bad) {
  entries.clear();
  std::string text;
  if (!ReadStoreFileText(path, text)) return false;
  RcdLine line;
  for (size_t at = 0; ReadRcdLine(text, at, kRcdStrict, line, bad);) entries.push_back(line.entry);
  return true;
}

QvString FormatRecordLogLine(const RecordLogEntry& e) {
  QvString s;
  s.Format("%04d/%02d/%02d,%02d:%02d:%02d,%d,%d\n", e.time.year, e.time.month, e.time.day, e.time.hour, e.time.minute,
           e.time.second, e.channel, static_cast<int>(e.operation));
  return s;
}

bool ParseRecordLogLine(const std::string& line, RecordLogEntry& e) {
  const char* s = line.c_str();
  RecordLogEntry r;
  if (line.size() < 23 || !ParseDate(s, r.time) || s[10] != ',' || !ParseTime(s + 11, r.time) || s[19] != ',') {
    return false;
  }
  s += 20;
  if (!ParseSmall(s, r.channel) || !IsCameraChannel(r.channel) || *s++ != ',') return false;
  if (!ParseSmall(s, r.operation) || r.operation >= kSCHEDULE_OPERATION_UNDEFINED || *s != '\0') return false;
  if (!ValidCalendar(r.time) || !RealTime(r.time)) return false;
  e = r;
  return true;
}

bool ReadRecordLogLine(const std::string& text, size_t& at, const RecordLogReadOptions& options, RecordLogEntry& e,
                       int* bad) {
  return NextLogLine(text, at, e, options.way == RecordLogReadWay::kStrict ? bad : nullptr, nullptr);
}

bool ReadRecordLog(const char* path, std::vector<RecordLogEntry>& entries, int* bad) {
  entries.clear();
  std::string text;
  if (!ReadStoreFileText(path, text)) return false;
  RecordLogEntry e;
  for (size_t at = 0; ReadRecordLogLine(text, at, kRecordLogStrict, e, bad);) entries.push_back(e);
  return true;
}

bool ScanRecordLogRecords(const char* path, void (*found)(const RecordLogEntry&, void*), void* context,
                          std::vector<std::string>* unread) {
  if (unread) unread->clear();
  std::string text;
  if (!ReadStoreFileText(path, text)) return false;
  RecordLogEntry e;
  for (size_t at = 0; NextLogLine(text, at, e, nullptr, unread);) found(e, context);
  return true;
}

time_t RecordTimeToTimeT(const RecordTime& t) {
  tm local{};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  local.tm_isdst = -1;
  return mktime(&local);
}

RecordTime AddMilliseconds(const RecordTime& t, long long ms) {
  const long long total = static_cast<long long>(t.ms) + ms;
  long long seconds = total / 1000;
  long long rest = total % 1000;
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  return RecordTime::FromTimeT(RecordTimeToTimeT(t) + static_cast<time_t>(seconds), static_cast<int>(rest));
}

bool ParseRecordFileName(const std::string& name, int& channel, RecordTime& start) {
  if (name.size() != 28 || name[0] != 'C' || name[6] != 'A' || name.compare(24, 4, ".dat") != 0) return false;
  if (!Digits(name.c_str() + 1, 5) || !Digits(name.c_str() + 7, 17)) return false;
  const char* s = name.c_str();
  channel = Number(s + 1, 5);
  RecordTime t;
  t.year = Number(s + 7, 4);
  t.month = Number(s + 11, 2);
  t.day = Number(s + 13, 2);
  t.hour = Number(s + 15, 2);
  t.minute = Number(s + 17, 2);
  t.second = Number(s + 19, 2);
  t.ms = Number(s + 21, 3);
  if (!IsCameraChannel(channel) || !ValidCalendar(t)) return false;
  start = t;
  return true;
}
