// The day folder's companions of the record store: the text logs that follow
// today's folder and the day's system-log database.
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "core/QvLogD.h"
#include "core/SystemLog.h"
#include "POS/PosRecord.h"
#include "record/RecordFileManager.h"

// The hand-over closes first; only then are the two databases deleted, each under its own lock.
// The second lock lasts to the end of the body, which is still before the members, the lock itself
// among them, are destroyed.
CRecordFileManager::~CRecordFileManager() {
  // The writers still use every member.
  m_handOver.Close();
  {
    CQvAutoLock lock(&m_csPosRecord);
    delete m_pPosRecord;
  }
  CQvAutoLock lock(&m_csSystemLog);
  delete m_pSystemLog;
}

// Opens the new database before taking the lock, so inserts wait only for the swap. The new object
// replaces the old one even when opening fails: FALSE then means an unopened log is installed.
// With no folder, nothing changes.
BOOL CRecordFileManager::ConnectSystemLogDB() {
  const QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return FALSE;
  m_currentDate = DateNumber(CDateTime::GetPresentTime());
  const QvString file = folder + "/SystemLog.db";
  CSystemLog* log = new CSystemLog;
  const BOOL opened = log->OpenConnection(file.c_str(), nullptr);
  CQvAutoLock lock(&m_csSystemLog);
  delete m_pSystemLog;
  m_pSystemLog = log;
  return opened;
}

BOOL CRecordFileManager::ConnectPosRecordDB() {
  const QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return FALSE;
  const QvString file = folder + "/PosRecord.db";
  PosRecord* pos = new PosRecord;
  const BOOL opened = pos->OpenConnection(file.c_str(), nullptr);
  CQvAutoLock lock(&m_csPosRecord);
  delete m_pPosRecord;
  m_pPosRecord = pos;
  return opened;
}

void CRecordFileManager::MoveSystemLogDB() {
  const QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return;
  const QvString file = folder + "/SystemLog.db";
  // Comparing, opening and swapping happen under one lock, so the log can't be replaced between
  // the check and the swap. A log already on today's file stays open.
  CQvAutoLock lock(&m_csSystemLog);
  if (m_pSystemLog != nullptr && m_pSystemLog->IsTheSameDBFile(file)) return;
  CSystemLog* log = new CSystemLog;
  log->OpenConnection(file.c_str(), nullptr);
  delete m_pSystemLog;
  m_pSystemLog = log;
}

void CRecordFileManager::NotifyDBChangeFolder() {
  const QvString folder = TodayFolder(TRUE);
  if (folder.empty()) {
    QV_ASSERT_FAILF("no record root for the day databases");
    return;
  }
  const QvString file = folder + "/PosRecord.db";
  {
    // This lock ends with its block, before MoveSystemLogDB takes the system log's, so the two are
    // not held together here.
    CQvAutoLock lock(&m_csPosRecord);
    if (m_pPosRecord == nullptr || !m_pPosRecord->IsTheSameDBFile(file)) {
      PosRecord* pos = new PosRecord;
      pos->OpenConnection(file.c_str(), nullptr);
      delete m_pPosRecord;
      m_pPosRecord = pos;
    }
  }
  MoveSystemLogDB();
}

void CRecordFileManager::NotifyQvLogDChangeFolder() {
  const QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return;
  if (g_pSystemLogd) g_pSystemLogd->HandleChangeFolder(folder.c_str());
  if (g_pEventLogd) g_pEventLogd->HandleChangeFolder(folder.c_str());
}

BOOL CRecordFileManager::InsertBackup(const char* detail, CDateTime time) {
  // Held during the insert, so a folder change can't delete the log in use. Without a log the
  // result is FALSE.
  CQvAutoLock lock(&m_csSystemLog);
  return m_pSystemLog ? m_pSystemLog->InsertBackup(detail, time) : FALSE;
}

BOOL CRecordFileManager::InsertExportVideo(const char* detail, CDateTime time) {
  CQvAutoLock lock(&m_csSystemLog);
  return m_pSystemLog ? m_pSystemLog->InsertExportVideo(detail, time) : FALSE;
}
