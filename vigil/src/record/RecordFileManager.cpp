#include "record/RecordFileManager.h"

#include <ctime>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/SafeFile_linux.h"
#include "base/utils_files.h"
#include "core/DaemonTrace.h"
#include "core/QvLogD.h"
#include "core/SystemLog.h"

namespace {

long DateNumber(const CDateTime& t) { return t.GetYear() * 10000L + t.GetMonth() * 100L + t.GetDay(); }

}  // namespace

CRecordFileManager::CRecordFileManager() : m_currentDate(0), m_pSystemLog(nullptr) {
  for (auto& started : m_started) started.store(false);
}

CRecordFileManager::~CRecordFileManager() {
  CQvAutoLock lock(&m_csSystemLog);
  delete m_pSystemLog;
}

void CRecordFileManager::HandleConsistency() { DaemonTrace("record store stand-in: consistency"); }

BOOL CRecordFileManager::GetCurrentRecordingFolder(QvString& folder) {
  QvString root = QvRootPath(VIDEODATA_PATH[0]);
  if (!IsDir(root.c_str())) return FALSE;
  folder = root;
  return TRUE;
}

QvString CRecordFileManager::TodayFolder(BOOL create) {
  QvString root;
  if (!GetCurrentRecordingFolder(root)) return QvString();
  CDateTime now = CDateTime::GetPresentTime();
  QvString folder;
  folder.Format("%s/%04d%02d%02d", root.c_str(), now.GetYear(), now.GetMonth(), now.GetDay());
  if (create) QvMakeDir(folder.c_str(), 0777);
  return folder;
}

BOOL CRecordFileManager::ConnectSystemLogDB() {
  QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return FALSE;
  m_currentDate = DateNumber(CDateTime::GetPresentTime());
  QvString file = folder + "/SystemLog.db";
  CQvAutoLock lock(&m_csSystemLog);
  if (m_pSystemLog == nullptr) m_pSystemLog = new CSystemLog;
  return m_pSystemLog->OpenConnection(file.c_str(), nullptr);
}

void CRecordFileManager::NotifyDBChangeFolder() {
  QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return;
  QvString file = folder + "/SystemLog.db";
  CQvAutoLock lock(&m_csSystemLog);
  if (m_pSystemLog != nullptr && m_pSystemLog->IsTheSameDBFile(file)) return;
  CSystemLog* log = new CSystemLog;
  log->OpenConnection(file.c_str(), nullptr);
  delete m_pSystemLog;
  m_pSystemLog = log;
}

void CRecordFileManager::NotifyQvLogDChangeFolder() {
  QvString folder = TodayFolder(TRUE);
  if (folder.empty()) return;
  if (g_pSystemLogd) g_pSystemLogd->HandleChangeFolder(folder.c_str());
  if (g_pEventLogd) g_pEventLogd->HandleChangeFolder(folder.c_str());
}

BOOL CRecordFileManager::InsertBackup(const char* detail, CDateTime time) {
  CQvAutoLock lock(&m_csSystemLog);
  return m_pSystemLog ? m_pSystemLog->InsertBackup(detail, time) : FALSE;
}

BOOL CRecordFileManager::InsertExportVideo(const char* detail, CDateTime time) {
  CQvAutoLock lock(&m_csSystemLog);
  return m_pSystemLog ? m_pSystemLog->InsertExportVideo(detail, time) : FALSE;
}

BOOL CRecordFileManager::Start(unsigned long ch, int, int) {
  if (ch >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return FALSE;
  m_started[ch].store(true);
  DaemonTrace("record store stand-in: recording on channel %lu", ch);
  return TRUE;
}

BOOL CRecordFileManager::Stop(unsigned long ch) {
  if (ch >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return FALSE;
  if (m_started[ch].exchange(false)) DaemonTrace("record store stand-in: recording off on channel %lu", ch);
  return TRUE;
}

BOOL CRecordFileManager::IsStarted(int ch) {
  return ch >= 0 && ch < MAX_NUM_OF_IPCAM && m_started[ch].load();
}

BOOL CRecordFileManager::ConnectLost(unsigned long ch) {
  if (ch >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) return FALSE;
  g_RecordingStatus[ch].store(kRECORDING_STATUS_NONE);
  DaemonTrace("record store stand-in: connection lost on channel %lu", ch);
  return TRUE;
}

void CRecordFileManager::StopAll() {
  for (auto& started : m_started) started.store(false);
  DaemonTrace("record store stand-in: all recording off");
}

ScheduleOperation CRecordFileManager::GetCurrOperation(unsigned long) { return kSCHEDULE_OPERATION_NONE; }

void CRecordFileManager::HandleChangeDate(long seconds, unsigned short) {
  long date = DateNumber(CDateTime(static_cast<time_t>(seconds)));
  if (date == m_currentDate) return;
  m_currentDate = date;
  DaemonTrace("record store stand-in: day change to %ld", date);
  NotifyQvLogDChangeFolder();
  NotifyDBChangeFolder();
}

void CRecordFileManager::HandleRecycle(long) {}

BOOL CRecordFileManager::GetDiskAbnormalStatusFromz2orizez() { return FALSE; }

void CRecordFileManager::SetFileHeader(unsigned long, BYTE*, int) {}

void CRecordFileManager::HandlePacket(long, BYTE*, int, BYTE*, int, PacketType, BOOL, DWORD) {}
