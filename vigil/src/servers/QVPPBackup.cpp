// Backups over QVPP: the size query, the session's workspace with the cut
// indexes and the file list, the downloads and the end of a backup. Record
// files are never copied: the list names them in the store.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "base/utils_files.h"
#include "core/UserList.h"
#include "services/BackupPrepare.h"
#include "formats/DataSource.h"
#include "formats/QvDayLog.h"
#include "formats/RecordNames.h"
#include "servers/QVPPResponder.h"

// One lock for all responders: a download holds it for its whole transfer, so downloads run one
// after another across sessions.
CQvCritSec CQVPPResponder::m_CritSecBackup;

namespace {

constexpr int kChunk = 10240;
constexpr unsigned int kWorkspaceMode = 0755;

QvString DayName(const CDateTime& t) {
  QvString s;
  s.Format("%04d%02d%02d", t.GetYear(), t.GetMonth(), t.GetDay());
  return s;
}

// Keeps only the date, so that two times of the same day compare equal.
CDateTime Midnight(const CDateTime& t) {
  CDateTime d;
  d.SetDate(t.GetYear(), t.GetMonth(), t.GetDay());
  return d;
}

// An end time that is not valid marks a recording span that has not ended; NullTime makes such an
// end.
bool IsOpen(const CDateTime& t) { return t.GetStatus() != CDateTime::valid; }

CDateTime NullTime() {
  CDateTime t;
  t.SetStatus(CDateTime::invalid);
  return t;
}

bool EndsWith(const QvString& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The canonical form of path when it lies strictly below root (also
// canonical); empty otherwise.
std::string Below(const std::string& path, const std::string& root) {
  char real[4096], base[4096];
  // realpath resolves symbolic links, so a link inside root that leads out of it fails the prefix
  // test. It also needs the path to exist: a missing file gives the empty string too.
  if (!realpath(path.c_str(), real) || !realpath(root.c_str(), base)) return std::string();
  // The slash added to the root keeps "/a/bc" from counting as below "/a/b", and root itself from
  // counting as below root.
  const std::string r = real, b = std::string(base) + "/";
  return r.compare(0, b.size(), b) == 0 ? r : std::string();
}

// Compares whole path components: "a/../b" and a trailing "/.." are found, while a name such as
// "a..b" passes.
bool HasDotDot(const QvString& name) {
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    if (name.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..") return true;
    if (slash == std::string::npos) return false;
    start = slash + 1;
  }
}

}  // namespace

// Looks the account up on every call, so a user name that is no longer found has no right, even
// while its session lasts.
bool CQVPPResponder::HasRight(CUserAccount::UserPrivilege right) {
  CUserAccount account;
  return g_UserList.GetUserAccount(m_UserSession.username.c_str(), &account) && account.HasPrivilege(right);
}

// The empty string means that the session has no workspace folder; callers test for that instead
// of checking the disk themselves.
QvString CQVPPResponder::FindBackupTempDir(DWORD userSessionNo) {
  const QvString folder = CQVPPServer::BackupFolderOf(userSessionNo);
  return IsDir(folder.c_str()) ? folder : QvString();
}

// ---- Size ----------------------------------------------------------------------------

void CQVPPResponder::QVPPQueryFileRecordSize() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  CDateTime start, end;
  unsigned long long selected = 0;
  ReadRange(start, end, selected);
  // Cameras outside the playback mask are dropped without an error; the size then covers only the
  // rest.
  const DWORD64 cameras = selected & PlaybackMask();
  unsigned long long total = 0;
  // A range with an invalid end skips the search, and the reply is still a 200 with a size of 0.
  if (start.GetStatus() == CDateTime::valid && end.GetStatus() == CDateTime::valid) {
    for (DWORD c = 0; c < 64; ++c) {
      if (!((cameras >> c) & 1)) continue;
      std::unique_ptr<CFileDataSource> source;
      SearchDatabase(start, end, c, source);
      if (!source) continue;
      for (const H264FileInfo& f : source->m_vH264File) {
        FILE* fp = fopen(f.H264FileName.c_str(), "rb");
        if (!fp) continue;
        // Adds the size of the whole file, even where only part of it lies in the range, as a
        // download also sends files whole. Files that cannot be opened add nothing.
        if (fseeko(fp, 0, SEEK_END) == 0) {
          const off_t size = ftello(fp);
          if (size > 0) total += static_cast<unsigned long long>(size);
        }
        fclose(fp);
      }
    }
  }
  QvString reply;
  reply.Format("QVPP/2.0 200 OK\r\nCSeq: %d\r\nQueryFileRecordSize: %llu\r\n\r\n", m_nSeq, total);
  SendStr(reply);
}

// ---- Workspace -------------------------------------------------------------------

void CQVPPResponder::OrganizeRecordLog(CQvDayLogs* logs, const CDateTime& start, const CDateTime& end) {
  const CDateTime first = Midnight(start), last = Midnight(end);
  for (const DayLogEntry& day : logs->m_vDayLog) {
    if (day.m_Date < first || day.m_Date > last) continue;
    for (int c = 0; c < 64; ++c) {
      for (const SystemLogItem& item : day.m_SysLog[c]) {
        if (item.type == kSCHEDULE_OPERATION_NONE) {
          // A NONE with no span before it has nothing to close and is dropped.
          if (!m_vRecLog[c].empty()) m_vRecLog[c].back().endTime = item.logTime;
          continue;
        }
        RecLogItemStruct span;
        span.startTime = item.logTime;
        span.endTime = NullTime();
        // Only the event type is kept apart; all other recording types become RECORD_ONLY.
        span.type = item.type == kSCHEDULE_OPERATION_RECORD_ON_EVENT ? kSCHEDULE_OPERATION_RECORD_ON_EVENT
                                                                     : kSCHEDULE_OPERATION_RECORD_ONLY;
        m_vRecLog[c].push_back(span);
      }
    }
  }
}

// Clips the spans to the range and drops those outside it; one that only touches an edge stays. An
// open span counts as lasting until now. With a span open since 08:00 and now 12:00, the range
// 09:00 to 10:00 gives 09:00 to 10:00, closed, while 09:00 to 13:00 gives a start of 09:00 and
// leaves the end open.
void CQVPPResponder::SelectRecordBetweenPeriod(std::vector<RecLogItemStruct>& spans, const CDateTime& start,
                                               const CDateTime& end) {
  const CDateTime now = CDateTime::GetPresentTime();
  std::vector<RecLogItemStruct> kept;
  for (RecLogItemStruct s : spans) {
    const bool open = IsOpen(s.endTime);
    const CDateTime spanEnd = open ? now : s.endTime;
    if (end < s.startTime || start > spanEnd) continue;
    bool endSet = false;
    if (start > s.startTime && end < spanEnd) {
      s.startTime = start;
      s.endTime = end;
      endSet = true;
    } else if (start > s.startTime) {
      s.startTime = start;
    } else if (end < spanEnd) {
      s.endTime = end;
      endSet = true;
    }
    if (open && !endSet) s.endTime = NullTime();
    kept.push_back(s);
  }
  spans.swap(kept);
}

// Keeps the lines ordered by time, then type, then channel. The scan is linear and expects the
// lines from first on to be in that order already; an equal line ends up behind the new one.
std::vector<SysLogItemStruct>::iterator FindSysLogItemInsertPos(const CDateTime& time,
                                                                std::vector<SysLogItemStruct>::iterator first,
                                                                std::vector<SysLogItemStruct>::iterator last,
                                                                int channel, ScheduleOperation type) {
  while (first != last && first->logTime < time) ++first;
  while (first != last && first->logTime == time &&
         (first->type < type || (first->type == type && first->channel < channel))) {
    ++first;
  }
  return first;
}

// Writes each span of the masked cameras as a start line and, unless it is open, a NONE line at
// its end. spans points to 64 lists, one per camera; a null onDay takes every day. Lines are not
// cut at midnight: a span from 23:00 to 01:00 appears with both its lines in the logs of both
// days.
void MergeSpanLines(std::vector<SysLogItemStruct>& lines, const std::vector<RecLogItemStruct>* spans, DWORD64 mask,
                    const CDateTime* onDay) {
  for (int c = 0; c < 64; ++c) {
    if (!((mask >> c) & 1)) continue;
    for (const RecLogItemStruct& s : spans[c]) {
      // Only the spans that touch the day.
      if (onDay && *onDay < Midnight(s.startTime)) continue;
      // An open span has no last day, so it belongs to each day from its start on.
      if (onDay && !IsOpen(s.endTime) && *onDay > Midnight(s.endTime)) continue;
      // The insertion may move the vector's storage, so the search for the end line goes on from
      // the iterator that insert returns.
      auto at = lines.insert(FindSysLogItemInsertPos(s.startTime, lines.begin(), lines.end(), c, s.type),
                             SysLogItemStruct{s.startTime, s.type, c});
      if (!IsOpen(s.endTime)) {
        // Searching from at + 1 puts the end behind its own start even when both carry the same
        // time.
        lines.insert(FindSysLogItemInsertPos(s.endTime, at + 1, lines.end(), c, kSCHEDULE_OPERATION_NONE),
                     SysLogItemStruct{s.endTime, kSCHEDULE_OPERATION_NONE, c});
      }
    }
  }
}

std::string FormatRecordLog(const std::vector<SysLogItemStruct>& lines) {
  std::string text;
  for (const SysLogItemStruct& l : lines) {
    RecordLogEntry e;
    e.time = ToRecordTime(l.logTime);
    e.time.ms = 0;
    e.channel = l.channel;
    e.operation = static_cast<int>(l.type);
    text += FormatRecordLogLine(e).c_str();
  }
  return text;
}

BOOL CQVPPResponder::UpdateRecordLog(const char* path, DWORD64 cameras, const CDateTime& date, BOOL bIsBackup) {
  std::vector<SysLogItemStruct> lines;
  const CDateTime day = Midnight(date);
  // Outside a backup the camera selection is ignored and all 64 lists are written.
  MergeSpanLines(lines, m_vRecLog, bIsBackup ? cameras : ~0ull, &day);
  if (lines.empty()) {
    // A day without spans leaves no file behind, and FALSE keeps the caller from listing one.
    remove(path);
    return FALSE;
  }
  return QvWriteFileNoFollow(path, FormatRecordLog(lines), FALSE);
}

BOOL CQVPPResponder::PrepareFileRecord(int channel, CBackupInfo& info, const CDateTime& start, const CDateTime& end,
                                       const QvString& folder) {
  std::unique_ptr<CFileDataSource> source;
  SearchDatabase(start, end, static_cast<DWORD>(channel), source);
  if (!source) {
    printf("pFileDataSrc == NULL\n");
    return FALSE;
  }
  if (folder.empty()) return FALSE;
  for (const H264FileInfo& f : source->m_vH264File) {
    // Record files are listed under their full path in the store, workspace files by a path
    // relative to the session's folder; QVPPBackup tells the two apart by the ending of the name.
    info.Add(f.H264FileName);
    // The start decides the day: a file running over midnight is indexed under the day it began.
    const QvString day = DayName(f.startDateTime);
    QvMakeDir((std::string(folder) + "/" + day).c_str(), kWorkspaceMode);
    const std::string rcd = DayIndexPath(day, channel);
    // The search takes only "HH/name" tokens (IsSafeRcdToken): the path ends
    // in the line's hour folder and file name.
    const size_t slash = f.H264FileName.rfind('/');
    // A path ending in "/14/a.264" has its last slash behind "14", so the token is "14/a.264", the
    // hour 14 and the file name "a.264". The test for less than 2 comes first because slash - 2
    // would wrap around.
    if (slash == std::string::npos || slash < 2 || !IsSafeRcdToken(f.H264FileName.substr(slash - 2))) continue;
    RcdEntry entry;
    entry.channel = channel;
    entry.start = ToRecordTime(f.startDateTime);
    entry.end = ToRecordTime(f.endDateTime);
    entry.hour = atoi(f.H264FileName.substr(slash - 2, 2).c_str());
    entry.fileName = f.H264FileName.substr(slash + 1);
    const QvString line = FormatRcdLine(entry);
    // Files of the same day and channel share one index, so lines are appended and never overwrite
    // the file.
    if (!QvAppendFileNoFollow((std::string(folder) + "/" + rcd).c_str(), line)) return FALSE;
    // The index is listed once, however many files it names.
    if (!info.Contains(rcd.c_str())) info.Add(rcd.c_str());
  }
  return TRUE;
}

BOOL CQVPPResponder::PrepareRecordLog(CQvDayLogs* logs, CBackupInfo& info, const CDateTime& start, const CDateTime& end,
                                      DWORD64 cameras, const QvString& folder) {
  if (folder.empty()) return FALSE;
  const CDateTime first = Midnight(start), last = Midnight(end);
  for (const DayLogEntry& day : logs->m_vDayLog) {
    if (day.m_Date < first || day.m_Date > last) continue;
    const QvString name = DayName(day.m_Date);
    QvMakeDir((std::string(folder) + "/" + name).c_str(), kWorkspaceMode);
    for (int c = 0; c < 64; ++c) {
      // Runs for each day with the same range; closed spans that were already clipped come out
      // unchanged.
      if ((cameras >> c) & 1) SelectRecordBetweenPeriod(m_vRecLog[c], start, end);
    }
    if (UpdateRecordLog((std::string(folder) + "/" + name + "/record.log").c_str(), cameras, day.m_Date, TRUE)) {
      info.Add(QvString(std::string(name) + "/record.log"));
    }
  }
  return TRUE;
}

void CQVPPResponder::QVPPBackupInit() {
  std::shared_ptr<CQvDayLogs> logs = CheckedDayLogs();
  if (!logs) return;
  const DWORD no = m_UserSession.sessionNo;
  if (!HasRight(CUserAccount::PRIVILEGE_BACKUP_VIDEO_DATA)) {
    ReturnError(500);
    return;
  }
  const char* header = m_RequestHeader.c_str();
  CDateTime start, end;
  unsigned long long selected = 0;
  ReadRange(start, end, selected);
  DWORD events = 0, pos = 0;
  GetOptionAsDWORD(header, "Include-EventLog:", events);
  GetOptionAsDWORD(header, "Include-PosRecord:", pos);
  const DWORD64 mask = PlaybackMask();
  const DWORD64 cameras = selected & mask;

  auto failed = [&] {
    QvString reply;
    reply.Format("QVPP/2.0 %d OK\r\nCSeq: %d\r\n\r\n", QVPP_ERROR_GET_BACKUP_INFO_FAILED, m_nSeq);
    SendStr(reply);
  };
  // A range that ends before it starts backs nothing up.
  if (start.GetStatus() != CDateTime::valid || end.GetStatus() != CDateTime::valid || end < start) {
    failed();
    return;
  }
  CBackupInfo info;
  // A repeated backup starts from an empty workspace: old index lines
  // would be listed again.
  CQVPPServer::RemoveBackupFolder(no);
  const QvString folder = CQVPPServer::BackupFolderOf(no);
  QvMakeDir(folder.c_str(), kWorkspaceMode);
  BOOL ok = TRUE;
  {
    // Held from the query to the last record.log, because both OrganizeRecordLog and
    // PrepareRecordLog walk the list of days.
    CQvAutoLock lock(&logs->m_csDayLog);
    logs->QueryDBStructure(mask, TRUE);
    // Spans left from an earlier backup would otherwise be merged into the new logs.
    for (auto& list : m_vRecLog) list.clear();
    OrganizeRecordLog(logs.get(), start, end);
    // Empty if the folder could not be made; PrepareRecordLog then returns FALSE and the request
    // fails.
    const QvString existing = FindBackupTempDir(no);
    for (int c = 0; c < 64; ++c) {
      // The result is ignored on purpose of the loop: a camera whose search yields no source does
      // not end the backup for the others.
      if ((cameras >> c) & 1) PrepareFileRecord(c, info, start, end, existing);
    }
    ok = PrepareRecordLog(logs.get(), info, start, end, cameras, existing);
  }
  if (ok && events) {
    ok = PrepareEventLog(QvString(), folder, start, end, cameras);
    if (ok) info.Add("EventLog.db");
  }
  if (ok && pos) ok = PreparePosRecord(info, folder, start, end, cameras);
  if (!ok) {
    failed();
    return;
  }
  // Stored before the list goes out: the client may ask for its first file at once, and QVPPBackup
  // serves only names in this list.
  m_pServer->SetBackupList(no, info.m_vFileList);
  CMemOutStream body(1024);
  info.SerializeTo(body);
  SendBody(body);
}

// ---- Downloads --------------------------------------------------------------------

void CQVPPResponder::QVPPBackup() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  if (!HasRight(CUserAccount::PRIVILEGE_BACKUP_VIDEO_DATA)) {
    ReturnError(500);
    return;
  }
  // Taken only now: a request without session or right must never queue
  // behind a running download.
  CQvAutoLock lock(&m_CritSecBackup);
  const DWORD no = m_UserSession.sessionNo;
  QvString name;
  GetOptionAsStringLine(m_RequestHeader.c_str(), "File-Fullpath:", name);
  // These endings mark the files made in the workspace; any other name is taken as a record file
  // in the store.
  const bool relative =
      EndsWith(name, "rcd") || EndsWith(name, "log") || EndsWith(name, ".db") || EndsWith(name, "xml");
  std::string path;
  if (relative) {
    const QvString folder = FindBackupTempDir(no);
    if (folder.empty()) {
      ReturnError(701);
      return;
    }
    // A name that fails a test leaves path empty, which is handled below like a file that does not
    // exist.
    if (!name.empty() && name[0] != '/' && !HasDotDot(name)) path = Below(std::string(folder) + "/" + name, folder);
  } else if (!HasDotDot(name)) {
    path = Below(name, QvRootPath(VIDEODATA_PATH[0]));
  }
  // Only what the session's last list named, resolved inside its place.
  if (!m_pServer->InBackupList(no, name)) path.clear();
  FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "rb");
  long long size = 0;
  if (f && fseeko(f, 0, SEEK_END) == 0) {
    size = ftello(f);
    fseeko(f, 0, SEEK_SET);
  }
  if (!f) QV_ASSERT_FAILF("backup of %s: no such file to serve", name.c_str());
  if (size < 0) size = 0;
  QvString head;
  // Without a file the head still says 200, with a length of 0 and no body after it.
  head.Format("QVPP/2.0 200 OK\r\nCSeq: %d\r\nContent-Length: %lld\r\n\r\n", m_nSeq, size);
  // A client that stops reading ends its transfer at the deadline and gives
  // the lock back.
  SetSendTimeout(m_pServer->GetTimings().backupSendDeadlineMs);
  try {
    SendStr(head);
    char buf[kChunk];
    long long left = size;
    // left holds the body to the announced length even if the file grows meanwhile: 25,000 bytes
    // go out as 10,240, 10,240 and 4,520. A file that has become shorter ends the loop at the
    // empty read.
    while (f && left > 0) {
      const size_t n = fread(buf, 1, static_cast<size_t>(std::min<long long>(left, kChunk)), f);
      if (n == 0) break;
      Send(buf, static_cast<int>(n));
      left -= static_cast<long long>(n);
    }
  } catch (int) {
  }
  if (f) fclose(f);
}

void CQVPPResponder::QVPPBackupUninit() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  const DWORD no = m_UserSession.sessionNo;
  // Ending a backup twice, or one that was never prepared, is answered with 701.
  if (FindBackupTempDir(no).empty()) {
    ReturnError(701);
    return;
  }
  CQVPPServer::RemoveBackupFolder(no);
  // Removing the folder takes away only the workspace files; the emptied list also ends access to
  // the record files, which lie in the store.
  m_pServer->SetBackupList(no, {});
  QvString reply;
  reply.Format("QVPP/2.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  SendStr(reply);
}
