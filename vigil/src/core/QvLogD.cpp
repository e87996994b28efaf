#include "core/QvLogD.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "base/Globals.h"
#include "base/SafeFile_linux.h"
#include "base/fsusage.h"

const char* const LEVELTEXT[LOG_LAST] = {"DEBUG", "INFO", "NOTICE", "WARNING", "CRIT"};

void TRACELogEntry(LogEntry&) {}

namespace {

// The event type that marks a camera's signal loss in an identifier.
constexpr int kEventSignalLost = 50;

unsigned int FileSystemFreeSpace(const char* folder) { return GetFreeDiskSpace(folder); }

std::atomic<CQvLogD::FreeSpaceQuery> g_freeSpaceQuery{&FileSystemFreeSpace};

// Control bytes become '?', so outside text can never begin a line of its own.
QvString Printable(const char* text) {
  QvString out(text ? text : "");
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[static_cast<int>(i)]);
    if (c < 0x20 || c == 0x7F) out[static_cast<int>(i)] = '?';
  }
  return out;
}

const char* Safe(const char* text) { return text ? text : ""; }

// 23:59:59.999 of the present day.
CDateTime EndOfToday() {
  CDateTime now = CDateTime::GetPresentTime();
  return CDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), 23, 59, 59, 999);
}

}  // namespace

CQvLogD::CQvLogD(const char* logName)
    : m_bInitialized(FALSE), m_tLastWritePosConnectionLostTime(CDateTime::GetPresentTime()) {
  if (logName != nullptr) {
    m_logName = logName;
    m_bInitialized = TRUE;
  }
}

void CQvLogD::SetFreeSpaceQuery(FreeSpaceQuery fn) { g_freeSpaceQuery.store(fn ? fn : &FileSystemFreeSpace); }

BOOL CQvLogD::Start(const char* folder) { return Initialize(folder); }

BOOL CQvLogD::Initialize(const char* folder) {
  {
    CQvAutoLock lock(&m_cs);
    m_bInitialized = FALSE;
    if (folder == nullptr || m_logName.empty()) return FALSE;
    m_bInitialized = TRUE;
  }
  HandleChangeFolder(folder);
  return TRUE;
}

BOOL CQvLogD::HandleChangeFolder(const char* folder) {
  {
    CQvAutoLock lock(&m_cs);
    if (!m_bInitialized || folder == nullptr) return FALSE;
    if (strncmp(m_logFileName.c_str(), folder, strlen(folder)) == 0) return TRUE;
  }
  // Entries of the old day still go to the old file.
  FlushToFile();
  CQvAutoLock lock(&m_cs);
  m_logFileTime = EndOfToday();
  m_logFileName = QvString(folder) + "/" + m_logName.c_str();
  m_bInitialized = TRUE;
  return TRUE;
}

BOOL CQvLogD::Stop() {
  FlushToFile();
  CQvAutoLock lock(&m_cs);
  m_logFileName.clear();
  m_bInitialized = FALSE;
  return TRUE;
}

BOOL CQvLogD::WriteLog(LogEntry& entry) {
  TRACELogEntry(entry);
  CQvAutoLock lock(&m_cs);
  if (!m_bInitialized) return FALSE;
  LogEntry copy;
  copy.level = entry.level;
  copy.logTime = entry.logTime;
  copy.logText = Printable(entry.logText.c_str());
  copy.identifier = Printable(entry.identifier.c_str());
  if (m_entries.size() >= LOGD_MAX_PENDING) m_entries.pop_front();
  m_entries.push_back(copy);
  return TRUE;
}

BOOL CQvLogD::WriteLog(LOG_LEVEL level, QvString& text, const char* identifier) {
  return Queue(level, text, identifier);
}

BOOL CQvLogD::Queue(LOG_LEVEL level, const QvString& text, const char* identifier) {
  LogEntry entry;
  entry.level = level;
  entry.logTime = CDateTime::GetPresentTime();
  entry.logText = text;
  entry.identifier = Safe(identifier);
  return WriteLog(entry);
}

QvString CQvLogD::FormatLine(const LogEntry& entry) {
  int level = static_cast<int>(entry.level);
  if (level < LOG_BEGIN || level >= LOG_LAST) level = LOG_DEBUG;
  QvString line;
  line.Format("%d%s %04d-%02d-%02d %02d:%02d:%02d (%s) %s\n", level, LEVELTEXT[level], entry.logTime.GetYear(),
              entry.logTime.GetMonth(), entry.logTime.GetDay(), entry.logTime.GetHour(), entry.logTime.GetMinute(),
              entry.logTime.GetSecond(), entry.identifier.c_str(), entry.logText.c_str());
  return line;
}

BOOL CQvLogD::FlushToFile() {
  // One flush at a time. The lines due leave the queue under m_cs and are
  // written without it, so a writer never waits for the disk.
  CQvAutoLock flushing(&m_csFlush);
  QvString fileName;
  QvString folder;
  std::deque<LogEntry> due;
  {
    CQvAutoLock lock(&m_cs);
    if (!m_bInitialized) return FALSE;
    if (m_entries.empty()) return TRUE;
    if (m_logFileName.empty()) return FALSE;  // not moved to a day folder yet
    fileName = m_logFileName;
    size_t namePos = m_logFileName.rfind(m_logName);
    if (namePos != std::string::npos && namePos > 0) folder = m_logFileName.substr(0, namePos - 1);
    // A later day's entry waits for the folder change; the queue is not
    // sorted, so it also holds back what follows it.
    while (!m_entries.empty() && !(m_entries.front().logTime > m_logFileTime)) {
      due.push_back(std::move(m_entries.front()));
      m_entries.pop_front();
    }
  }

  if (!folder.empty()) QvMakeDir(folder.c_str(), 0777);  // the write below tells whether it worked
  const unsigned int freeMb = g_freeSpaceQuery.load()(folder.empty() ? fileName.c_str() : folder.c_str());
  if (freeMb < LOGD_MIN_FREE_MB) {
    PutBack(due, LOGD_LOW_DISK_KEEP);
    return FALSE;
  }
  if (due.empty()) return TRUE;
  std::string text;
  for (const LogEntry& entry : due) text += FormatLine(entry);
  // The day folder is open to other accounts: a link planted under the log's
  // name is not followed.
  if (!QvAppendFileNoFollow(fileName.c_str(), text)) {
    PutBack(due, LOGD_MAX_PENDING);
    return FALSE;
  }
  return TRUE;
}

void CQvLogD::PutBack(std::deque<LogEntry>& unwritten, size_t keep) {
  CQvAutoLock lock(&m_cs);
  m_entries.insert(m_entries.begin(), std::make_move_iterator(unwritten.begin()),
                   std::make_move_iterator(unwritten.end()));
  while (m_entries.size() > keep) m_entries.pop_front();
}

BOOL CQvLogD::WriteSystemStart() { return Queue(LOG_CRIT, "VORN System Started", nullptr); }

BOOL CQvLogD::WriteRecycle() { return Queue(LOG_CRIT, "Recycle started", nullptr); }

BOOL CQvLogD::WriteRecycleOver() { return Queue(LOG_CRIT, "Recycle over", nullptr); }

BOOL CQvLogD::WriteCameraLost(int ch, const char*) {
  QvString text;
  text.Format("Connection lost: Camera %d", ch);
  QvString ident;
  ident.Format("%d,%s", kEventSignalLost, g_CameraID.Get(ch - 1).c_str());
  return Queue(LOG_CRIT, text, ident.c_str());
}

// The loss's counterpart, so the log tells how long a camera was away.
BOOL CQvLogD::WriteCameraBack(int ch) {
  QvString text;
  text.Format("Connection restored: Camera %d", ch);
  return Queue(LOG_INFO, text, nullptr);
}

BOOL CQvLogD::WritePosConnectionLost(const char* sPosName, const char* ident) {
  CDateTime now = CDateTime::GetPresentTime();
  {
    // Guarded, unlike the rest of the writers' state, because two POS
    // receivers may report at once and the name is a string.
    CQvAutoLock lock(&m_cs);
    LONGLONG since = (now - m_tLastWritePosConnectionLostTime).GetTotalSeconds();
    if (since <= 2 && m_sLastPosName == QvString(Safe(sPosName))) return FALSE;
    m_sLastPosName = Safe(sPosName);
    m_tLastWritePosConnectionLostTime = now;
  }
  QvString text;
  text.Format("Connection lost: Pos : %s", Safe(sPosName));
  return Queue(LOG_CRIT, text, ident);
}

BOOL CQvLogD::WriteIOBOXConnectionLost(std::vector<unsigned long> vIOBOXID, const char* ident) {
  QvString list;
  for (size_t i = 0; i < vIOBOXID.size(); ++i) {
    QvString name;
    if (IIOBoxNames* names = m_ioBoxNames.load()) names->GetIOBOXName(vIOBOXID[i], name);
    QvString item;
    item.Format(i == 0 ? "I/O Box %u (%s)" : ", I/O Box %u (%s)", static_cast<unsigned>(vIOBOXID[i]), name.c_str());
    list += item;
  }
  QvString text;
  text.Format("Connection lost: %s", list.c_str());
  return Queue(LOG_CRIT, text, ident);
}

BOOL CQvLogD::WriteServiceLogin(const char* service, const char* user, const char* host) {
  QvString text;
  text.Format("%s (%s) is logging in to %s", Safe(user), Safe(host), Safe(service));
  return Queue(LOG_INFO, text, nullptr);
}

BOOL CQvLogD::WriteLiveviewAccess(const char* user, const char* host, unsigned channel) {
  QvString text;
  text.Format("Liveview Access: %s (%s) access channel %d.", Safe(user), Safe(host), static_cast<int>(channel + 1));
  return Queue(LOG_INFO, text, nullptr);
}

BOOL CQvLogD::WritePlaybackAccess(const char* user, const char* host, unsigned channel, CDateTime& startTime,
                                  CDateTime& endTime) {
  QvString text;
  text.Format(
      "%s (%s) is accessing recorded video of channel %d between %04d/%02d/%02d %02d:%02d:%02d and "
      "%04d/%02d/%02d %02d:%02d:%02d",
      Safe(user), Safe(host), static_cast<int>(channel + 1), startTime.GetYear(), startTime.GetMonth(),
      startTime.GetDay(), startTime.GetHour(), startTime.GetMinute(), startTime.GetSecond(), endTime.GetYear(),
      endTime.GetMonth(), endTime.GetDay(), endTime.GetHour(), endTime.GetMinute(), endTime.GetSecond());
  return Queue(LOG_INFO, text, nullptr);
}

BOOL CQvLogD::WriteArchiveLog(int status) {
  static const char* const kTexts[] = {
      "Start to auto-backup",
      "Auto-Backup Exception: unable to access backup server",
      "Auto-Backup Exception: auto-backup is not completed.",
      "Auto-Backup Exception: cancel auto-backup because the user change settings.",
      "Auto-Backup Finished.",
  };
  if (status < 1 || status > 5) return FALSE;
  return Queue(LOG_INFO, kTexts[status - 1], nullptr);
}

BOOL CQvLogD::WriteDDNSLog(const char* log) {
  if (log == nullptr || *log == '\0') return FALSE;
  return Queue(LOG_INFO, QvString("DDNS: ") + log, nullptr);
}

BOOL CQvLogD::WriteDiskTimeout() { return Queue(LOG_INFO, "Disk Timeout From z2orizez", nullptr); }

BOOL CQvLogD::WriteDiskError() { return Queue(LOG_INFO, "Disk Error From z2orizez", nullptr); }

QvString CQvLogD::GetLogFileName() {
  CQvAutoLock lock(&m_cs);
  return m_logFileName;
}

size_t CQvLogD::GetPendingCount() {
  CQvAutoLock lock(&m_cs);
  return m_entries.size();
}
