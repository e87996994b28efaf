// Start-up repair of the record store (see README.md): orphan record files
// completed as a normal close would have, TempData emptied, and every
// channel's operation left open by a crash closed in record.log.
#include <algorithm>
#include <cstring>
#include <set>

#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"
#include "core/DaemonTrace.h"
#include "core/IPCamConstLite.h"
#include "record/RecordFileManager.h"
#include "record/RecordFileReader.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordingHelper.h"

namespace {

// Orphans are looked for in this many of the newest day folders of a root: a
// crash leaves open files only in today's and, just after midnight, in
// yesterday's.
constexpr size_t kRepairDays = 2;

struct LogTables {
  RecordTime latest[MAX_NUM_OF_IPCAM];
  int operation[MAX_NUM_OF_IPCAM] = {0};
  LogTables() {
    for (RecordTime& t : latest) t = RecordTime{1900, 1, 1, 0, 0, 0, 0};
  }
};

void TakeRecord(const RecordLogEntry& e, void* context) {
  LogTables* tables = static_cast<LogTables*>(context);
  if (tables->latest[e.channel] < e.time) tables->latest[e.channel] = e.time;
  tables->operation[e.channel] = e.operation;
}

std::vector<std::string> DayFolders(const QvString& root) {
  std::vector<std::string> names, days;
  QvListDir(root.c_str(), names);
  for (const std::string& n : names) {
    if (IsRecordDir(n.c_str(), root.c_str(), FALSE)) days.push_back(n);
  }
  std::sort(days.begin(), days.end());
  return days;
}

// Completes an orphan: cut after its last whole packet, then the tail a
// normal close writes. FALSE when it holds no whole I-frame (then removed).
bool CompleteOrphan(const std::string& path, int channel, RcdEntry& line) {
  std::vector<std::string> findings;
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  RecordFileScan scan;
  if (!ScanRecordFile(path.c_str(), scan, &ctx) || scan.packets.empty() ||
      !IsIFramePacketType(scan.packets[0].type)) {
    StoreIO().Unlink(path.c_str());
    return false;
  }
  const DWORD videoTime = ScanVideoTime(scan);
  line.end = AddMilliseconds(line.start, videoTime);
  if (CheckRecordFile(path.c_str(), findings)) return true;  // a whole file without its line
  char id[16];
  snprintf(id, sizeof(id), "%d", CAMERA_ID_BASE + channel);
  const std::vector<BYTE> tail =
      CRecordFileWriter::BuildTail(&ctx, kRecordStatusLive, RecordCameraID(id), BuildIFrameIndex(scan));
  IStoreFileIO& io = StoreIO();
  const int fd = io.Open(path.c_str(), kStoreAppend);
  if (fd < 0) return false;
  bool ok = io.Truncate(fd, static_cast<off_t>(scan.packetsEnd)) == 0 && StoreWriteAll(fd, tail.data(), tail.size());
  ok = ok && io.DataSync(fd) == 0;
  ok = io.Close(fd) == 0 && ok;
  if (!ok) QV_ASSERT_FAILF("orphan not completed: %s", path.c_str());
  return ok;
}

// A power cut can leave a text log's last line torn (no line feed). The
// next append would glue its line to the fragment and both would be lost to
// readers: the fragment goes before anything is appended.
void CutTornLine(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
  fclose(f);
  if (text.empty() || text.back() == '\n') return;
  const size_t keep = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  const int fd = StoreIO().Open(path.c_str(), kStoreReadWrite);
  if (fd < 0) return;
  if (StoreIO().Truncate(fd, static_cast<off_t>(keep)) == 0) StoreIO().Sync(fd);
  StoreIO().Close(fd);
  DaemonTrace("record store: torn last line of %s cut", path.c_str());
}

void CutTornLines(const std::string& dayFolder) {
  std::vector<std::string> names;
  if (!QvListDir(dayFolder.c_str(), names)) return;
  for (const std::string& n : names) {
    const bool rcd = n.size() > 4 && n.compare(n.size() - 4, 4, ".rcd") == 0;
    if (rcd || n == "record.log") CutTornLine(dayFolder + "/" + n);
  }
}

}  // namespace

void CRecordFileManager::RepairOrphans(const QvString& dayFolder, time_t) {
  const std::string day = dayFolder.c_str();
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    const std::string chan = ChannelFolderName(ch).c_str();
    const std::string rcd = day + "/" + chan + ".rcd";
    std::vector<RcdEntry> entries;
    ReadDayIndex(rcd.c_str(), entries);
    std::set<std::string> named;
    for (const RcdEntry& e : entries) named.insert(e.RelativePath());
    std::vector<std::string> hours;
    if (!QvListDir((day + "/" + chan).c_str(), hours)) continue;
    std::sort(hours.begin(), hours.end());
    for (const std::string& hour : hours) {
      std::vector<std::string> files;
      QvListDir((day + "/" + chan + "/" + hour).c_str(), files);
      std::sort(files.begin(), files.end());
      for (const std::string& f : files) {
        RcdEntry line;
        int fileChannel = -1;
        if (!ParseRecordFileName(f, fileChannel, line.start) || fileChannel != ch) continue;
        line.channel = ch;
        line.hour = line.start.hour;
        line.fileName = f;
        if (named.count(line.RelativePath()) || DayFolderName(line.start).c_str() != day.substr(day.rfind('/') + 1)) {
          continue;
        }
        const std::string path = day + "/" + line.RelativePath();
        if (!CompleteOrphan(path, ch, line)) continue;
        // The line only after the file's data is durable.
        AppendStoreLine(rcd.c_str(), FormatRcdLine(line));
        DaemonTrace("record store: orphan %s completed", line.RelativePath().c_str());
      }
    }
  }
}

void CRecordFileManager::RepairStopLines(const QvString& dayFolder, time_t now) {
  const std::string day = dayFolder.c_str();
  const std::string log = day + "/record.log";
  LogTables tables;
  ScanRecordLogRecords(log.c_str(), &TakeRecord, &tables);
  const RecordTime nowTime = RecordTime::FromTimeT(now, 0);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    if (tables.operation[ch] == 0) continue;
    RecordTime last = tables.latest[ch];
    std::vector<RcdEntry> entries;
    ReadDayIndex((day + "/" + ChannelFolderName(ch).c_str() + ".rcd").c_str(), entries);
    for (const RcdEntry& e : entries) {
      if (e.channel == ch && last < e.end) last = e.end;
    }
    last = AddMilliseconds(last, 1000);
    last.ms = 0;
    // A restart within a second of the crash must not date the stop after
    // the new start.
    if (nowTime < last) last = nowTime;
    RecordLogEntry stop;
    stop.time = last;
    stop.channel = ch;
    stop.operation = kSCHEDULE_OPERATION_NONE;
    AppendStoreLine(log.c_str(), FormatRecordLogLine(stop));
    DaemonTrace("record store: channel %d stopped at start-up", ch);
  }
}

void CRecordFileManager::HandleConsistency() {
  const time_t now = QvWallSeconds();
  std::vector<std::pair<QvString, std::string>> newest;  // root, day with record.log
  for (const QvString& root : m_storage_param.GetRoots()) {
    if (!IsDir(root.c_str()) || !IsOnRecordingDisk(root.c_str())) continue;
    std::vector<std::string> days = DayFolders(root);
    for (size_t i = 0; i < kRepairDays && i < days.size(); ++i) {
      CutTornLines(std::string(root.c_str()) + "/" + days[days.size() - 1 - i]);
      RepairOrphans(root + "/" + days[days.size() - 1 - i].c_str(), now);
    }
    const std::string temp = std::string(root.c_str()) + "/TempData";
    std::vector<std::string> names;
    if (QvListDir(temp.c_str(), names)) {
      for (const std::string& n : names) StoreIO().Unlink((temp + "/" + n).c_str());
    }
    QvString name;
    if (FindNewestFolder(root.c_str(), name)) newest.emplace_back(root, name.c_str());
  }
  if (newest.empty()) return;
  std::string best;
  for (const auto& n : newest) best = std::max(best, n.second);
  for (const auto& n : newest) {
    if (n.second == best) RepairStopLines(n.first + "/" + n.second.c_str(), now);
  }
  DaemonTrace("record store: consistency");
}
