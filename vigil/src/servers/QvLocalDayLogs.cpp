/*
 * Builds the list of recorded days and their contents from the recording folders on all volumes.
 * QueryDBStructure must run first: it reads the record.log of each recording folder through a
 * callback, spreads the lines over days and cameras, and settles the order of the days.
 * QueryRecordLog then takes an index into that sorted list and fills one day's recorded spans from
 * the day index files. Both apply the caller's camera mask, in which bit n stands for camera n.
 */
#include "servers/QvLocalDayLogs.h"

#include <algorithm>
#include <cstdio>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/StoreFileIO_linux.h"
#include "formats/DayIndexReader.h"
#include "record/RecordFileManager.h"
#include "record/RecordingHelper.h"

namespace {

// Spans and items for an entry's camera slot; false outside 0..63.
bool InSlots(int camera) { return camera >= 0 && camera < kDayLogSlots; }
// InSlots comes first because a shift by a negative count or by 64 and more is undefined. With
// mask 0x5 cameras 0 and 2 pass, camera 1 does not.
bool Allowed(DWORD64 mask, int camera) { return InSlots(camera) && ((mask >> camera) & 1); }

struct RecordLogContext {
  CQvDayLogs* logs;
  DWORD64 mask;
};

void OnRecordLogLine(const RecordLogEntry& e, void* context) {
  RecordLogContext* c = static_cast<RecordLogContext*>(context);
  CQvDayLogs* logs = c->logs;
  // The line's own date, not its folder, decides its day.
  int index = -1;
  // A line with an impossible date opens no day: index stays -1, yet its camera still counts
  // towards m_nChannelCount below.
  if (e.time.month >= 1 && e.time.month <= 12 && e.time.day >= 1 && e.time.day <= 31) {
    CDateTime date;
    date.SetDate(e.time.year, e.time.month, e.time.day);
    if (!logs->IsDayLogExist(date, index)) {
      DayLogEntry entry;
      entry.m_Date = date;
      logs->m_vDayLog.push_back(entry);
      // The place is kept as an index, not a pointer, because push_back may move the entries.
      index = static_cast<int>(logs->m_vDayLog.size()) - 1;
    }
  }
  if (!Allowed(c->mask, e.channel)) return;
  // Channel 5 alone makes the count 6, so loops up to the count reach the highest camera seen.
  logs->m_nChannelCount = std::max(logs->m_nChannelCount, e.channel + 1);
  if (index < 0) return;
  SystemLogItem item;
  item.logTime = CDateTime(e.time.year, e.time.month, e.time.day, e.time.hour, e.time.minute, e.time.second);
  item.type = static_cast<ScheduleOperation>(e.operation);
  logs->m_vDayLog[index].m_SysLog[e.channel].push_back(item);
}

std::vector<std::string> Volumes() {
  std::vector<std::string> roots;
  for (int i = 0; i < VOLUMES_COUNT; ++i) roots.push_back(QvRootPath(VIDEODATA_PATH[i]));
  return roots;
}

}  // namespace

// ---- CQvLocalDayLogs ------------------------------------------------------------

BOOL CQvLocalDayLogs::QueryDBStructure(DWORD64 mask, BOOL bCalledForBackup) {
  m_vDayLog.clear();
  RecordLogContext context{this, mask};
  for (const std::string& root : Volumes()) {
    std::vector<std::string> names;
    QvListDir(root.c_str(), names);
    for (const std::string& name : names) {
      if (!IsRecordDir(name.c_str(), root.c_str(), FALSE)) continue;
      ScanRecordLogRecords((root + "/" + name + "/record.log").c_str(), OnRecordLogLine, &context);
    }
  }
  if (!bCalledForBackup) {
    // The open recording of today ends now for the client.
    const CDateTime now = CDateTime::GetPresentTime();
    CDateTime today;
    today.SetDate(now.GetYear(), now.GetMonth(), now.GetDay());
    int index = -1;
    CRecordFileManager* store = g_pRecordFileManager;
    if (store && IsDayLogExist(today, index)) {
      for (int c = 0; c < NUM_OF_IPCAM.load() && c < kDayLogSlots; ++c) {
        if (!Allowed(mask, c) || !store->IsStarted(c)) continue;
        SystemLogItem item;
        item.logTime = now;
        m_vDayLog[index].m_SysLog[c].push_back(item);
      }
    }
  }
  // Sorting waits until here because an index from IsDayLogExist holds only while the days stay in
  // place.
  std::stable_sort(m_vDayLog.begin(), m_vDayLog.end());
  for (DayLogEntry& entry : m_vDayLog) {
    for (int c = 0; c < NUM_OF_IPCAM.load() && c < kDayLogSlots; ++c) {
      std::stable_sort(entry.m_SysLog[c].begin(), entry.m_SysLog[c].end());
    }
  }
  m_bStructInit = TRUE;
  m_bForceUpdate = FALSE;
  return TRUE;
}

BOOL CQvLocalDayLogs::QueryEventLog(int) { return TRUE; }

BOOL CQvLocalDayLogs::QueryRecordLog(int nEntry, DWORD64 mask) {
  if (nEntry < 0 || nEntry >= static_cast<int>(m_vDayLog.size())) return FALSE;
  DayLogEntry& entry = m_vDayLog[nEntry];
  const int cameras = std::min(m_nChannelCount, kDayLogSlots);
  // Emptied first, so asking for the same day again does not double its spans.
  for (int c = 0; c < cameras; ++c) entry.m_RecLog[c].clear();
  char day[16];
  // Names the day's folder: 5 March 2024 gives 20240305.
  snprintf(day, sizeof(day), "%04d%02d%02d", entry.m_Date.GetYear(), entry.m_Date.GetMonth(), entry.m_Date.GetDay());
  for (const std::string& root : Volumes()) {
    for (int c = 0; c < cameras; ++c) {
      std::string text;
      if (!ReadStoreFileText(DayIndexPath(root + "/" + day, c).c_str(), text)) continue;
      RcdScanLine line;
      for (size_t at = 0; ScanRcdLine(text, at, line);) {
        // A line counts for its own camera, whichever file holds it.
        if (line.camera >= cameras || !Allowed(mask, line.camera)) continue;
        entry.m_RecLog[line.camera].push_back(RecordLogItem{line.start, line.end});
      }
    }
  }
  entry.m_bRecInit = TRUE;
  return TRUE;
}
