/*
 * Holds the logic of the backup dialog apart from its window. BackupSourceFromApp takes a snapshot
 * of the current server, engine and switches; OnInitDialog turns it into the starting state, and
 * the event handlers change that state. The choice of cameras lives in m_flags for 64 cameras,
 * while m_boxes shows 16 of them, one page at a time. CollectSelection must run before the checks,
 * since OneDayRule, OnOK and OnCalculateSize read the mask and times it sets.
 */
#include "Replon/backup/BackupDlg.h"

#include <cstdio>

#include "Replon/backup/BackupText.h"
#include "Replon/app/FileUtil.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/engine/H264Player.h"
#include "Replon/recorddb/QvDb.h"
#include "clientkit/platform/UiServices.h"

namespace replon {

namespace ck = clientkit;

namespace {

constexpr uint64_t kMiB = 1048576;

ck::CDateTime PlusMs(const ck::CDateTime& t, int ms) { return t + ck::CDateTimeSpan(0, 0, 0, ms / 1000, ms % 1000); }

// Seconds of a span, at least 1.
long long Seconds(const CDateTimeSpan& span) {
  const long long s = static_cast<long long>(span.GetTotalSeconds());
  return s > 0 ? s : 1;
}

// The bytes of the range's files that the backup's cut drops: each file
// (an item of its camera's record log) is sent whole and cut to the range
// afterwards, which keeps about its share inside the range. False when the
// record logs cannot be read (the whole files are the estimate then).
bool OutsideTheRange(CQVPPClient& client, const std::string& url, DWORD session, const CDateTime& start,
                     const CDateTime& end, uint64_t mask, uint64_t& outside) {
  outside = 0;
  // The recorder answers a day's record log once the session has its days.
  std::vector<DayLogEntry> days;
  if (!client.GetDayLogs2(url, session, days)) return false;
  const CDateTime first(start.GetYear(), start.GetMonth(), start.GetDay(), 0, 0, 0);
  for (DayLogEntry& log : days) {
    // first is midnight of the start's day; compared with start itself, a log dated at midnight
    // would be passed over for a range from 14:00. A day that begins exactly at end is left out.
    if (log.m_Date < first || !(log.m_Date < end)) continue;
    if (!client.GetRecLog(url, session, log)) return false;
    for (int c = 0; c < kDayLogSlots; ++c) {
      if (!((mask >> c) & 1)) continue;
      for (const RecordLogItem& file : log.m_RecLog[c]) {
        // A file that merely touches the range, ending at start or beginning at end, has no part
        // in it.
        if (!(file.startTime < end) || !(start < file.endTime)) continue;
        const CDateTime from = file.startTime < start ? start : file.startTime;
        const CDateTime to = end < file.endTime ? end : file.endTime;
        const long long whole = Seconds(file.endTime - file.startTime), kept = Seconds(to - from);
        if (kept >= whole) continue;
        // The file's own size: asked for a second in its middle, away
        // from the files before and after it.
        const CDateTime middle = file.startTime + CDateTimeSpan(0, 0, 0, static_cast<int>(whole / 2));
        uint64_t size = 0;
        if (!client.QueryRecSize(url, session, middle, middle + CDateTimeSpan(0, 0, 0, 1), uint64_t{1} << c, false,
                                 size)) {
          return false;
        }
        // The product comes before the division, or kept / whole would round to 0. A file of
        // 3000000 bytes and 300 s with 60 s in the range keeps 600000, so 2400000 count as
        // outside.
        outside += size - size * static_cast<uint64_t>(kept) / static_cast<uint64_t>(whole);
      }
    }
  }
  return true;
}

}  // namespace

BackupDlgSource BackupSourceFromApp(int instance) {
  BackupDlgSource s;
  CReplonApp& app = ReplonApp();
  ServerEntry* entry = app.GetCurrentServer();
  s.hasServer = entry != nullptr;
  if (entry) {
    s.serverType = entry->serverKind;
    s.remote = entry->remotePlayback != 0;
    s.address = entry->address;
    s.port = entry->port;
    s.session = entry->sessionNo;
    s.timings = entry->timings;
    if (CQvRemoteDayLogs* logs = s.remote ? entry->GetRemoteDayLogs() : nullptr) s.cameraCount = logs->CameraCount();
  }
  // An instance outside g_Engines simply gives no engine, and the times, cue points and camera
  // mask then keep the defaults of BackupDlgSource.
  CH264Player* engine =
      instance >= 0 && static_cast<size_t>(instance) < g_Engines.size() ? g_Engines[instance] : nullptr;
  if (engine) {
    s.begin = engine->GetBeginDateTime();
    s.end = engine->GetEndDateTime();
    engine->GetCuePoints(s.cueIn, s.cueOut);
    s.engineMask = engine->GetCameraMask();
    s.enginePos = !engine->GetPosRecords().empty();
  }
  if (const InstanceSwitches* sw = GetInstanceSwitches(instance)) {
    s.allowCd = sw->backupCd != 0;
    s.allowHardDisk = sw->backupHardDisk != 0;
    s.allowDvd = sw->backupDvd != 0;
    s.showSystemLog = sw->backupSystemLog != 0;
    s.showCounterLog = sw->backupCounterLog != 0;
    s.showPos = sw->backupPos != 0;
  }
  s.recordDb = &app.RecordDb();
  s.languageCode = app.GetLanguageCode();
  return s;
}

bool CBackupDlg::OnInitDialog() {
  m_bFolderEnabled = m_nMedia == 2;
  // A cue of -1 means none is set. Both cues count in milliseconds from begin, the end one too:
  // begin 10:00:00 and cueIn 90500 give 10:01:30.5, of which CollectSelection later drops the half
  // second.
  m_startPick = m_src.cueIn == -1 ? m_src.begin : PlusMs(m_src.begin, m_src.cueIn);
  m_endPick = m_src.cueOut == -1 ? m_src.end : PlusMs(m_src.begin, m_src.cueOut);
  m_nPages = 1;
  if (!m_src.hasServer) return false;
  if (m_src.serverType == 0) m_nPages = 4;
  for (int i = 0; i < 64; ++i) m_flags[i] = (m_src.engineMask >> i) & 1;
  for (int n = 0; n < 16; ++n) {
    m_boxes[n].caption = std::to_string(n + 1);
    m_boxes[n].checked = m_flags[n] != 0;
    m_boxes[n].enabled = m_flags[n] != 0;
  }
  m_bCdEnabled = m_src.allowCd;
  m_bHardDiskEnabled = m_src.allowHardDisk;
  if (!m_src.allowHardDisk) m_bFolderEnabled = false;
  m_bDvdEnabled = m_src.allowDvd;
  // Starts off each time, whatever RunBackup copied from the settings.
  m_bPosRecord = 0;
  m_bPosEnabled = m_src.enginePos;
  if (m_src.eventLogUnavailable) {
    m_bEventLog = 0;
    m_bEventLogEnabled = false;
  }
  return true;
}

void CBackupDlg::OnPageChange(int page) {
  if (page < 0 || page >= m_nPages) return;
  m_nPage = page;
  for (int n = 0; n < 16; ++n) {
    // Box 5 on page 2 is flag 37 and is captioned 38. The flags outlive the page change, so
    // choices on hidden pages still reach the mask.
    const int i = page * 16 + n;
    m_boxes[n].caption = std::to_string(i + 1);
    m_boxes[n].checked = m_flags[i] != 0;
    m_boxes[n].enabled = i < m_src.cameraCount;
  }
}

void CBackupDlg::OnCameraBox(int n) {
  if (n < 0 || n >= 16 || !m_boxes[n].enabled) return;
  int& flag = m_flags[m_nPage * 16 + n];
  flag = !flag;
  m_boxes[n].checked = flag != 0;
}

// Works on the shown page only, and a camera missing from the engine's mask keeps the state it
// had.
void CBackupDlg::OnSelectAll() {
  for (int n = 0; n < 16 && m_nPage * 16 + n < m_src.cameraCount; ++n) {
    const int i = m_nPage * 16 + n;
    if ((m_src.engineMask >> i) & 1) {
      m_boxes[n].checked = true;
      m_flags[i] = 1;
    }
  }
}

void CBackupDlg::OnDeselectAll() {
  for (int n = 0; n < 16; ++n) m_flags[m_nPage * 16 + n] = 0;
  for (int n = 0; n < 16 && m_nPage * 16 + n < m_src.cameraCount; ++n) {
    if ((m_src.engineMask >> (m_nPage * 16 + n)) & 1) m_boxes[n].checked = false;
  }
}

void CBackupDlg::SetMedia(int media) {
  m_nMedia = media;
  m_bFolderEnabled = media == 2 && m_bHardDiskEnabled;
}

void CBackupDlg::CollectSelection() {
  m_cameraMask = 0;
  for (int i = 0; i < 64; ++i) {
    // The 1 is widened to 64 bits first; shifting a plain int by 32 or more is undefined.
    if (m_flags[i]) m_cameraMask |= uint64_t(1) << i;
  }
  m_start = ck::CDateTime(m_startPick.GetYear(), m_startPick.GetMonth(), m_startPick.GetDay(), m_startPick.GetHour(),
                          m_startPick.GetMinute(), m_startPick.GetSecond());
  m_end = ck::CDateTime(m_endPick.GetYear(), m_endPick.GetMonth(), m_endPick.GetDay(), m_endPick.GetHour(),
                        m_endPick.GetMinute(), m_endPick.GetSecond());
}

void CBackupDlg::Warn(UINT id) {
  ck::Ui().MessageBox(0, BackupText(id), BackupText(204), ck::MB_OK | ck::MB_ICONWARNING);
}

bool CBackupDlg::OneDayRule() {
  if (m_src.serverType != 1) return true;
  const ck::CDateTime startDay(m_start.GetYear(), m_start.GetMonth(), m_start.GetDay(), 0, 0, 0);
  const ck::CDateTime endDay(m_end.GetYear(), m_end.GetMonth(), m_end.GetDay(), 0, 0, 0);
  // The rule goes by calendar days, not by hours: from the 3rd at 00:00 to the 4th at 23:59
  // passes, the 3rd at 23:00 to the 5th at 01:00 does not. An end on an earlier day fails here
  // too, before OnOK compares the times.
  if (endDay == startDay || endDay == startDay + ck::CDateTimeSpan(1, 0, 0, 0)) return true;
  Warn(33139);
  return false;
}

bool CBackupDlg::OnOK() {
  CollectSelection();
  if (!OneDayRule()) return false;
  // Equal times are refused as well, and since whole seconds are compared, so is a range within
  // one second.
  if (!(m_start < m_end)) {
    Warn(104);
    return false;
  }
  if (m_cameraMask == 0) {
    Warn(103);
    return false;
  }
  return true;
}

long long CBackupDlg::OnCalculateSize() {
  if (!m_src.hasServer) return -1;
  CollectSelection();
  if (!OneDayRule()) return -1;
  uint64_t total = 0;
  if (m_src.remote) {
    CQVPPClient client;
    client.SetPort(static_cast<int>(m_src.port));
    client.SetTimings(m_src.timings);
    const std::string url = "qvpp://" + m_src.address + "/";
    uint64_t size = 0;
    if (client.QueryRecSize(url, m_src.session, m_start, m_end, m_cameraMask, true, size)) {
      total = size;
      // The backup cuts its files to the range: the estimate is the cut's.
      uint64_t outside = 0;
      // A failed reading of the record logs leaves the larger estimate standing. The comparison
      // keeps the unsigned subtraction from wrapping when the part outside exceeds the total.
      if (OutsideTheRange(client, url, m_src.session, m_start, m_end, m_cameraMask, outside) && outside < total)
        total -= outside;
    }
  } else {
    total = GetExecutableEnvironmentSize(m_src.languageCode);
    CQvFileRecordQuery query(m_src.recordDb);
    if (query.IsDbReady() == 0) {
      ck::Ui().MessageBox(0, BackupText(102), std::string(), ck::MB_OK);
      return -1;
    }
    for (int i = 0; i < 64; ++i) {
      if (!((m_cameraMask >> i) & 1)) continue;
      int count = 0;
      LocalRecordFilter filter;
      filter.camera = i;
      filter.start = m_start;
      filter.end = m_end;
      filter.count = &count;
      // Query gives the number of hits through filter.count; a camera whose query fails adds
      // nothing. Files count whole, with no deduction for parts outside the range.
      if (!query.Query(filter)) continue;
      LocalRecordFile file;
      for (int k = 0; k < count && query.GetRecord(k, file); ++k) total += GetFileSize64(file.path);
    }
  }
  // Flat allowances, not measured sizes: event and system logs together add 1572864 bytes.
  if (m_bCounterLog) total += kMiB;
  if (m_bEventLog) total += kMiB;
  if (m_bSystemLog) total += kMiB / 2;
  if (m_bPosRecord) total += kMiB;
  ck::Ui().MessageBox(0, BackupTextWithSize(211, total), BackupText(212), ck::MB_OK | ck::MB_ICONINFORMATION);
  return static_cast<long long>(total);
}

}  // namespace replon
