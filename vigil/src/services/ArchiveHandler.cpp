#include "services/ArchiveHandler.h"

#include <cstdio>
#include <cstring>

#include "base/QvClock.h"
#include "services/FtpArchiveHandler.h"

namespace {

CDateTime NullTime() {
  CDateTime t;
  t.SetStatus(CDateTime::null);
  return t;
}

}  // namespace

void IArchiveServerSetting::reset() {
  host[0] = username[0] = password[0] = local_workspace[0] = remote_path[0] = '\0';
  port = -1;
}

IArchiveHandler::IArchiveHandler()
    : m_bEnableAutoArchive(false),
      m_ExecTime(NullTime()),
      m_StartTime(NullTime()),
      m_EndTime(NullTime()),
      m_ArchiveServerSetting(nullptr),
      m_archiveTime1(NullTime()),
      m_archiveTime2(NullTime()) {
  for (bool& b : m_ArchiveChannels) b = false;
}

IArchiveHandler::~IArchiveHandler() { delete m_ArchiveServerSetting; }

BOOL IArchiveHandler::SetArchiveExecTime(CDateTime& t) {
  if (t.GetStatus() != CDateTime::valid) return FALSE;
  m_ExecTime = t;
  return TRUE;
}

BOOL IArchiveHandler::SetArchiveRange(CDateTime& start, CDateTime& end) {
  if (start.GetStatus() != CDateTime::valid || end.GetStatus() != CDateTime::valid) return FALSE;
  m_StartTime = start;
  m_EndTime = end;
  return TRUE;
}

void IArchiveHandler::SetArchiveChannels(DWORD64 mask) {
  for (int i = 0; i < ARCHIVE_CAMERA_COUNT; ++i) m_ArchiveChannels[i] = ((mask >> i) & 1) != 0;
}

BOOL IArchiveHandler::SetWorkspace(const char* path) {
  if (path == nullptr || *path == '\0' || m_ArchiveServerSetting == nullptr) return FALSE;
  snprintf(m_ArchiveServerSetting->local_workspace, sizeof(m_ArchiveServerSetting->local_workspace), "%s", path);
  return TRUE;
}

BOOL IArchiveHandler::GetArchiveRange(CDateTime& start, CDateTime& end) {
  if (m_StartTime.GetStatus() != CDateTime::valid || m_EndTime.GetStatus() != CDateTime::valid) return FALSE;
  start = m_StartTime;
  end = m_EndTime;
  return TRUE;
}

BOOL IArchiveHandler::GetArchiveChannels(DWORD64& mask) {
  mask = 0;
  for (int i = 0; i < ARCHIVE_CAMERA_COUNT; ++i) {
    if (m_ArchiveChannels[i]) mask |= DWORD64{1} << i;
  }
  return TRUE;
}

BOOL IArchiveHandler::GetTaskArchiveTime(CDateTime& start, CDateTime& end) {
  if (m_archiveTime1.GetStatus() != CDateTime::valid || m_archiveTime2.GetStatus() != CDateTime::valid) return FALSE;
  start = m_archiveTime1;
  end = m_archiveTime2;
  return TRUE;
}

BOOL IArchiveHandler::IsTimeToExecute() {
  if (m_ExecTime.GetStatus() != CDateTime::valid) return FALSE;
  const tm now = QvLocalNow();
  const long s = now.tm_hour * 3600L + now.tm_min * 60L + now.tm_sec;
  const int h = m_ExecTime.GetHour(), m = m_ExecTime.GetMinute();
  // 23:59 runs in the first minute of the day, when yesterday is complete.
  const long start = (h == 23 && m == 59) ? 0 : h * 3600L + m * 60L;
  return start <= s && s < start + 60;
}

IArchiveHandler* CreateArchiveHandler(ARCHIVE_TYPE type) {
  if (type != kARCHIVE_FTP) return nullptr;
  return new FtpArchiveHandler();
}

IArchiveServerSetting* CreateArchiveServerSetting(ARCHIVE_TYPE type) {
  if (type != kARCHIVE_FTP) return nullptr;
  IArchiveServerSetting* s = new IArchiveServerSetting();
  memset(s, 0, sizeof(*s));
  s->port = -1;
  s->type = type;
  return s;
}
