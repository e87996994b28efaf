// Deletion of recordings over QVPP (a handler the method table leaves out):
// the files wholly inside a range go, the day indexes are rewritten to what
// is left, empty folders go. Each index is rewritten under the lock its
// writer appends under, through a temporary file renamed over the old one,
// so no appended line is lost and a crash leaves the old or the new index.
#include <cstdio>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/SafeFile_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"
#include "formats/DayIndexReader.h"
#include "record/RecordFileManager.h"
#include "record/RecordingHelper.h"
#include "servers/QVPPResponder.h"

namespace {

CDateTime DeleteMidnight(const CDateTime& t) {
  CDateTime d;
  d.SetDate(t.GetYear(), t.GetMonth(), t.GetDay());
  return d;
}

CDateTime DeleteNullTime() {
  CDateTime t;
  t.SetStatus(CDateTime::invalid);
  return t;
}

bool IsOpenEnded(const CDateTime& t) { return t.GetStatus() != CDateTime::valid; }

// Replaces path with text through a temporary file; an empty text removes it.
void ReplaceFile(const std::string& path, const std::string& text) {
  if (text.empty()) {
    remove(path.c_str());
    return;
  }
  const std::string tmp = path + ".tmp";
  if (QvWriteFileNoFollow(tmp.c_str(), text, FALSE)) {
    rename(tmp.c_str(), path.c_str());
  } else {
    remove(tmp.c_str());
  }
}

// Removes the empty hour folders of a camera folder, then the camera folder
// when it is empty.
void RemoveEmptyCameraFolder(const std::string& folder) {
  std::vector<std::string> hours;
  if (!QvListDir(folder.c_str(), hours)) return;
  for (const std::string& h : hours) {
    const std::string path = folder + "/" + h;
    if (IsDir(path.c_str()) && !QvIsSymlink(path.c_str())) remove(path.c_str());
  }
  remove(folder.c_str());
}

struct LogLines {
  std::vector<SysLogItemStruct> others;  // cameras outside the mask, as they are
  std::vector<RecLogItemStruct>* spans;  // the masked cameras' spans
  DWORD64 mask;
};

void OnLine(const RecordLogEntry& e, void* context) {
  LogLines* l = static_cast<LogLines*>(context);
  const CDateTime time(e.time.year, e.time.month, e.time.day, e.time.hour, e.time.minute, e.time.second);
  const ScheduleOperation op = static_cast<ScheduleOperation>(e.operation);
  if (!((l->mask >> e.channel) & 1)) {
    l->others.push_back(SysLogItemStruct{time, op, e.channel});
    return;
  }
  std::vector<RecLogItemStruct>& list = l->spans[e.channel];
  if (op == kSCHEDULE_OPERATION_NONE) {
    if (!list.empty()) list.back().endTime = time;
    return;
  }
  list.push_back(RecLogItemStruct{time, DeleteNullTime(),
                                  op == kSCHEDULE_OPERATION_RECORD_ON_EVENT ? kSCHEDULE_OPERATION_RECORD_ON_EVENT
                                                                            : kSCHEDULE_OPERATION_RECORD_ONLY});
}

}  // namespace

void CQVPPResponder::DeleteRecordBetweenPeriod(std::vector<RecLogItemStruct>& spans, const CDateTime& start,
                                               const CDateTime& end) {
  const CDateTime now = CDateTime::GetPresentTime();
  std::vector<RecLogItemStruct> kept, added;
  for (RecLogItemStruct s : spans) {
    const bool open = IsOpenEnded(s.endTime);
    const CDateTime spanEnd = open ? now : s.endTime;
    bool split = false;
    if (end < s.startTime || start > spanEnd) {
      // untouched
    } else if (start > s.startTime && end < spanEnd) {
      added.push_back(RecLogItemStruct{end, open ? DeleteNullTime() : s.endTime, s.type});
      s.endTime = start;
      split = true;
    } else if (start > s.startTime) {
      s.endTime = start;
    } else if (end < spanEnd) {
      s.startTime = end;
    } else {
      continue;  // the range covers the span
    }
    if (open && !split) s.endTime = DeleteNullTime();
    kept.push_back(s);
  }
  kept.insert(kept.end(), added.begin(), added.end());
  spans.swap(kept);
}

void CQVPPResponder::DeleteFileBetweenPeriod(const QvString& dayFolder, int camera, const CDateTime& start,
                                             const CDateTime& end, CDateTime& cutStart, CDateTime& cutEnd) {
  cutStart = start;
  cutEnd = end;
  char name[32];
  snprintf(name, sizeof(name), "C%05d", camera);
  const std::string cameraFolder = std::string(dayFolder) + "/" + name;
  const std::string index = DayIndexPath(dayFolder, camera);
  CRecordFileManager* store = g_pRecordFileManager;
  // Pre-alarm copies, the repair and lines kept from a failed append add
  // lines under the index's append lock, not the channel's.
  const auto cut = [&] {
    CQvAutoLock appends(&StoreLineLock(index.c_str()));
    std::string text;
    if (ReadStoreFileText(index.c_str(), text)) {
      std::string kept;
      RcdScanLine line;
      for (size_t at = 0; ScanRcdLine(text, at, line);) {
        if (line.camera == camera) {
          const bool startsIn = line.start >= start && line.start <= end;
          const bool endsIn = line.end >= start && line.end <= end;
          // A token that could name anything else keeps its line and its file.
          if (startsIn && endsIn && IsSafeRcdToken(line.token)) {
            remove((cameraFolder + "/" + line.token).c_str());
            continue;
          }
          if (startsIn && !endsIn) cutEnd = line.start;
          if (!startsIn && endsIn) cutStart = line.end;
        }
        kept += FormatRcdLine(line.camera, ToRecordTime(line.start), ToRecordTime(line.end), line.token).c_str();
      }
      ReplaceFile(index, kept);
    }
  };
  // The channel's lock first, when there is a store to have one.
  if (CQvCritSec* lock = store ? store->ChannelLock(static_cast<DWORD>(camera)) : nullptr) {
    CQvAutoLock held(lock);
    cut();
  } else {
    cut();
  }
  RemoveEmptyCameraFolder(cameraFolder);
}

void CQVPPResponder::RewriteRecordLog(const QvString& path, DWORD64 mask, const CDateTime& date) {
  // Read, cut and write under the lock of the store's appends.
  CQvAutoLock lock(&RecordLogLock());
  CQvAutoLock appends(&StoreLineLock(path.c_str()));
  (void)date;
  for (auto& list : m_vRecLog) list.clear();
  LogLines lines{{}, m_vRecLog, mask};
  std::vector<std::string> unread;
  if (!ScanRecordLogRecords(path.c_str(), OnLine, &lines, &unread)) return;
  for (int c = 0; c < 64; ++c) {
    if (!((m_cutCameras >> c) & 1)) continue;
    DeleteRecordBetweenPeriod(m_vRecLog[c], m_cutStart[c], m_cutEnd[c]);
  }
  std::vector<SysLogItemStruct> out;
  for (const SysLogItemStruct& o : lines.others) {
    out.insert(FindSysLogItemInsertPos(o.logTime, out.begin(), out.end(), o.channel, o.type), o);
  }
  MergeSpanLines(out, m_vRecLog, mask, nullptr);
  // Pieces no reader takes stay, first and each on its own line: they are
  // not this deletion's to drop, and a torn one must not glue to a line.
  std::string text;
  for (const std::string& piece : unread) text += piece + "\n";
  text += FormatRecordLog(out);
  ReplaceFile(path, text);
}

void CQVPPResponder::QVPPDeleteFileRecord() {
  std::shared_ptr<CQvDayLogs> logs = CheckedDayLogs();
  if (!logs) return;
  if (!HasRight(CUserAccount::PRIVILEGE_DELETE_VIDEO_DATA)) {
    ReturnError(500);
    return;
  }
  CDateTime start, end;
  unsigned long long selected = 0;
  ReadRange(start, end, selected);
  if (start.GetStatus() != CDateTime::valid || end.GetStatus() != CDateTime::valid || end < start) {
    ReturnError(500);
    return;
  }
  const DWORD64 mask = PlaybackMask();
  m_cutCameras = selected & mask;
  {
    CQvAutoLock lock(&logs->m_csDayLog);
    logs->QueryDBStructure(mask, TRUE);
    const CDateTime first = DeleteMidnight(start), last = DeleteMidnight(end);
    for (int v = 0; v < VOLUMES_COUNT; ++v) {
      const std::string root = QvRootPath(VIDEODATA_PATH[v]);
      for (const DayLogEntry& day : logs->m_vDayLog) {
        if (day.m_Date < first || day.m_Date > last) continue;
        QvString folder;
        folder.Format("%s/%04d%02d%02d", root.c_str(), day.m_Date.GetYear(), day.m_Date.GetMonth(),
                      day.m_Date.GetDay());
        if (!IsDir(folder.c_str())) continue;
        for (int c = 0; c < 64; ++c) {
          if ((m_cutCameras >> c) & 1) DeleteFileBetweenPeriod(folder, c, start, end, m_cutStart[c], m_cutEnd[c]);
        }
        RewriteRecordLog(folder + "/record.log", mask, day.m_Date);
        remove(folder.c_str());  // only when nothing is left in it
      }
    }
    logs->m_bForceUpdate = TRUE;
  }
  QvString reply;
  reply.Format("QVPP/2.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  try {
    SendStr(reply);
  } catch (int) {
  }
}
