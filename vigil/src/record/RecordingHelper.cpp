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
// none), also one the disk was gone for, guarded by m_csRecordLog: an
// operation opened here and not ended is running, not left open by a crash.
std::map<std::string, std::array<int, MAX_NUM_OF_IPCAM>> g_ownOps;

bool RecordFolderValue(const char* name, const char* root, BOOL check, long* value) {
  if (!IsRecordDir(name, root, check)) return false;
  long v = 0;
  for (int i = 0; i < 8; ++i) v = v * 10 + (name[i] - '0');
  *value = v;
  return true;
}

}  // namespace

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

CQvCritSec& LineLock(const std::string& path) { return g_lineLocks[std::hash<std::string>()(path) % kLineStripes]; }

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
  if (skipWhenLast && size >= static_cast<long long>(text.size()) && ReadTail(path, size, text.size()) == text) {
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
  ReadStoreFileText(path, text);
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

void StoreWallNow(time_t& seconds, WORD& ms) {
  const int64_t ns = QvClock().WallNs();
  int64_t s = ns / 1000000000LL;
  int64_t rest = ns % 1000000000LL;
  if (rest < 0) {
    --s;
    rest += 1000000000LL;
  }
  seconds = static_cast<time_t>(s);
  ms = static_cast<WORD>(rest / 1000000LL);
}

bool NameEndsWith(const std::string& name, const char* suffix) {
  const size_t n = strlen(suffix);
  return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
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
  return AppendRecordLogLine(t, channel, op, root) == RecordLogWrite::kWritten ? TRUE : FALSE;
}

RecordLogWrite AppendRecordLogLine(const RecordTime& t, int channel, ScheduleOperation op, const char* root,
                                   bool noteWhenGone) {
  if (root == nullptr || *root == '\0' || !IsCameraChannel(channel)) return RecordLogWrite::kNoDisk;
  RecordLogEntry e;
  e.time = t;
  e.time.ms = 0;
  e.channel = channel;
  e.operation = op;
  CQvAutoLock lock(&m_csRecordLog);
  const QvString day = RootWithSlash(root) + DayFolderName(t).c_str();
  const std::string log = (day + "/record.log").c_str();
  // A stop the gone disk did not take still ends the run here: when the
  // disk returns, the repair closes it as a crash's.
  const bool disk = IsOnRecordingDisk(root);
  if (disk || noteWhenGone) g_ownOps[log][channel] = op;
  if (!disk) return RecordLogWrite::kNoDisk;
  MakeStoreDir(day.c_str());
  return AppendStoreLineOrKeep(log.c_str(), FormatRecordLogLine(e)) ? RecordLogWrite::kWritten : RecordLogWrite::kKept;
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
    ReadDayIndex(DayIndexPath(dayDir, channel).c_str(), entries);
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
  std::sort(loose.begin(), loose.end(),
            [](const std::string& a, const std::string& b) { return a.substr(a.rfind('/')) < b.substr(b.rfind('/')); });
  out.insert(out.end(), loose.begin(), loose.end());
  return out;
}
