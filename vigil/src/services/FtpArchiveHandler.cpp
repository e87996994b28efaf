#include "services/FtpArchiveHandler.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FtpClient/FtpClient.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_text.h"
#include "formats/RecordNames.h"
#include "services/ArchiveJournal.h"
#include "services/ArchivePrepare.h"
#include "services/ArchiveTimings.h"

namespace {

std::atomic<int> g_turnMs{2000};
std::atomic<int> g_tickMs{500};

// "YYYYMMDD/C%05d/hh/C%05dA<start>.dat" of an upload entry.
std::string RelativeRecordPath(const UploadItem& item) {
  LARGE_INTEGER li;
  li.QuadPart = item.startTime;
  CDateTime t;
  t = li;
  char buf[128];
  snprintf(buf, sizeof(buf), "%04d%02d%02d/C%05d/%02d/C%05dA%04d%02d%02d%02d%02d%02d%03d.dat", t.GetYear(),
           t.GetMonth(), t.GetDay(), item.channel, t.GetHour(), item.channel, t.GetYear(), t.GetMonth(), t.GetDay(),
           t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMilliSecond());
  return buf;
}

bool HasContent(const char* path) { return QvIsFile(path) && QvFileSize(path) > 0; }

void Tick(int& reconnectCount) {
  SleepMs(static_cast<DWORD>(g_tickMs.load()));
  reconnectCount = (reconnectCount + 1) & RECONNECT_INTERVAL;
}

}  // namespace

ArchiveTimings GetArchiveTimings() {
  ArchiveTimings t;
  t.turnMs = g_turnMs.load();
  t.tickMs = g_tickMs.load();
  return t;
}

void SetArchiveTimings(const ArchiveTimings& t) {
  if (t.turnMs > 0) g_turnMs = t.turnMs;
  if (t.tickMs > 0) g_tickMs = t.tickMs;
}

FtpArchiveHandler::FtpArchiveHandler()
    : m_worker(nullptr), m_dwParam(0), curr(m_upfiles.end()), m_Status(kARCHIVE_NONE), m_ErrorStatus(kARCHIVE_NONE) {}

FtpArchiveHandler::~FtpArchiveHandler() { StopArchive(nullptr); }

bool FtpArchiveHandler::isRunning() {
  CQvAutoLock lock(&m_cs);
  return m_worker != nullptr;
}

BOOL FtpArchiveHandler::NeedStop() {
  CQvAutoLock lock(&m_csParam);
  return m_dwParam == 1;
}

ARCHIVE_STATUS FtpArchiveHandler::GetArchiveStatus() { return isRunning() ? m_Status.load() : kARCHIVE_NONE; }

ARCHIVE_STATUS FtpArchiveHandler::GetArchiveErrorStatus() { return isRunning() ? m_ErrorStatus.load() : kARCHIVE_NONE; }

BOOL FtpArchiveHandler::SetArchiveServer(IArchiveServerSetting* s) {
  if (s == nullptr || s->type != kARCHIVE_FTP) return FALSE;
  if (m_ArchiveServerSetting == nullptr) {
    m_ArchiveServerSetting = CreateArchiveServerSetting(kARCHIVE_FTP);
    if (m_ArchiveServerSetting == nullptr) return FALSE;
  }
  IArchiveServerSetting* d = m_ArchiveServerSetting;
  snprintf(d->host, sizeof(d->host), "%.127s", s->host);
  d->port = s->port;
  snprintf(d->username, sizeof(d->username), "%.31s", s->username);
  snprintf(d->password, sizeof(d->password), "%.31s", s->password);
  snprintf(d->remote_path, sizeof(d->remote_path), "%.255s", s->remote_path);
  return TRUE;
}

IArchiveServerSetting* FtpArchiveHandler::GetArchiveServer() {
  if (m_ArchiveServerSetting == nullptr) return nullptr;
  IArchiveServerSetting* copy = CreateArchiveServerSetting(kARCHIVE_FTP);
  if (copy != nullptr) *copy = *m_ArchiveServerSetting;
  return copy;
}

BOOL FtpArchiveHandler::StartArchive(cb_alert alert) {
  if (m_ArchiveServerSetting == nullptr) return FALSE;
  if (m_StartTime.GetStatus() != CDateTime::valid || m_EndTime.GetStatus() != CDateTime::valid) return FALSE;
  if (isRunning()) return TRUE;

  char* workspace = m_ArchiveServerSetting->local_workspace;
  if (!PrepareWorkingSpace(workspace, sizeof(m_ArchiveServerSetting->local_workspace))) return FALSE;

  std::vector<int> cameras;
  for (int i = 0; i < ARCHIVE_CAMERA_COUNT; ++i) {
    if (m_ArchiveChannels[i]) cameras.push_back(i);
  }
  const CDateTime yesterday = CDateTime::GetPresentTime() - CDateTimeSpan(1, 0, 0, 0);
  const bool endOfDay = m_EndTime.GetHour() == 23 && m_EndTime.GetMinute() == 59;
  CDateTime start(yesterday.GetYear(), yesterday.GetMonth(), yesterday.GetDay(), m_StartTime.GetHour(),
                  m_StartTime.GetMinute(), 0, 0);
  CDateTime end(yesterday.GetYear(), yesterday.GetMonth(), yesterday.GetDay(), m_EndTime.GetHour(),
                m_EndTime.GetMinute(), endOfDay ? 59 : 0, endOfDay ? 999 : 0);
  // A window that ends before it starts crosses midnight: it began the day
  // before yesterday.
  if (end < start) start = start - CDateTimeSpan(1, 0, 0, 0);

  std::list<UploadItem> files;
  if (!PrepareRecordlog(start, end, cameras, workspace) || !PrepareRcd(start, end, cameras, workspace, files)) {
    CleanWorkspace(workspace);
    workspace[0] = '\0';
    return FALSE;
  }
  PreparePOSDataBase(start, end, workspace, cameras);
  std::vector<std::string> names;
  for (const UploadItem& item : files) names.push_back(RelativeRecordPath(item));
  ArchiveJournalStart(ServerText(*m_ArchiveServerSetting), workspace, names);
  m_upfiles.swap(files);
  curr = m_upfiles.end();
  m_archiveTime1 = start;
  m_archiveTime2 = end;
  if (alert != nullptr) alert(1);

  {
    CQvAutoLock lock(&m_csParam);
    m_dwParam = 0;
  }
  // The turn that started the run reads the new run's status, never the
  // end of one that was stopped without being reclaimed.
  m_Status = kARCHIVE_RUNNING;
  CQvAutoLock lock(&m_cs);
  m_worker = new CWorker(this);
  if (!m_worker->Create()) {
    delete m_worker;
    m_worker = nullptr;
    m_Status = kARCHIVE_NONE;
    ArchiveJournalEnd();
    return FALSE;
  }
  return TRUE;
}

BOOL FtpArchiveHandler::StopArchive(cb_alert) {
  CWorker* w;
  {
    CQvAutoLock lock(&m_cs);
    w = m_worker;
  }
  BOOL stopped = FALSE;
  if (w != nullptr) {
    {
      CQvAutoLock lock(&m_csParam);
      m_dwParam = 1;
    }
    // The worker notices within a tick, a chunk or one bounded wait.
    const FtpTimings ft = FtpGetTimings();
    w->Close(static_cast<DWORD>(ft.stallLimitMs) * 2 + 10000, TRUE);
    delete w;
    CQvAutoLock lock(&m_cs);
    m_worker = nullptr;
    stopped = TRUE;
  }
  m_upfiles.clear();
  curr = m_upfiles.end();
  return stopped;
}

void FtpArchiveHandler::Reclaim() {
  if (isRunning()) StopArchive(nullptr);
  m_upfiles.clear();
  curr = m_upfiles.end();
  m_archiveTime1.SetStatus(CDateTime::null);
  m_archiveTime2.SetStatus(CDateTime::null);
  m_Status = kARCHIVE_NONE;
}

BOOL FtpArchiveHandler::GetFirstItem(UploadItem& item) {
  curr = m_upfiles.begin();
  if (curr == m_upfiles.end()) return FALSE;
  item = *curr;
  return TRUE;
}

BOOL FtpArchiveHandler::GetNextItem(UploadItem& item) {
  if (curr != m_upfiles.end()) ++curr;
  if (curr == m_upfiles.end()) return FALSE;
  item = *curr;
  return TRUE;
}

BOOL FtpArchiveHandler::SetCurrItemFinished() {
  if (curr == m_upfiles.end()) return FALSE;
  curr->finished = true;
  ArchiveJournalDone(RelativeRecordPath(*curr));
  return TRUE;
}

BOOL FtpArchiveHandler::OutputUnfinishedFileList(const char* file) {
  std::string lines;
  for (const UploadItem& item : m_upfiles) {
    if (!item.finished) lines += RelativeRecordPath(item) + "\r\n";
  }
  if (lines.empty()) {
    QvRemoveFile(file);
    return FALSE;
  }
  return QvWriteFileNoFollow(file, lines, FALSE);
}

DWORD FtpArchiveHandler::CWorker::ThreadProc() {
  FtpArchiveThreadProc(m_h);
  return 0;
}

int cbFtpIdle(NetBuf*, int, void* arg) {
  IArchiveHandler* h = static_cast<IArchiveHandler*>(arg);
  return h != nullptr && h->NeedStop() ? 0 : 1;
}

int cbFtpPut(long, long, void* arg) {
  IArchiveHandler* h = static_cast<IArchiveHandler*>(arg);
  return h != nullptr && h->NeedStop() ? 1 : 0;
}

int PrepareConnection(NetBuf** conn, IArchiveServerSetting* s, void* arg) {
  if (conn == nullptr || s == nullptr) return -1;
  if (*conn != nullptr) FtpQuit(*conn);
  *conn = nullptr;
  if (!FtpConnect(s->host, s->port, conn)) {
    *conn = nullptr;
    return -1;
  }
  (*conn)->idlecb = cbFtpIdle;
  (*conn)->idlearg = arg;
  (*conn)->putcb = cbFtpPut;
  (*conn)->putarg = arg;
  return 0;
}

std::string ServerText(const IArchiveServerSetting& s) {
  return std::string(s.host) + ":" + std::to_string(s.port) + " " + s.username + " " + s.remote_path;
}

void DeleteOnServer(IArchiveServerSetting* s, const char* remote) {
  NetBuf* conn = nullptr;
  if (s == nullptr || PrepareConnection(&conn, s, nullptr) != 0) return;
  if (FtpLogin(s->username, s->password, conn)) FtpDelete(remote, conn);
  FtpQuit(conn);
}

int MkdirHelper(NetBuf* conn, const char* path) {
  if (conn == nullptr || path == nullptr) return -1;
  const std::string p = path;
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] == '/') FtpMkdir(p.substr(0, i).c_str(), conn);
  }
  FtpMkdir(path, conn);
  return 0;
}

namespace {

// Deletes what a failed upload left on the server under its final name: on
// the run's connection while it answers, else on a new one.
void DeleteLeftOver(IArchiveHandler* h, IArchiveServerSetting* s, NetBuf** conn, const char* remote) {
  if (*conn != nullptr &&
      (FtpDelete(remote, *conn) || isdigit(static_cast<unsigned char>(FtpLastResponse(*conn)[0])))) {
    return;
  }
  if (PrepareConnection(conn, s, h) == 0 && FtpLogin(s->username, s->password, *conn)) {
    FtpDelete(remote, *conn);
    return;
  }
  if (*conn != nullptr) FtpQuit(*conn);
  *conn = nullptr;
}

}  // namespace

int PutFileHelper(IArchiveHandler* h, IArchiveServerSetting* s, NetBuf** conn, const char* local, const char* remote,
                  int attempts) {
  if (h == nullptr || s == nullptr || conn == nullptr || local == nullptr || remote == nullptr) return -1;
  if (!HasContent(local)) return -1;
  ArchiveJournalUpload(remote);
  int hasTries = 0, reconnectCount = 0;
  // leftOver: a failed attempt may have left part of the file on the server.
  bool uploadOk = false, hasConnection = true, cancelByOthers = false, leftOver = false;
  h->SetArchiveErrorStatus(kARCHIVE_UNABLEACCESS);
  for (;;) {
    if (reconnectCount == 0) {
      bool ready = hasConnection && *conn != nullptr;
      if (!ready && PrepareConnection(conn, s, h) == 0) {
        if (FtpLogin(s->username, s->password, *conn)) {
          ready = true;
        } else {
          FtpQuit(*conn);
          *conn = nullptr;
        }
      }
      if (ready) {
        if (leftOver) FtpDelete(remote, *conn);
        leftOver = false;
        if (!HasContent(local)) break;
        if (FtpPut(local, remote, FTPLIB_IMAGE, *conn)) {
          h->SetArchiveErrorStatus(kARCHIVE_NONE);
          ArchiveJournalUploadEnded();
          uploadOk = true;
          break;
        }
        leftOver = true;
        hasConnection = false;
        if (attempts > 0 && ++hasTries >= attempts) break;
      }
    }
    if (h->NeedStop()) {
      cancelByOthers = true;
      break;
    }
    Tick(reconnectCount);
  }
  if (cancelByOthers || h->NeedStop()) return 1;
  if (leftOver) DeleteLeftOver(h, s, conn, remote);
  if (!uploadOk) ArchiveJournalUploadEnded();
  return uploadOk ? 0 : -1;
}

namespace {

CDateTime FromCount(int64_t count) {
  LARGE_INTEGER li;
  li.QuadPart = count;
  CDateTime t;
  t = li;
  return t;
}

// The uploads of a run on a logged-in connection: the record log (until it
// goes or the run is stopped), the camera indexes, then the record files.
// uploadAllFiles tells whether the list was worked through without a
// failure, listDone whether it was worked through at all.
void UploadRun(FtpArchiveHandler* h, IArchiveServerSetting* mys, NetBuf** conn, const std::string& dayFolder,
               DWORD64 mask, bool& uploadAllFiles, bool& listDone) {
  const std::string work = mys->local_workspace;
  MkdirHelper(*conn, dayFolder.c_str());
  const std::string localLog = work + "/record.log";
  const int logResult = PutFileHelper(h, mys, conn, localLog.c_str(), (dayFolder + "/record.log").c_str(), 0);
  QvRemoveFile(localLog.c_str());
  if (logResult != 0) {
    if (logResult < 0) QV_ASSERT_FAILF("archive: record.log not uploaded");
    return;
  }
  for (int i = 0; i < ARCHIVE_CAMERA_COUNT; ++i) {
    if (((mask >> i) & 1) == 0) continue;
    const std::string local = DayIndexPath(work, i);
    const int r = PutFileHelper(h, mys, conn, local.c_str(), DayIndexPath(dayFolder, i).c_str(), 3);
    // A camera without record files has no index: it fails at once here.
    if (r < 0) QV_ASSERT_FAILF("archive: index of camera %d not uploaded", i);
    QvRemoveFile(local.c_str());
    if (r == 1) return;
    if (*conn != nullptr) {
      char camFolder[32];
      snprintf(camFolder, sizeof(camFolder), "/C%05d", i);
      FtpMkdir((dayFolder + camFolder).c_str(), *conn);
    }
  }
  uploadAllFiles = true;
  int prevCamera = -1;
  long prevDay = -1;
  int prevHour = -1;
  UploadItem item;
  for (BOOL more = h->GetFirstItem(item); more; more = h->GetNextItem(item)) {
    const std::string rel = RelativeRecordPath(item);
    const CDateTime t = FromCount(item.startTime);
    if (item.channel != prevCamera || DateNumber(t) != prevDay || t.GetHour() != prevHour) {
      MkdirHelper(*conn, (std::string(mys->remote_path) + "/" + rel.substr(0, rel.rfind('/'))).c_str());
    }
    prevCamera = item.channel;
    prevDay = DateNumber(t);
    prevHour = t.GetHour();
    const std::string local = QvRootPath(VIDEODATA_PATH[item.volumeID]) + "/" + rel;
    const int r = PutFileHelper(h, mys, conn, local.c_str(), (std::string(mys->remote_path) + "/" + rel).c_str(), 3);
    if (r == 1) {
      uploadAllFiles = false;
      return;
    }
    if (r == 0) h->SetCurrItemFinished();
    else uploadAllFiles = false;
  }
  listDone = true;
}

}  // namespace

void FtpArchiveThreadProc(FtpArchiveHandler* h) {
  if (h == nullptr) return;
  IArchiveServerSetting* mys = h->GetArchiveServer();
  NetBuf* conn = nullptr;
  bool uploadAllFiles = false, listDone = false;
  h->SetArchiveStatus(kARCHIVE_RUNNING);

  CDateTime start, end;
  DWORD64 mask = 0;
  if (mys != nullptr && h->GetTaskArchiveTime(start, end) && h->GetArchiveChannels(mask)) {
    char day[16];
    snprintf(day, sizeof(day), "/%04d%02d%02d", start.GetYear(), start.GetMonth(), start.GetDay());
    // The record log and the indexes go into the range start's day.
    const std::string dayFolder = std::string(mys->remote_path) + day;
    h->SetArchiveErrorStatus(kARCHIVE_UNABLEACCESS);
    int reconnectCount = 0;
    for (;;) {
      if (reconnectCount == 0 && PrepareConnection(&conn, mys, h) == 0) {
        h->SetArchiveErrorStatus(kARCHIVE_NONE);
        if (FtpLogin(mys->username, mys->password, conn))
          UploadRun(h, mys, &conn, dayFolder, mask, uploadAllFiles, listDone);
        break;
      }
      if (h->NeedStop()) break;
      Tick(reconnectCount);
    }
  }
  if (conn != nullptr) FtpQuit(conn);
  if (mys != nullptr) CleanWorkspace(mys->local_workspace);
  delete mys;

  // The loop reports the first final status it sees and the daemon mails
  // the list on it: the list is written before, and the status set once.
  if (listDone && uploadAllFiles) {
    ArchiveJournalEnd();
    h->SetArchiveStatus(kARCHIVE_FINISH);
    return;
  }
  h->OutputUnfinishedFileList(kUnfinishedList);
  ArchiveJournalEnd();
  h->SetArchiveStatus(listDone ? kARCHIVE_UNFINISHED : kARCHIVE_ERROR);
}
