#include "record/RecordingHelper.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"
#include "base/wxutil_linux.h"
#include "core/DaemonTrace.h"
#include "core/IPCamConstLite.h"
#include "core/QvLogD.h"

namespace {

// Serialises every record.log append of the process.
CQvCritSec m_csRecordLog;
// The last operation this process wrote per record.log and channel (0 when
// none), guarded by m_csRecordLog: an operation opened here is running, not
// left open by a crash.
std::map<std::string, std::array<int, MAX_NUM_OF_IPCAM>> g_ownOps;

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

// Splits a text file into complete lines (a last piece without a line feed
// is left out and counted as bad).
bool ReadLines(const char* path, std::vector<std::string>& lines, int* bad) {
  lines.clear();
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (f == nullptr) return false;
  std::string cur;
  for (int c; (c = fgetc(f)) != EOF;) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (cur.size() < 4096) {
      cur.push_back(static_cast<char>(c));
    }
  }
  fclose(f);
  if (!cur.empty() && bad) ++*bad;
  return true;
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

bool RecordFolderValue(const char* name, const char* root, BOOL check, long* value) {
  if (!IsRecordDir(name, root, check)) return false;
  *value = static_cast<long>(Number(name, 8));
  return true;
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
  s.Format("C%05dA%04d%02d%02d%02d%02d%02d%03d.dat", channel, t.year, t.month, t.day, t.hour, t.minute, t.second,
           t.ms);
  return s;
}

QvString RootWithSlash(const char* root) {
  QvString s = root ? root : "";
  if (s.empty() || s[s.size() - 1] != '/') s += "/";
  return s;
}

std::string RcdEntry::RelativePath() const {
  char buf[128];
  snprintf(buf, sizeof(buf), "C%05d/%02d/%s", channel, hour, fileName.c_str());
  return buf;
}

QvString FormatRcdLine(const RcdEntry& e) {
  QvString s;
  s.Format("%d,%04d/%02d/%02d,%02d:%02d:%02d.%03d,%04d/%02d/%02d,%02d:%02d:%02d.%03d,%02d/%s\n", e.channel,
           e.start.year, e.start.month, e.start.day, e.start.hour, e.start.minute, e.start.second, e.start.ms,
           e.end.year, e.end.month, e.end.day, e.end.hour, e.end.minute, e.end.second, e.end.ms, e.hour,
           e.fileName.c_str());
  return s;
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
  std::vector<std::string> lines;
  if (!ReadLines(path, lines, bad)) return false;
  for (const std::string& line : lines) {
    RcdEntry e;
    if (ParseRcdLine(line, e)) entries.push_back(e);
    else if (bad) ++*bad;
  }
  return true;
}

QvString FormatRecordLogLine(const RecordLogEntry& e) {
  QvString s;
  s.Format("%04d/%02d/%02d,%02d:%02d:%02d,%d,%d\n", e.time.year, e.time.month, e.time.day, e.time.hour,
           e.time.minute, e.time.second, e.channel, static_cast<int>(e.operation));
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
  if (!ValidCalendar(r.time)) return false;
  e = r;
  return true;
}

bool ReadRecordLog(const char* path, std::vector<RecordLogEntry>& entries, int* bad) {
  entries.clear();
  std::vector<std::string> lines;
  if (!ReadLines(path, lines, bad)) return false;
  for (const std::string& line : lines) {
    RecordLogEntry e;
    // A torn append leaves its piece in front of the next line: take the
    // line's last 23 characters when the whole does not parse.
    if (ParseRecordLogLine(line, e) || (line.size() > 23 && ParseRecordLogLine(line.substr(line.size() - 23), e))) {
      entries.push_back(e);
      if (line.size() > 23 && bad) ++*bad;
    } else if (bad) {
      ++*bad;
    }
  }
  return true;
}

BOOL IsOnRecordingDisk(const char* path) {
  unsigned long long root = 0;
  unsigned long long here = 0;
  if (path == nullptr || *path == '\0') return FALSE;
  if (!QvFileDevice(QvSystemFsPath().c_str(), &root) || !QvFileDevice(path, &here)) return FALSE;
  return root != here ? TRUE : FALSE;
}

namespace {

// Appends to one text file are serialised by the lock of its stripe: a
// writer reads the file's size, may cut a torn end and cuts back after a
// failed write, and nothing else may append in between.
constexpr size_t kLineStripes = 16;
CQvCritSec g_lineLocks[kLineStripes];

CQvCritSec& LineLock(const std::string& path) {
  return g_lineLocks[std::hash<std::string>()(path) % kLineStripes];
}

// Lines whose append failed, per file in the order they were written.
CQvCritSec g_csPending;
std::map<std::string, std::deque<std::string>> g_pending;  // guarded by g_csPending
std::atomic<size_t> g_pendingCount{0};
// A disk that never comes back must not grow this without end.
constexpr size_t kMaxPendingLines = 100000;

// The last n bytes of a file of the given size ("" when unreadable).
std::string ReadTail(const std::string& path, long long size, size_t n) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  const long long from = size > static_cast<long long>(n) ? size - static_cast<long long>(n) : 0;
  if (fseeko(f, static_cast<off_t>(from), SEEK_SET) == 0) {
    text.resize(static_cast<size_t>(size - from));
    text.resize(fread(&text[0], 1, text.size(), f));
  }
  fclose(f);
  return text;
}

// One line appended whole or not at all. REQUIRES: the path's stripe lock.
// A torn end left by a power cut goes first, so the new line never sticks
// to it; a short or failed write is cut back to the size noted before.
// skipWhenLast: a line retried after a failed sync may already stand there.
// Cuts a torn end (a last line without its line feed) off path, whose size
// is size; size receives the new size. False when it could not be cut.
// REQUIRES: the path's stripe lock.
bool CutTornEnd(const std::string& path, long long& size) {
  if (size <= 0 || ReadTail(path, size, 1) == "\n") return true;
  const std::string all = ReadStoreText(path.c_str());
  if (static_cast<long long>(all.size()) != size || all.empty() || all.back() == '\n') return false;
  const size_t nl = all.rfind('\n');
  const long long keep = nl == std::string::npos ? 0 : static_cast<long long>(nl + 1);
  const int fd = StoreIO().Open(path.c_str(), kStoreAppend);
  if (fd < 0) return false;
  const bool cut = StoreIO().Truncate(fd, static_cast<off_t>(keep)) == 0 && StoreIO().Sync(fd) == 0;
  StoreIO().Close(fd);
  if (!cut) return false;
  DaemonTrace("record store: torn end of %s cut (%lld bytes)", path.c_str(), size - keep);
  size = keep;
  return true;
}

// One line appended whole or not at all. REQUIRES: the path's stripe lock.
// A torn end left by a power cut goes first, so the new line never sticks
// to it; a short or failed write is cut back to the size noted before.
// skipWhenLast: a line retried after a failed sync may already stand there.
bool AppendOne(const std::string& path, const std::string& text, bool skipWhenLast) {
  long long size = QvFileSize(path.c_str());
  if (size < 0) size = 0;
  if (!CutTornEnd(path, size)) return false;
  if (skipWhenLast && size >= static_cast<long long>(text.size()) &&
      ReadTail(path, size, text.size()) == text) {
    return true;
  }
  IStoreFileIO& io = StoreIO();
  const int fd = io.Open(path.c_str(), kStoreAppend);
  if (fd < 0) return false;
  const long w = io.Write(fd, text.data(), text.size());
  bool ok = w == static_cast<long>(text.size()) && io.Sync(fd) == 0;
  if (!ok && io.Truncate(fd, static_cast<off_t>(size)) == 0) io.Sync(fd);
  ok = io.Close(fd) == 0 && ok;
  return ok;
}

void KeepPending(const std::string& path, const std::string& text) {
  CQvAutoLock lock(&g_csPending);
  if (g_pendingCount.load() >= kMaxPendingLines) {
    QV_ASSERT_FAILF("store line dropped, too many pending: %s", path.c_str());
    return;
  }
  g_pending[path].push_back(text);
  ++g_pendingCount;
}

// Appends the lines kept for path, oldest first. REQUIRES: its stripe lock.
bool FlushPending(const std::string& path) {
  for (;;) {
    std::string next;
    {
      CQvAutoLock lock(&g_csPending);
      auto it = g_pending.find(path);
      if (it == g_pending.end()) return true;
      if (it->second.empty()) {
        g_pending.erase(it);
        return true;
      }
      next = it->second.front();
    }
    if (!AppendOne(path, next, true)) return false;
    CQvAutoLock lock(&g_csPending);
    auto it = g_pending.find(path);
    if (it != g_pending.end() && !it->second.empty()) {
      it->second.pop_front();
      --g_pendingCount;
      if (it->second.empty()) g_pending.erase(it);
    }
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string ReadStoreText(const char* path) {
  std::string text;
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (f == nullptr) return text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
  fclose(f);
  return text;
}

BOOL AppendStoreLine(const char* path, const QvString& text) {
  if (path == nullptr) return FALSE;
  const std::string p = path;
  CQvAutoLock lock(&LineLock(p));
  return AppendOne(p, text.c_str(), false) ? TRUE : FALSE;
}

BOOL CutTornStoreLine(const char* path) {
  if (path == nullptr) return FALSE;
  const std::string p = path;
  CQvAutoLock lock(&LineLock(p));
  long long size = QvFileSize(path);
  return size < 0 || CutTornEnd(p, size) ? TRUE : FALSE;
}

BOOL AppendStoreLineOrKeep(const char* path, const QvString& text) {
  if (path == nullptr) return FALSE;
  const std::string p = path;
  CQvAutoLock lock(&LineLock(p));
  // Lines of one file keep their order: a kept stop line goes before the
  // next start.
  if (FlushPending(p) && AppendOne(p, text.c_str(), false)) return TRUE;
  QV_ASSERT_FAILF("store line kept for later: %s (errno %d)", path, errno);
  KeepPending(p, text.c_str());
  return FALSE;
}

size_t RetryPendingStoreLines() {
  if (g_pendingCount.load() == 0) return 0;
  std::vector<std::string> paths;
  {
    CQvAutoLock lock(&g_csPending);
    for (const auto& entry : g_pending) paths.push_back(entry.first);
  }
  for (const std::string& p : paths) {
    // Never under the folder of a volume that is not mounted.
    if (!IsOnRecordingDisk(FolderOf(p).c_str())) continue;
    CQvAutoLock lock(&LineLock(p));
    FlushPending(p);
  }
  return g_pendingCount.load();
}

std::vector<std::string> PendingStoreLines(const char* path) {
  CQvAutoLock lock(&g_csPending);
  auto it = path ? g_pending.find(path) : g_pending.end();
  if (it == g_pending.end()) return {};
  return std::vector<std::string>(it->second.begin(), it->second.end());
}

void DiscardPendingStoreLines() {
  CQvAutoLock lock(&g_csPending);
  g_pending.clear();
  g_pendingCount.store(0);
}

CQvCritSec& StoreLineLock(const char* path) { return LineLock(path ? path : ""); }

namespace {

// An obstacle where a folder must be (a file left by a file-system repair
// or a user of the share) is moved aside, never deleted.
bool MoveObstacleAside(const char* path) {
  if (IsDir(path)) return true;  // made by someone else meanwhile
  const RecordTime now = RecordTime::FromTimeT(QvWallSeconds(), 0);
  char aside[512];
  snprintf(aside, sizeof(aside), "%s.blocked-%04d%02d%02d%02d%02d%02d", path, now.year, now.month, now.day, now.hour,
           now.minute, now.second);
  if (StoreIO().Rename(path, aside) != 0) {
    if (errno == ENOENT) return false;  // nothing there: the parent is missing
    QV_ASSERT_FAILF("obstacle not moved aside: %s (errno %d)", path, errno);
    return false;
  }
  StoreNotice("Record store: %s was in the way of a folder, moved to %s", path, aside);
  return true;
}

}  // namespace

BOOL MakeStoreDir(const char* path) {
  if (path == nullptr || *path == '\0') return FALSE;
  if (IsDir(path)) return TRUE;
  if (StoreIO().MakeDir(path, 0777) != 0) {
    if (!MoveObstacleAside(path) || (!IsDir(path) && StoreIO().MakeDir(path, 0777) != 0)) return FALSE;
  }
  // The new entry lives in the parent folder: sync both.
  StoreIO().SyncDir(path);
  std::string parent(path);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  if (slash != std::string::npos) StoreIO().SyncDir(slash == 0 ? "/" : parent.substr(0, slash).c_str());
  return TRUE;
}

void StoreNotice(const char* fmt, ...) {
  char text[768];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  DaemonTrace("%s", text);
  if (g_pSystemLogd) {
    QvString line = text;
    g_pSystemLogd->WriteLog(LOG_WARNING, line, nullptr);
  }
}

BOOL WriteRecordLogLine(const RecordTime& t, int channel, ScheduleOperation op, const char* root) {
  if (root == nullptr || *root == '\0' || !IsCameraChannel(channel)) return FALSE;
  if (!IsOnRecordingDisk(root)) return FALSE;
  RecordLogEntry e;
  e.time = t;
  e.time.ms = 0;
  e.channel = channel;
  e.operation = op;
  CQvAutoLock lock(&m_csRecordLog);
  const QvString day = RootWithSlash(root) + DayFolderName(t).c_str();
  MakeStoreDir(day.c_str());
  const std::string log = (day + "/record.log").c_str();
  g_ownOps[log][channel] = op;
  return AppendStoreLineOrKeep(log.c_str(), FormatRecordLogLine(e));
}

bool RecordLogOpenedHere(const char* logPath, int channel) {
  if (logPath == nullptr || !IsCameraChannel(channel)) return false;
  auto it = g_ownOps.find(logPath);
  return it != g_ownOps.end() && it->second[channel] > 0;
}

CQvCritSec& RecordLogLock() { return m_csRecordLog; }

void WriteSystemRecordLog(const tm* ptm, int channel_index, ScheduleOperation op, const char* path) {
  if (ptm == nullptr) return;
  RecordTime t;
  t.year = ptm->tm_year + 1900;
  t.month = ptm->tm_mon + 1;
  t.day = ptm->tm_mday;
  t.hour = ptm->tm_hour;
  t.minute = ptm->tm_min;
  t.second = ptm->tm_sec;
  WriteRecordLogLine(t, channel_index, op, path);
}

BOOL IsRecordChannelDir(const char* filename, const char* pathname) {
  return ChechIsRecordChannelDir(filename, pathname);
}

BOOL IsRecordDir(const char* filename, const char* pathname, BOOL bCheckRcd) {
  if (!CheckIsRecordDir(filename, pathname)) return FALSE;
  if (!bCheckRcd) return TRUE;
  std::string full = pathname && *pathname ? std::string(pathname) + "/" + filename : std::string(filename);
  std::vector<std::string> names;
  if (!QvListDir(full.c_str(), names)) return FALSE;
  for (const std::string& n : names) {
    if (n.find(".rcd") != std::string::npos || n == "record.log" || n == "PosRecord.db") return TRUE;
  }
  return FALSE;
}

BOOL chkVideoFile(const char* fn, void*) { return fn && strstr(fn, ".dat") ? TRUE : FALSE; }

namespace {

// The day folder under path that wins by its date number: the newest (with a
// record.log) or the oldest (with an index, a record.log or PosRecord.db).
BOOL FindDayFolder(const char* path, QvString& fold, bool newest) {
  std::vector<std::string> names;
  if (path == nullptr || !QvListDir(path, names)) return FALSE;
  long best = newest ? 0 : 99999999;
  QvString found;
  for (const std::string& n : names) {
    long value = 0;
    if (!RecordFolderValue(n.c_str(), path, newest ? FALSE : TRUE, &value)) continue;
    if (newest && !QvIsFile((std::string(path) + "/" + n + "/record.log").c_str())) continue;
    if (newest ? value > best : value < best) {
      best = value;
      found = n.substr(0, 16);
    }
  }
  if (found.empty()) return FALSE;
  fold = found;
  return TRUE;
}

}  // namespace

BOOL FindNewestFolder(const char* path, QvString& fold) { return FindDayFolder(path, fold, true); }

BOOL FindOldestFolder(const char* path, QvString& fold) { return FindDayFolder(path, fold, false); }

BOOL GetLastRecordFolder(QvStrings& dirs) {
  std::vector<std::pair<std::string, std::string>> found;
  for (int i = 0; i < VOLUMES_COUNT; ++i) {
    const std::string root = QvRootPath(VIDEODATA_PATH[i]);
    QvString name;
    if (FindNewestFolder(root.c_str(), name)) found.emplace_back(root, name);
  }
  if (found.empty()) return FALSE;
  std::string best = found[0].second;
  for (auto& f : found) best = std::max(best, f.second);
  dirs.clear();
  for (auto& f : found) {
    if (f.second.compare(0, 16, best, 0, 16) == 0) dirs.push_back(f.first + "/" + f.second);
  }
  return TRUE;
}

std::vector<std::string> ListChannelRecordFiles(const char* root, int channel, bool withUnindexed) {
  std::vector<std::string> out;
  std::vector<std::string> days;
  if (root == nullptr || !QvListDir(root, days)) return out;
  std::sort(days.begin(), days.end());
  std::set<std::string> named;
  const std::string base = root;
  for (const std::string& day : days) {
    if (!IsRecordDir(day.c_str(), root, FALSE)) continue;
    std::vector<RcdEntry> entries;
    const std::string dayDir = base + "/" + day;
    ReadDayIndex((dayDir + "/" + ChannelFolderName(channel) + ".rcd").c_str(), entries);
    for (const RcdEntry& e : entries) {
      const std::string rel = day + "/" + e.RelativePath();
      if (named.insert(rel).second) out.push_back(rel);
    }
  }
  if (!withUnindexed) return out;
  std::vector<std::string> loose;
  for (const std::string& day : days) {
    if (!IsRecordDir(day.c_str(), root, FALSE)) continue;
    const std::string chanRel = day + "/" + ChannelFolderName(channel).c_str();
    std::vector<std::string> hours;
    if (!QvListDir((base + "/" + chanRel).c_str(), hours)) continue;
    for (const std::string& hour : hours) {
      std::vector<std::string> files;
      QvListDir((base + "/" + chanRel + "/" + hour).c_str(), files);
      for (const std::string& f : files) {
        const std::string rel = chanRel + "/" + hour + "/" + f;
        if (chkVideoFile(f.c_str(), nullptr) && !named.count(rel)) loose.push_back(rel);
      }
    }
  }
  std::sort(loose.begin(), loose.end(), [](const std::string& a, const std::string& b) {
    return a.substr(a.rfind('/')) < b.substr(b.rfind('/'));
  });
  out.insert(out.end(), loose.begin(), loose.end());
  return out;
}

bool ScanRecordLogRecords(const char* path, void (*found)(const RecordLogEntry&, void*), void* context) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (f == nullptr) return false;
  std::string held;
  for (int c; (c = fgetc(f)) != EOF;) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit && c != '/' && c != ':' && c != ',' && c != '\n') {
      held.clear();
      continue;
    }
    // Of a longer run of digits at the start only the last four make the year.
    if (held.size() == 4 && digit) held.erase(0, 1);
    held.push_back(static_cast<char>(c));
    if (held.size() < 24) continue;
    RecordLogEntry e;
    int op = 0;
    if (sscanf(held.c_str(), "%d/%d/%d,%d:%d:%d,%d,%d", &e.time.year, &e.time.month, &e.time.day, &e.time.hour,
               &e.time.minute, &e.time.second, &e.channel, &op) == 8 &&
        IsCameraChannel(e.channel)) {
      e.operation = op;
      found(e, context);
    }
    held.clear();
  }
  fclose(f);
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
