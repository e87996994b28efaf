// Repair of the record store (see README.md): orphan record files completed
// as a normal close would have (damaged ones resynchronised), and every
// channel's operation left open by a crash closed in record.log; at start-up
// in every day folder, at run time in a volume that has become usable and in
// a day whose file could not be closed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"
#include "core/DaemonTrace.h"
#include "core/IPCamConstLite.h"
#include "record/RecordFileManager.h"
#include "record/RecordFileWriter.h"
#include "formats/RecordFileReader.h"
#include "formats/RecordFileWrite.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordingHelper.h"

namespace {

// The side file of a repaired record file: the bytes no packet could be
// found in. Its name keeps ".dat" so recycling takes it with the day.
constexpr const char* kUnreadableSuffix = ".unreadable";
// The rewritten file before it replaces the damaged one.
constexpr const char* kRepairSuffix = ".repair";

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

std::string CameraIdText(int channel) {
  char id[16];
  snprintf(id, sizeof(id), "%d", CAMERA_ID_BASE + channel);
  return id;
}

enum class OrphanResult { kCompleted, kRemoved, kFailed };

// Copies the byte ranges into the side file, synced.
bool WriteSideFile(const std::string& path, const std::string& side, const std::vector<RecordByteRange>& ranges) {
  IStoreFileIO& io = StoreIO();
  io.Unlink(side.c_str());  // a repair cut short before its rename left it
  const int fd = io.Open(side.c_str(), kStoreCreateExclusive);
  if (fd < 0) return false;
  FILE* in = fopen(path.c_str(), "rb");
  bool ok = in != nullptr;
  std::vector<char> buf(64 * 1024);
  for (const RecordByteRange& r : ranges) {
    for (DWORD at = r.begin; ok && at < r.end;) {
      const size_t n = std::min<size_t>(buf.size(), r.end - at);
      ok = fseeko(in, static_cast<off_t>(at), SEEK_SET) == 0 && fread(buf.data(), 1, n, in) == n &&
           StoreWriteAll(fd, buf.data(), n);
      at += static_cast<DWORD>(n);
    }
  }
  if (in) fclose(in);
  ok = ok && io.DataSync(fd) == 0;
  ok = io.Close(fd) == 0 && ok;
  if (!ok) io.Unlink(side.c_str());
  return ok;
}

// A damaged orphan: its readable packets from the first I-frame on are
// written, with the tail a close writes, to a new file that then replaces
// it; everything else goes to the side file first. Nothing readable is
// dropped and nothing is dropped unread.
OrphanResult RewriteDamaged(const std::string& path, int channel, const RecordFileScan& scan,
                            std::vector<RecordByteRange> aside, RcdEntry& line) {
  size_t first = 0;
  while (first < scan.packets.size() && !IsIFramePacketType(scan.packets[first].type)) ++first;
  for (size_t i = 0; i < first; ++i) {
    const RecordPacketInfo& p = scan.packets[i];
    aside.push_back(RecordByteRange{p.pos, p.pos + p.headerSize + p.size});
  }
  std::sort(aside.begin(), aside.end(),
            [](const RecordByteRange& a, const RecordByteRange& b) { return a.begin < b.begin; });
  DWORD asideBytes = 0;
  for (const RecordByteRange& r : aside) asideBytes += r.end - r.begin;
  const std::string side = path + kUnreadableSuffix;
  if (!WriteSideFile(path, side, aside)) return OrphanResult::kFailed;
  StoreNotice("Record store: %u unreadable bytes of %s kept in %s", asideBytes, path.c_str(), side.c_str());
  if (first == scan.packets.size()) {
    // No picture to begin a file with: the side file holds it all.
    StoreIO().Unlink(path.c_str());
    return OrphanResult::kRemoved;
  }
  RecordFileScan placed;
  const std::string temp = path + kRepairSuffix;
  StoreIO().Unlink(temp.c_str());
  CRecordFileWriter out;
  if (!out.Create(temp.c_str())) return OrphanResult::kFailed;
  FILE* in = fopen(path.c_str(), "rb");
  const auto put = [&out](const BYTE* data, size_t size) {
    const bool wrote = out.Write(data, size);
    out.EndPacket();
    return wrote;
  };
  bool ok = CopyRecordPackets(in, scan, first, scan.packets.size(), put, placed);
  if (in) fclose(in);
  ok = ok && out.Close(kRecordStatusLive, RecordCameraID(CameraIdText(channel).c_str()), BuildIFrameIndex(placed));
  ok = ok && StoreIO().Rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    if (out.IsOpen()) out.Abandon();
    StoreIO().Unlink(temp.c_str());
    QV_ASSERT_FAILF("damaged orphan not rewritten: %s (errno %d)", path.c_str(), errno);
    return OrphanResult::kFailed;
  }
  StoreIO().SyncDir(path.substr(0, path.rfind('/')).c_str());
  line.end = AddMilliseconds(line.start, ScanVideoTime(placed));
  return OrphanResult::kCompleted;
}

// Completes an orphan: a whole file gets only its line; one cut off is cut
// after its last whole packet and given the tail a normal close writes; a
// damaged one is resynchronised. line.end receives start + video time.
OrphanResult CompleteOrphan(const std::string& path, int channel, RcdEntry& line) {
  RecordFileScan scan;
  std::vector<RecordByteRange> gaps;
  RecordByteRange tailGap;
  if (!ScanRecordFileResync(path.c_str(), scan, gaps, tailGap)) {
    // Not even a whole stream header: nothing a reader could use.
    StoreIO().Unlink(path.c_str());
    return OrphanResult::kRemoved;
  }
  const bool cutOnly = gaps.empty() && tailGap.end == tailGap.begin;
  if (!cutOnly) {
    std::vector<RecordByteRange> aside = gaps;
    if (tailGap.end > tailGap.begin) aside.push_back(tailGap);
    return RewriteDamaged(path, channel, scan, aside, line);
  }
  if (scan.packets.empty() || !IsIFramePacketType(scan.packets[0].type)) {
    StoreIO().Unlink(path.c_str());
    return OrphanResult::kRemoved;
  }
  line.end = AddMilliseconds(line.start, ScanVideoTime(scan));
  std::vector<std::string> findings;
  if (CheckRecordFile(path.c_str(), findings)) return OrphanResult::kCompleted;  // whole, without its line
  qv::MD5_CTX ctx;
  qv::MD5::MD5Init(&ctx);
  RecordFileScan digest;
  if (!ScanRecordFile(path.c_str(), digest, &ctx) || digest.packetsEnd != scan.packetsEnd) {
    return OrphanResult::kFailed;
  }
  const std::vector<BYTE> tail =
      BuildRecordTail(&ctx, kRecordStatusLive, RecordCameraID(CameraIdText(channel).c_str()), BuildIFrameIndex(scan));
  IStoreFileIO& io = StoreIO();
  const int fd = io.Open(path.c_str(), kStoreAppend);
  if (fd < 0) return OrphanResult::kFailed;
  bool ok = io.Truncate(fd, static_cast<off_t>(scan.packetsEnd)) == 0 && StoreWriteAll(fd, tail.data(), tail.size());
  ok = ok && io.DataSync(fd) == 0;
  ok = io.Close(fd) == 0 && ok;
  if (!ok) {
    QV_ASSERT_FAILF("orphan not completed: %s", path.c_str());
    return OrphanResult::kFailed;
  }
  return OrphanResult::kCompleted;
}

}  // namespace

bool CRecordFileManager::RepairOrphans(const std::string& day) {
  bool complete = true;
  const std::string dayName = day.substr(day.rfind('/') + 1);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    const std::string chan = ChannelFolderName(ch).c_str();
    std::vector<std::string> hours;
    if (!QvListDir((day + "/" + chan).c_str(), hours)) continue;
    std::sort(hours.begin(), hours.end());
    // Listed first: a file made after the list is not looked at, and one
    // listed is either open now, named, kept for naming, or an orphan.
    std::vector<RcdEntry> candidates;
    for (const std::string& hour : hours) {
      std::vector<std::string> files;
      QvListDir((day + "/" + chan + "/" + hour).c_str(), files);
      std::sort(files.begin(), files.end());
      for (const std::string& f : files) {
        if (NameEndsWith(f, kRepairSuffix)) {
          StoreIO().Unlink((day + "/" + chan + "/" + hour + "/" + f).c_str());  // a rewrite cut short
          continue;
        }
        RcdEntry line;
        int fileChannel = -1;
        if (!ParseRecordFileName(f, fileChannel, line.start) || fileChannel != ch) continue;
        if (DayFolderName(line.start).c_str() != dayName || hour != f.substr(15, 2)) continue;
        line.channel = ch;
        line.hour = line.start.hour;
        line.fileName = f;
        candidates.push_back(line);
      }
    }
    if (candidates.empty()) continue;
    std::set<std::string> open;
    {
      CQvAutoLock lock(&m_csInUse);
      open = std::set<std::string>(m_openFiles.begin(), m_openFiles.end());
    }
    const std::string rcd = DayIndexPath(day, ch);
    std::set<std::string> named;
    {
      CQvAutoLock lock(&StoreLineLock(rcd.c_str()));
      std::vector<RcdEntry> entries;
      ReadDayIndex(rcd.c_str(), entries);
      for (const std::string& text : PendingStoreLines(rcd.c_str())) {
        RcdEntry e;
        if (!text.empty() && ParseRcdLine(text.substr(0, text.size() - 1), e)) entries.push_back(e);
      }
      for (const RcdEntry& e : entries) named.insert(e.RelativePath());
    }
    for (RcdEntry& line : candidates) {
      const std::string path = day + "/" + line.RelativePath();
      if (named.count(line.RelativePath()) || open.count(path)) continue;
      const OrphanResult r = CompleteOrphan(path, ch, line);
      if (r == OrphanResult::kFailed) complete = false;
      if (r != OrphanResult::kCompleted) continue;
      // The line only after the file's data is durable.
      AppendStoreLineOrKeep(rcd.c_str(), FormatRcdLine(line));
      DaemonTrace("record store: orphan %s completed", line.RelativePath().c_str());
    }
  }
  return complete;
}

void CRecordFileManager::RepairStopLines(const std::string& day, time_t now, bool atStart, const RecordTime* notAfter) {
  const std::string log = day + "/record.log";
  // A torn last line would stay unreadable where nothing is appended again.
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    const std::string rcd = DayIndexPath(day, ch);
    if (QvIsFile(rcd.c_str())) CutTornStoreLine(rcd.c_str());
  }
  CQvAutoLock logLock(&RecordLogLock());
  CutTornStoreLine(log.c_str());
  LogTables tables;
  if (!ScanRecordLogRecords(log.c_str(), &TakeRecord, &tables)) return;
  // Lines kept from a failed append stand after those on disk.
  for (const std::string& text : PendingStoreLines(log.c_str())) {
    RecordLogEntry e;
    if (!text.empty() && ParseRecordLogLine(text.substr(0, text.size() - 1), e)) TakeRecord(e, &tables);
  }
  const RecordTime nowTime = RecordTime::FromTimeT(now, 0);
  const long dayNumber = strtol(day.substr(day.rfind('/') + 1).c_str(), nullptr, 10);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    if (tables.operation[ch] == 0) continue;
    if (!atStart && RecordLogOpenedHere(log.c_str(), ch)) continue;  // recording now
    RecordTime last = tables.latest[ch];
    std::vector<RcdEntry> entries;
    ReadDayIndex(DayIndexPath(day, ch).c_str(), entries);
    for (const RcdEntry& e : entries) {
      if (e.channel == ch && last < e.end) last = e.end;
    }
    last = AddMilliseconds(last, 1000);
    last.ms = 0;
    // A restart within a second of the crash must not date the stop after
    // the new start; a day ahead of a clock set back keeps its own date.
    if (nowTime < last && nowTime.DayNumber() >= dayNumber) last = nowTime;
    // Nor after this process's first line there: files it wrote before the
    // repair may already stand in the index.
    if (notAfter != nullptr && notAfter[ch].year != 0 && notAfter[ch] < last) last = notAfter[ch];
    RecordLogEntry stop;
    stop.time = last;
    stop.channel = ch;
    stop.operation = kSCHEDULE_OPERATION_NONE;
    AppendStoreLineOrKeep(log.c_str(), FormatRecordLogLine(stop));
    DaemonTrace("record store: channel %d stopped in %s by the repair", ch, day.c_str());
  }
}

void CRecordFileManager::RepairRootStopLines(const QvString& root, time_t now, bool atStart,
                                             const RecordTime* notAfter) {
  for (const std::string& d : DayFolders(root)) {
    RepairStopLines(std::string(root.c_str()) + "/" + d, now, atStart, notAfter);
  }
}

std::string CRecordFileManager::RootKey(const QvString& root) {
  std::string key = root.c_str();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

BOOL CRecordFileManager::CurrentRoot(QvString& root) {
  if (!m_storage_param.GetCurrentRoot(root)) return FALSE;
  EnsureRootReady(root);
  return TRUE;
}

void CRecordFileManager::EnsureRootReady(const QvString& root) {
  // A volume that appeared after start-up (mounted once its check ran) is
  // repaired by the disk tick: a scan of every day folder takes seconds on a
  // cold disk, and no receiver may wait for it. Writers go on meanwhile; the
  // repair leaves their open and named files alone, and their record.log
  // lines wait for its stops.
  // A folder not on a recording disk takes nothing, lines neither.
  if (!IsOnRecordingDisk(root.c_str())) return;
  const std::string key = RootKey(root);
  CQvAutoLock lock(&m_csInUse);
  if (m_readyRoots.count(key) == 0) m_unreadyRoots[key];
}

void CRecordFileManager::LogLine(const RecordTime& t, int channel, ScheduleOperation op, const QvString& root) {
  if (root.empty()) return;
  {
    CQvAutoLock lock(&m_csInUse);
    auto it = m_unreadyRoots.find(RootKey(root));
    if (it != m_unreadyRoots.end()) {
      it->second.push_back(HeldLine{t, channel, op});
      return;
    }
  }
  WriteRecordLogLine(t, channel, op, root.c_str());
}

void CRecordFileManager::RepairLateRoots() {
  std::vector<std::string> roots;
  {
    CQvAutoLock lock(&m_csInUse);
    for (const auto& r : m_unreadyRoots) roots.push_back(r.first);
  }
  for (const std::string& key : roots) {
    const QvString root = key.c_str();
    if (!IsDir(root.c_str()) || !IsOnRecordingDisk(root.c_str())) continue;
    CQvAutoLock repair(&m_csRepair);
    // As at start-up: orphans completed and indexed first, so that the stop
    // the repair gives an operation a crash left open is its last picture's,
    // then those operations closed, before the lines this process holds for
    // the root, so that its start does not follow a start. Days whose
    // orphans could not all be completed are tried again at the disk ticks.
    std::vector<std::string> left;
    for (const std::string& d : DayFolders(root)) {
      const std::string day = key + "/" + d;
      if (!RepairOrphans(day)) left.push_back(day);
    }
    RecordTime notAfter[MAX_NUM_OF_IPCAM] = {};
    {
      CQvAutoLock lock(&m_csInUse);
      for (const HeldLine& l : m_unreadyRoots[key]) {
        if (IsCameraChannel(l.channel) && notAfter[l.channel].year == 0) notAfter[l.channel] = l.t;
      }
    }
    RepairRootStopLines(root, QvWallSeconds(), false, notAfter);
    // The held lines in their order; those that come meanwhile join them
    // until none is left, and only then does the root take lines directly.
    // A disk that drops out meanwhile (a flapping cable) leaves the root
    // unready with the lines it did not take: its stops wait among the kept
    // lines, and the repair runs again, whole, when the disk is back.
    bool ready = false;
    for (bool gone = false; !gone;) {
      std::vector<HeldLine> held;
      {
        CQvAutoLock lock(&m_csInUse);
        auto it = m_unreadyRoots.find(key);
        if (!IsOnRecordingDisk(root.c_str())) break;
        if (it == m_unreadyRoots.end() || it->second.empty()) {
          m_unreadyRoots.erase(key);
          m_readyRoots.insert(key);
          m_waitingDays.insert(left.begin(), left.end());
          ready = true;
          break;
        }
        held.swap(it->second);
      }
      size_t written = 0;
      while (written < held.size()) {
        const HeldLine& l = held[written];
        if (AppendRecordLogLine(l.t, l.channel, l.op, root.c_str(), false) == RecordLogWrite::kNoDisk) break;
        ++written;
      }
      if (written < held.size()) {
        gone = true;
        CQvAutoLock lock(&m_csInUse);
        std::vector<HeldLine>& still = m_unreadyRoots[key];
        still.insert(still.begin(), held.begin() + static_cast<long>(written), held.end());
      }
    }
    if (!ready) {
      StoreNotice("Record store: %s went away during its repair, repaired when back", root.c_str());
      continue;
    }
    StoreNotice("Record store: %s repaired on recording there", root.c_str());
  }
}

void CRecordFileManager::ForgetRoot(const QvString& root) {
  CQvAutoLock lock(&m_csInUse);
  m_readyRoots.erase(RootKey(root));
}

void CRecordFileManager::QueueDayRepair(const QvString& dayFolder) {
  CQvAutoLock lock(&m_csInUse);
  m_waitingDays.insert(dayFolder.c_str());
}

void CRecordFileManager::RunWaitingRepairs() {
  std::set<std::string> days;
  {
    CQvAutoLock lock(&m_csInUse);
    days.swap(m_waitingDays);
  }
  if (days.empty()) return;
  CQvAutoLock repair(&m_csRepair);
  std::set<std::string> left;
  for (const std::string& day : days) {
    if (!IsOnRecordingDisk(day.c_str()) || !RepairOrphans(day)) left.insert(day);
  }
  CQvAutoLock lock(&m_csInUse);
  m_waitingDays.insert(left.begin(), left.end());
}

void CRecordFileManager::HandleConsistency() {
  const time_t now = QvWallSeconds();
  CQvAutoLock repair(&m_csRepair);
  for (const QvString& root : m_storage_param.GetRoots()) {
    if (!IsDir(root.c_str()) || !IsOnRecordingDisk(root.c_str())) continue;
    // Every day, not only the newest: a clock set back after running ahead
    // leaves today's folder behind later names.
    for (const std::string& d : DayFolders(root)) {
      const std::string day = std::string(root.c_str()) + "/" + d;
      if (!RepairOrphans(day)) QueueDayRepair(day.c_str());
      RepairStopLines(day, now, true);
    }
    const std::string temp = std::string(root.c_str()) + "/TempData";
    std::vector<std::string> names;
    if (QvListDir(temp.c_str(), names)) {
      for (const std::string& n : names) StoreIO().Unlink((temp + "/" + n).c_str());
    }
    CQvAutoLock lock(&m_csInUse);
    m_readyRoots.insert(RootKey(root));
  }
  DaemonTrace("record store: consistency");
}
