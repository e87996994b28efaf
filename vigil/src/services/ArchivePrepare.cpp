#include "services/ArchivePrepare.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/NoFollowDir_linux.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/Signals_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/fsusage.h"
#include "base/utils_files.h"
#include "formats/DayIndexReader.h"
#include "formats/QvDayLog.h"
#include "record/RecordingHelper.h"

namespace {

// Day record logs and indexes are small; anything larger is not one.
constexpr size_t kMaxStoreText = 64u << 20;
constexpr unsigned int kMinFreeMb = 10;

CDateTime DayOf(const CDateTime& t) { return CDateTime(t.GetYear(), t.GetMonth(), t.GetDay(), 0, 0, 0); }

std::string DayFolder(int volume, const CDateTime& day) {
  char buf[64];
  snprintf(buf, sizeof(buf), "/%04d%02d%02d", day.GetYear(), day.GetMonth(), day.GetDay());
  return QvRootPath(VIDEODATA_PATH[volume]) + buf;
}

// The whole text of a store file; false when missing, empty or unreadable.
bool ReadStoreText(const std::string& path, std::string& text) {
  return QvReadSmallFileNoFollow(path.c_str(), kMaxStoreText, text) && !text.empty();
}

// The days from start's to end's, at most two (a range is at most a day).
std::vector<CDateTime> RangeDays(const CDateTime& start, const CDateTime& end) {
  std::vector<CDateTime> days{DayOf(start)};
  const CDateTime last = DayOf(end);
  if (last > days[0]) days.push_back(last);
  return days;
}

// The selected cameras that exist, ascending, and their mask.
std::vector<int> ValidCameras(const std::vector<int>& cameras, DWORD64* mask) {
  std::vector<int> valid;
  *mask = 0;
  for (int c : cameras) {
    if (c < 0 || c >= ARCHIVE_CAMERA_COUNT || ((*mask >> c) & 1)) continue;
    *mask |= DWORD64{1} << c;
    valid.push_back(c);
  }
  std::sort(valid.begin(), valid.end());
  return valid;
}

QvString LogLine(const CDateTime& t, int channel, int op) {
  RecordLogEntry e;
  e.time = ToRecordTime(t);
  e.time.ms = 0;
  e.channel = channel;
  e.operation = op;
  return FormatRecordLogLine(e);
}

CDateTime WithoutMs(const CDateTime& t) {
  return CDateTime(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond());
}

}  // namespace

bool sortRecLogItem(const RecLogItem& a, const RecLogItem& b) {
  if (a.logTime != b.logTime) return a.logTime < b.logTime;
  return a.channel < b.channel;
}

bool sortRecordFile(const RecordFileItem& a, const RecordFileItem& b) { return a.startTime < b.startTime; }

uint32_t GetMsCountB() { return static_cast<uint32_t>(QvClock().MonotonicMs()); }

bool CheckTimeRange(CDateTime& start, CDateTime& end) {
  CDateTimeSpan span = end - start;
  if (span.IsNegative()) {
    std::swap(start, end);
    span = end - start;
  }
  if (span.IsNegative()) return false;
  return span.GetTotalSeconds() <= 86400;
}

void CleanWorkspace(const char* dir) {
  // The folder lies on a shared volume: swapped for a link, it is not
  // emptied, and only its own regular files ever go.
  CQvNoFollowDir folder;
  std::vector<std::string> names;
  if (dir == nullptr || *dir == '\0' || !folder.OpenLast(dir) || !folder.List(names)) return;
  for (const std::string& n : names) {
    if (!folder.RemoveFile(n.c_str())) QV_ASSERT_FAILF("archive workspace holds %s", n.c_str());
  }
  PosixStoreIO().RemoveDir(dir);
}

BOOL PrepareWorkingSpace(char* buf, int size) {
  if (buf == nullptr || size <= 0) return FALSE;
  memset(buf, 0, static_cast<size_t>(size));
  const unsigned long n = GetMsCountB() | 0xFFFFu;
  for (int v = 0; v < VOLUMES_COUNT; ++v) {
    const std::string root = QvRootPath(VIDEODATA_PATH[v]);
    if (GetFreeDiskSpace(root.c_str()) < kMinFreeMb) continue;
    char path[512];
    snprintf(path, sizeof(path), "%s/tmp_archive%d_%lu", root.c_str(), QvGetProcessId(), n);
    // Never an existing folder: another name when this one is taken.
    std::string made = path;
    for (int k = 1; !QvMakeNewDir(made.c_str(), 0700); ++k) {
      if (k > 100) {
        made.clear();
        break;
      }
      made = std::string(path) + "_" + std::to_string(k);
    }
    if (made.empty() || static_cast<int>(made.size()) >= size) continue;
    memcpy(buf, made.c_str(), made.size());
    break;
  }
  return buf[0] != '\0';
}

int FetchRecordLogItem(const std::string* text, std::vector<RecLogItem>& out, int highest, DWORD64 mask) {
  if (text == nullptr) return -1;
  out.clear();
  RecordLogEntry e;
  for (size_t at = 0; ReadRecordLogLine(*text, at, kRecordLogArchive, e);) {
    if (e.channel > highest || ((mask >> e.channel) & 1) == 0) continue;
    const RecordTime& t = e.time;
    out.push_back(RecLogItem{CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second),
                             static_cast<ScheduleOperation>(e.operation), e.channel});
  }
  std::stable_sort(out.begin(), out.end(), sortRecLogItem);
  return static_cast<int>(out.size());
}

int FetchRecordFileItem(const std::string* text, std::vector<RecordFileItem>& out, int cam, const CDateTime& start,
                        const CDateTime& end) {
  if (text == nullptr) return -1;
  out.clear();
  RcdLine line;
  for (size_t at = 0; ReadRcdLine(*text, at, kRcdArchive, line);) {
    const RcdEntry& e = line.entry;
    if (e.channel != cam) continue;
    const CDateTime fs(e.start.year, e.start.month, e.start.day, e.start.hour, e.start.minute, e.start.second,
                       e.start.ms);
    const CDateTime fe(e.end.year, e.end.month, e.end.day, e.end.hour, e.end.minute, e.end.second, e.end.ms);
    if (fs.GetStatus() != CDateTime::valid || fe.GetStatus() != CDateTime::valid) continue;
    const bool overlaps = (fs >= start && fs <= end) || (fe >= start && fe <= end) || (fs <= start && fe >= end);
    if (overlaps) out.push_back(RecordFileItem{fs, fe, e.channel, 0});
  }
  return static_cast<int>(out.size());
}

BOOL PrepareRecordlog(CDateTime& start, CDateTime& end, std::vector<int> cameras, const char* workdir) {
  if (workdir == nullptr || !IsDir(workdir) || cameras.empty()) return FALSE;
  if (!CheckTimeRange(start, end)) QV_ASSERT_FAILF("archive range longer than a day");
  DWORD64 mask = 0;
  const std::vector<int> valid = ValidCameras(cameras, &mask);
  if (valid.empty()) return FALSE;

  std::string all;
  for (const CDateTime& day : RangeDays(start, end)) {
    for (int v = 0; v < VOLUMES_COUNT; ++v) {
      std::string text;
      if (ReadStoreText(DayFolder(v, day) + "/record.log", text)) all += text;
    }
  }
  if (all.empty()) return FALSE;
  std::vector<RecLogItem> items;
  if (FetchRecordLogItem(&all, items, valid.back(), mask) <= 0) return FALSE;

  // Entries up to the range start set the operation in force; the end
  // minute is included, except that a range ending 23:59 stops short of
  // 23:59:59, where the closing line stands.
  const CDateTime rangeStart = WithoutMs(start);
  const CDateTime endMinute(end.GetYear(), end.GetMonth(), end.GetDay(), end.GetHour(), end.GetMinute(), 0);
  const bool endOfDay = end.GetHour() == 23 && end.GetMinute() == 59;
  const CDateTime endBound = endMinute + CDateTimeSpan(0, 0, 0, endOfDay ? 59 : 60);

  int last[ARCHIVE_CAMERA_COUNT] = {0};
  bool written[ARCHIVE_CAMERA_COUNT] = {false};
  std::string lines;
  for (const RecLogItem& e : items) {
    if (e.logTime <= rangeStart) {
      last[e.channel] = e.type;
    } else if (e.logTime < endBound) {
      if (!written[e.channel]) {
        lines += LogLine(rangeStart, e.channel, last[e.channel]).c_str();
        written[e.channel] = true;
      }
      if (e.type != last[e.channel]) {
        lines += LogLine(e.logTime, e.channel, e.type).c_str();
        last[e.channel] = e.type;
      }
    }
  }
  for (int c : valid) {
    if (!written[c]) lines += LogLine(rangeStart, c, last[c]).c_str();
  }
  for (int c : valid) lines += LogLine(end, c, kSCHEDULE_OPERATION_NONE).c_str();
  return QvWriteFileNoFollow((std::string(workdir) + "/record.log").c_str(), lines, TRUE);
}

BOOL PrepareRcd(CDateTime& start, CDateTime& end, std::vector<int> cameras, const char* workdir,
                std::list<UploadItem>& upfiles) {
  if (workdir == nullptr || !IsDir(workdir) || cameras.empty()) return FALSE;
  if (!CheckTimeRange(start, end)) QV_ASSERT_FAILF("archive range longer than a day");
  DWORD64 mask = 0;
  const std::vector<int> valid = ValidCameras(cameras, &mask);
  if (valid.empty()) return FALSE;

  // The day before the start too: a file that began before midnight can
  // reach into the range.
  std::vector<CDateTime> days = RangeDays(start, end);
  days.insert(days.begin(), DayOf(start) - CDateTimeSpan(1, 0, 0, 0));
  for (int c : valid) {
    std::vector<RecordFileItem> files;
    for (const CDateTime& day : days) {
      for (int v = 0; v < VOLUMES_COUNT; ++v) {
        std::string text;
        if (!ReadStoreText(DayIndexPath(DayFolder(v, day), c), text)) continue;
        std::vector<RecordFileItem> found;
        FetchRecordFileItem(&text, found, c, start, end);
        for (RecordFileItem& f : found) {
          f.volumeID = v;
          files.push_back(f);
        }
      }
    }
    if (files.empty()) continue;
    std::stable_sort(files.begin(), files.end(), sortRecordFile);
    std::string lines;
    for (const RecordFileItem& f : files) {
      RcdEntry e;
      e.channel = c;
      e.start = ToRecordTime(f.startTime);
      e.end = ToRecordTime(f.endTime);
      e.hour = e.start.hour;
      e.fileName = RecordFileName(c, e.start).c_str();
      lines += FormatRcdLine(e).c_str();
    }
    if (!QvWriteFileNoFollow(DayIndexPath(workdir, c).c_str(), lines, TRUE)) continue;
    for (const RecordFileItem& f : files) {
      upfiles.push_back(UploadItem{c, f.volumeID, false, static_cast<LARGE_INTEGER>(f.startTime).QuadPart});
    }
  }
  return TRUE;
}

BOOL PreparePOSDataBase(CDateTime&, CDateTime&, const char*, std::vector<int>) { return TRUE; }
