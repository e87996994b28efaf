// "hardwarelogquery": the newest entries of the appliance's hardware log,
// from the flash log and, when more are asked for, its longer copy on the
// first volume, as XML.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/QvString_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/UdpSocket_linux.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"

namespace {

constexpr int kMaxEntries = 5000;
constexpr int kDefaultEntries = 20;
constexpr int kMessageBuf = 4096;

struct logEnt {
  tm date;
  QvString level;
  QvString msg;
  bool operator==(const logEnt& o) const {
    return date.tm_sec == o.date.tm_sec && date.tm_min == o.date.tm_min && date.tm_hour == o.date.tm_hour &&
           date.tm_mday == o.date.tm_mday && date.tm_mon == o.date.tm_mon && date.tm_year == o.date.tm_year &&
           level == o.level && msg == o.msg;
  }
};

// The month (0-11) of three characters by the sum of their codes, as the
// appliance's log reader has always told them apart; -1 for none.
int getMonFrom3Chars(const char* s) {
  static const int kSums[12] = {281, 269, 288, 291, 295, 301, 299, 285, 296, 294, 307, 268};
  const int sum =
      static_cast<unsigned char>(s[0]) + static_cast<unsigned char>(s[1]) + static_cast<unsigned char>(s[2]);
  for (int m = 0; m < 12; ++m) {
    if (kSums[m] == sum) return m;
  }
  return -1;
}

size_t SkipBlanks(const std::string& s, size_t pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  return pos;
}

// One line of the log, walked from the newest: a line without a year takes
// the running date's, or the year before when its date lies after it.
bool getLogEnt(tm& running, const std::string& line, logEnt& ent) {
  if (line.size() < 8) return false;
  const int mon = getMonFrom3Chars(line.c_str());
  int day = 0, hour = 0, minute = 0, second = 0, year = 0;
  if (mon < 0 || sscanf(line.c_str(), "%*s %d", &day) != 1 || day < 1 || day > 31) return false;
  if (sscanf(line.c_str() + 7, "%d:%d:%d", &hour, &minute, &second) != 3) return false;
  tm t = {};
  if (line.size() > 16 && sscanf(line.c_str() + 16, "%d", &year) == 1) {
    t.tm_year = year - 1900;
  } else {
    const bool later = mon > running.tm_mon || (mon == running.tm_mon && day > running.tm_mday);
    t.tm_year = running.tm_year - (later ? 1 : 0);
  }
  t.tm_mon = mon;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  if (mktime(&t) == -1) return false;
  running = t;

  size_t tag = line.find("ZEVA:");
  size_t pos = tag + 5;
  if (tag == std::string::npos) {
    tag = line.find("Z2ORIZEZ:");
    if (tag == std::string::npos) return false;
    pos = tag + 9;
  }
  pos = SkipBlanks(line, pos);
  const size_t colon = line.find(':', pos);
  if (colon == std::string::npos) return false;
  ent.date = t;
  ent.level = line.substr(pos, colon - pos);
  ent.msg = line.substr(SkipBlanks(line, colon + 1));
  return true;
}

// The entries of lines, newest first.
void EntriesOf(const std::vector<std::string>& lines, std::vector<logEnt>& out) {
  tm running = QvLocalNow();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    logEnt ent;
    if (getLogEnt(running, *it, ent)) out.push_back(ent);
  }
}

// The complete lines of a file (one still being written has no line end
// yet), at most the last maxLines of them counting that one; false when
// the file does not open.
bool ReadLines(const std::string& path, size_t maxLines, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::deque<std::string> last;
  bool partial = false;
  std::string line;
  while (std::getline(in, line)) {
    partial = in.eof();
    last.push_back(line);
    if (last.size() > maxLines) last.pop_front();
  }
  if (partial && !last.empty()) last.pop_back();
  lines.assign(last.begin(), last.end());
  return true;
}

int getLogFromFile(const std::string& path, size_t maxLines, std::vector<logEnt>& out) {
  std::vector<std::string> lines;
  if (!ReadLines(path, maxLines, lines)) return -1;
  EntriesOf(lines, out);
  return 0;
}

// The copy on the first volume is read for its last n lines only; it is
// named after the host name, which never reaches a command line.
void DiskCopy(int n, std::vector<logEnt>& out) {
  char host[256];
  if (!NetHostName(host, sizeof(host))) return;
  const std::string path = QvRootPath("/VOLUME1/PUBLIC/") + host + ".log";
  if (QvFileSize(path.c_str()) <= 0) return;
  getLogFromFile(path, static_cast<size_t>(n), out);
}

int prepareQueryResult(const char* count, std::vector<logEnt>& result) {
  int n = strcmp(count, "all") == 0 ? kMaxEntries : atoi(count);
  if (n <= 0 || n > kMaxEntries) n = kDefaultEntries;
  getLogFromFile(QvRootPath("/data/log/zeva.log"), SIZE_MAX, result);
  if (n > kDefaultEntries && result.size() < static_cast<size_t>(n)) {
    std::vector<logEnt> disk;
    DiskCopy(n, disk);
    size_t first = 0;
    while (first < disk.size()) {
      bool seen = false;
      for (const logEnt& e : result) seen = seen || e == disk[first];
      if (!seen) break;
      ++first;
    }
    result.insert(result.end(), disk.begin() + static_cast<long>(first), disk.end());
  }
  if (result.size() > static_cast<size_t>(n)) result.resize(static_cast<size_t>(n));
  return result.empty() ? -1 : 0;
}

void HardwareTextReply(const char* text) {
  CgiHeaderLines("text/plain");
  printf("%s", text);
}

}  // namespace

int cgi_query_hardwarelog() {
  const char* count = getval("n");
  if (count == nullptr) {
    HardwareTextReply("902 you do not specify the query count");
    return 0;
  }
  std::vector<logEnt> entries;
  if (prepareQueryResult(count, entries) != 0) {
    HardwareTextReply("800 prepare hardware log failed.");
    return 0;
  }
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Logs>\n");
  for (const logEnt& e : entries) {
    printf("<LogRecord>");
    printf("<Date>%04d/%02d/%02d</Date><Time>%02d:%02d:%02d</Time><Week>%d</Week>", e.date.tm_year + 1900,
           e.date.tm_mon + 1, e.date.tm_mday, e.date.tm_hour, e.date.tm_min, e.date.tm_sec, e.date.tm_wday);
    printf("<Level>%s</Level>", e.level.c_str());
    printf("<Message>%s</Message>", CgiEscaped(e.msg, kMessageBuf - 1, kMessageBuf).c_str());
    printf("</LogRecord>\n");
  }
  printf("</Logs>\n");
  return 0;
}
