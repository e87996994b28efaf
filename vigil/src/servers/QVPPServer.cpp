/*
 * Keeps the playback server's shared state (logged-in sessions, their day logs, backup lists and
 * running streams) in lists and maps guarded by m_csClient. A login creates a session with its day
 * logs. Requests then look it up by number and get copies or shared references, and CreateSession
 * turns a request's connection into a listed stream. Every removal has two halves: entries are
 * unlisted under the lock, then senders are deleted and backup folders removed after it is
 * released. Export and backup texts are kept in the session from start to end, so that ending a
 * session can still write an open one.
 */
#include "servers/QVPPServer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SafeFile_linux.h"
#include "base/StoreFileIO_linux.h"
#include "base/QvAssert.h"
#include "base/QvRandom_linux.h"
#include "base/utils.h"
#include "record/RecordFileManager.h"
#include "formats/DataSource.h"
#include "servers/QVPPResponder.h"
#include "servers/QVPPStrmSender.h"

namespace {

// Holds from construction until LoadSetting runs, which replaces 8 with the file's MaxUser, or
// with 4 when that does not read.
constexpr int kConstructedMaxUser = 8;
constexpr int kDefaultMaxUser = 4;

}  // namespace

CQVPPServer::CQVPPServer()
    : m_bNeedRestart(FALSE),
      m_iMaxPlayBackChannel(NUM_OF_IPCAM.load()),
      m_nMaxUser(kConstructedMaxUser),
      m_bLogAccess(TRUE) {
  SetPort(QVPP_DEFAULT_PORT);
}

CQVPPServer::~CQVPPServer() {
  // Connections first: no handler may run while the sessions go.
  SayBye();
  KillAll();
  CQvAutoLock lock(&m_csClient);
  for (UserSession* s : m_userSessions) {
    RemoveBackupFolder(s->sessionNo);
    delete s;
  }
  m_userSessions.clear();
  m_mapQvDL.clear();
}

// Takes the camera count afresh on each LoadSetting, since the value copied by the constructor may
// be older.
BOOL CQVPPServer::LoadMaxPlaybackChannel() {
  m_iMaxPlayBackChannel = NUM_OF_IPCAM.load();
  return TRUE;
}

BOOL CQVPPServer::LoadSetting(char* iniFile) {
  LoadMaxPlaybackChannel();
  char* path = GetIniLocation(iniFile, INI_PERM_RO);
  CIniFile* ini = path ? new CIniFile(path, INI_MODE_RO) : nullptr;
  free(path);
  if (!ini || !ini->IsOpened()) {
    delete ini;
    SetPort(QVPP_DEFAULT_PORT);
    m_nMaxUser = kDefaultMaxUser;
    m_bLogAccess = TRUE;
    SetFilter(FALSE, FALSE, {});
    return FALSE;
  }
  const int port = ini->GetIntValue("Port", "PlaybackServer", QVPP_DEFAULT_PORT);
  // A configured port of 0 counts as no setting, so both "Port=0" and a missing key give 5160.
  SetPort(port == 0 ? QVPP_DEFAULT_PORT : port);
  // A missing or unreadable limit would refuse every login; it counts as the
  // limit without the file.
  int maxUser = 0;
  m_nMaxUser = ParseServerInt(ini->GetValue("MaxUser", "PlaybackServer"), maxUser) ? maxUser : kDefaultMaxUser;
  m_bLogAccess = ini->GetIntValue("LogAccess", "PlaybackServer", 1) != 0;
  SetStreamCaps(ini->GetIntValue("MaxStreamsPerSession", "PlaybackServer", kDefaultStreamsPerSession),
                ini->GetIntValue("MaxStreams", "PlaybackServer", kDefaultStreams));
  SetMaxConnectionsPerPeer(ini->GetIntValue("MaxConnPerPeer", "PlaybackServer", CTCPService::kDefaultMaxPerPeer));
  SetRequestHeadDeadline(static_cast<DWORD>(
      ini->GetIntValue("RequestDeadline", "PlaybackServer", static_cast<int>(CTCPService::kDefaultRequestHeadMs))));
  // Idle seconds before a session expires; tests shorten it.
  const int idle = ini->GetIntValue("SessionTimeout", "PlaybackServer", 0);
  // A missing, zero or negative value leaves the timeout as it stands. SetTimings replaces the
  // whole struct, so the current one is read first to keep the other waits. A value of 30 becomes
  // 30000 ms.
  if (idle > 0) {
    QvppTimings t = GetTimings();
    t.sessionTimeoutMs = static_cast<DWORD>(idle) * 1000;
    SetTimings(t);
  }
  ReadServerFilter(*ini, *this);
  delete ini;
  return TRUE;
}

void CQVPPServer::SetTimings(const QvppTimings& t) {
  CQvAutoLock lock(&m_csClient);
  m_timings = t;
}

QvppTimings CQVPPServer::GetTimings() {
  CQvAutoLock lock(&m_csClient);
  return m_timings;
}

CTCPResponder* CQVPPServer::CreateResponder() { return new CQVPPResponder; }

// The cast relies on CreateResponder building nothing but CQVPPResponder. The handlers reach all
// shared state through m_pServer, so it has to be set here, before the request is handled.
CTCPResponder* CQVPPServer::OnAcceptClient(CTCPResponder* r) {
  static_cast<CQVPPResponder*>(r)->m_pServer = this;
  return r;
}

// ---- Sessions ------------------------------------------------------------------

DWORD CQVPPServer::CreateUserSession(const QvString& user, const QvString& clientIP, float clientVersion,
                                     int maxSessions) {
  CQvAutoLock lock(&m_csClient);
  if (static_cast<int>(m_userSessions.size()) >= maxSessions) return 0;
  DWORD no = 0;
  do {
    // Zero is the refusal value of this method and of CreateSession, so a session must never carry
    // it. The loop draws again when the number is already listed.
    no = QvRandomNonZero32();
  } while (CheckUserSession(no));
  UserSession* s = new UserSession;
  s->username = user;
  s->clientIP = clientIP;
  s->sessionNo = no;
  s->lastAccessTime = GetMsCount();
  s->clientVersion = clientVersion;
  m_userSessions.push_back(s);
  // The day logs are entered together with the session under one lock; EndSessionAt asserts that
  // each session it ends has an entry.
  m_mapQvDL[no] = std::make_shared<CQvLocalDayLogs>();
  return no;
}

BOOL CQVPPServer::CheckUserSession(DWORD number) { return FindSession(number) != nullptr; }

int CQVPPServer::GetUserCount() {
  CQvAutoLock lock(&m_csClient);
  return static_cast<int>(m_userSessions.size());
}

// The caller gets a copy because another thread may delete the session as soon as the lock is
// released. With touch, the idle time that RemoveTimeoutUserSessions measures starts again.
bool CQVPPServer::CopyUserSession(UserSession& out, DWORD number, bool touch) {
  CQvAutoLock lock(&m_csClient);
  UserSession* s = FindSession(number);
  if (!s) return false;
  if (touch) s->Access(GetMsCount());
  s->CopyTo(out);
  return true;
}

// Positions shift when a session ends, so one is good for a single call only. A position past the
// end gives false, which lets a caller count up until it fails.
bool CQVPPServer::CopyUserSession(UserSession& out, int position) {
  CQvAutoLock lock(&m_csClient);
  if (position < 0 || position >= static_cast<int>(m_userSessions.size())) return false;
  m_userSessions[position]->CopyTo(out);
  return true;
}

bool CQVPPServer::AccumulateSendSize(DWORD number, int bytes) {
  CQvAutoLock lock(&m_csClient);
  UserSession* s = FindSession(number);
  if (!s) return false;
  s->sendSize += static_cast<DWORD>(bytes);
  return true;
}

// The returned reference keeps the collection alive for a request that is still using it after its
// session has ended.
std::shared_ptr<CQvDayLogs> CQVPPServer::GetQvDayLogs(DWORD number) {
  CQvAutoLock lock(&m_csClient);
  auto it = m_mapQvDL.find(number);
  return it == m_mapQvDL.end() ? nullptr : it->second;
}

// Walks from the back so that an erase moves only entries already visited. With streams of
// sessions 7, 7, 9, taking 7 visits index 2, then erases 1, then 0.
void CQVPPServer::TakeStreamsOf(DWORD number, std::vector<CQVPPStrmSender*>& out) {
  for (size_t i = m_sessions.size(); i-- > 0;) {
    if (m_sessions[i]->SessionNo() != number) continue;
    out.push_back(m_sessions[i]);
    m_sessions.erase(m_sessions.begin() + static_cast<long>(i));
  }
}

// The order matters: EndRecordSystemLog finds the session by its number, so the session must stay
// listed until both records are written. The empty texts make it write whatever the session has
// kept. The erase shifts later positions, so callers stop afterwards or walk backwards.
void CQVPPServer::EndSessionAt(size_t i, std::vector<CQVPPStrmSender*>& out, std::vector<DWORD>& ended) {
  UserSession* s = m_userSessions[i];
  ended.push_back(s->sessionNo);
  m_backupLists.erase(s->sessionNo);
  TakeStreamsOf(s->sessionNo, out);
  if (m_mapQvDL.erase(s->sessionNo) == 0) QV_ASSERT_FAILF("a session had no day logs");
  EndRecordSystemLog(QVPP_SYSTEMLOG_BACKUP_END, s->sessionNo, QvString());
  EndRecordSystemLog(QVPP_SYSTEMLOG_EXPORT_VIDEO_END, s->sessionNo, QvString());
  m_userSessions.erase(m_userSessions.begin() + static_cast<long>(i));
  delete s;
}

void CQVPPServer::DeleteSenders(std::vector<CQVPPStrmSender*>& senders) {
  for (CQVPPStrmSender* s : senders) delete s;
  senders.clear();
}

namespace {

// Disk work, done from the collected numbers once m_csClient is free, so other requests do not
// wait for it.
void RemoveFolders(const std::vector<DWORD>& ended) {
  for (DWORD no : ended) CQVPPServer::RemoveBackupFolder(no);
}

}  // namespace

BOOL CQVPPServer::RemoveUserSession(DWORD number) {
  std::vector<CQVPPStrmSender*> gone;
  std::vector<DWORD> ended;
  BOOL found = FALSE;
  {
    CQvAutoLock lock(&m_csClient);
    for (size_t i = 0; i < m_userSessions.size(); ++i) {
      if (m_userSessions[i]->sessionNo != number) continue;
      EndSessionAt(i, gone, ended);
      found = TRUE;
      break;
    }
  }
  DeleteSenders(gone);
  RemoveFolders(ended);
  return found;
}

void CQVPPServer::RemoveTimeoutUserSessions() {
  std::vector<CQVPPStrmSender*> gone;
  std::vector<DWORD> ended;
  {
    CQvAutoLock lock(&m_csClient);
    const DWORD now = GetMsCount();
    // The difference of the counts stays right across their wrap.
    for (size_t i = m_userSessions.size(); i-- > 0;) {
      // An access at 0xFFFFFF00 and a present count of 0x00000100 give 0x200, or 512 ms idle. A
      // session idle for exactly the timeout stays.
      if (static_cast<DWORD>(now - m_userSessions[i]->lastAccessTime) > m_timings.sessionTimeoutMs) {
        EndSessionAt(i, gone, ended);
      }
    }
  }
  DeleteSenders(gone);
  RemoveFolders(ended);
}

void CQVPPServer::RemoveAllUserSession() {
  std::vector<CQVPPStrmSender*> gone;
  std::vector<DWORD> ended;
  {
    CQvAutoLock lock(&m_csClient);
    // All streams are taken first, so EndSessionAt finds none left to take and each sender enters
    // gone once.
    for (size_t i = m_sessions.size(); i-- > 0;) gone.push_back(m_sessions[i]);
    m_sessions.clear();
    for (size_t i = m_userSessions.size(); i-- > 0;) EndSessionAt(i, gone, ended);
  }
  DeleteSenders(gone);
  RemoveFolders(ended);
}

UserSession* CQVPPServer::FindSession(DWORD number) {
  for (UserSession* u : m_userSessions) {
    if (u->sessionNo == number) return u;
  }
  return nullptr;
}

// A normal start writes nothing and only keeps the text for the matching end. Only when an earlier
// text is still open is that one written before being replaced, and the result then tells how that
// write went. It is TRUE in the other cases, also without a record store.
BOOL CQVPPServer::StartRecordSystemLog(QVPP_SYSTEMLOG_TYPE type, DWORD number, const QvString& text) {
  UserSession* s = FindSession(number);
  if (!s) return FALSE;
  CRecordFileManager* store = g_pRecordFileManager;
  BOOL result = TRUE;
  if (type == QVPP_SYSTEMLOG_EXPORT_VIDEO_START) {
    if (!s->sExportVideoInfo.empty()) {
      QV_ASSERT_FAILF("an export started twice in one session");
      if (store) result = store->InsertExportVideo(s->sExportVideoInfo.c_str(), CDateTime::GetPresentTime());
    }
    s->sExportVideoInfo = text;
  } else if (type == QVPP_SYSTEMLOG_BACKUP_START) {
    if (!s->sBackupInfo.empty()) {
      QV_ASSERT_FAILF("a backup started twice in one session");
      QvString old = s->sBackupInfo;
      FilterBackupLog(old);
      if (store) result = store->InsertBackup(old.c_str(), CDateTime::GetPresentTime());
    }
    s->sBackupInfo = text;
  }
  return result;
}

// The given text wins over the kept one. The kept text is cleared whatever the write returns, so a
// logout after a finished backup finds it empty and writes no second record.
BOOL CQVPPServer::EndRecordSystemLog(QVPP_SYSTEMLOG_TYPE type, DWORD number, const QvString& text) {
  UserSession* s = FindSession(number);
  if (!s) return FALSE;
  CRecordFileManager* store = g_pRecordFileManager;
  BOOL result = TRUE;
  if (type == QVPP_SYSTEMLOG_EXPORT_VIDEO_END) {
    const QvString entry = text.empty() ? s->sExportVideoInfo : text;
    if (!entry.empty() && store) result = store->InsertExportVideo(entry.c_str(), CDateTime::GetPresentTime());
    s->sExportVideoInfo.clear();
  } else if (type == QVPP_SYSTEMLOG_BACKUP_END) {
    QvString entry = text.empty() ? s->sBackupInfo : text;
    FilterBackupLog(entry);
    if (!entry.empty() && store) result = store->InsertBackup(entry.c_str(), CDateTime::GetPresentTime());
    s->sBackupInfo.clear();
  }
  return result;
}

// ---- Backups ---------------------------------------------------------------------

QvString CQVPPServer::BackupFolderOf(DWORD number) {
  QvString path;
  path.Format("%s/BkTmp%u", QvRootPath(VIDEODATA_PATH[0]).c_str(), number);
  return path;
}

// A folder that cannot be listed ends the call at once. Contents go before their folder because
// remove() takes only empty directories.
void CQVPPServer::RemoveBackupFolder(DWORD number) {
  const QvString folder = BackupFolderOf(number);
  std::vector<std::string> names;
  if (!QvListDir(folder.c_str(), names)) return;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    std::vector<std::string> inner;
    // A symbolic link is not entered: the link itself is removed below and the files it points to
    // stay.
    if (!QvIsSymlink(path.c_str()) && QvListDir(path.c_str(), inner)) {
      for (const std::string& n : inner) remove((path + "/" + n).c_str());
    }
    remove(path.c_str());
  }
  remove(folder.c_str());
}

void CQVPPServer::SetBackupList(DWORD number, const std::vector<QvString>& names) {
  CQvAutoLock lock(&m_csClient);
  // A list is kept only for a listed session, because EndSessionAt is what erases it; one stored
  // later would stay in the map. A new list replaces the former one whole.
  if (CheckUserSession(number)) m_backupLists[number] = names;
}

bool CQVPPServer::InBackupList(DWORD number, const QvString& name) {
  CQvAutoLock lock(&m_csClient);
  auto it = m_backupLists.find(number);
  return it != m_backupLists.end() && std::find(it->second.begin(), it->second.end(), name) != it->second.end();
}

void CQVPPServer::AddHiddenRoute(const QvString& word, QvppHiddenMethod method) {
  CQvAutoLock lock(&m_csClient);
  m_hiddenRoutes[word] = method;
}

QvppHiddenMethod CQVPPServer::HiddenRoute(const QvString& word) {
  CQvAutoLock lock(&m_csClient);
  auto it = m_hiddenRoutes.find(word);
  return it == m_hiddenRoutes.end() ? kQvppHiddenNone : it->second;
}

// ---- Streams ---------------------------------------------------------------------

void CQVPPServer::SetStreamCaps(int perSession, int total) {
  CQvAutoLock lock(&m_csClient);
  m_nStreamsPerSession = perSession;
  m_nStreams = total;
}

// Streams still sending their flag count like listed ones. With a session cap of 16, 15 listed and
// 1 starting leave no room.
bool CQVPPServer::StreamRoomLocked(DWORD number) const {
  if (static_cast<int>(m_sessions.size() + m_startingStreams.size()) >= m_nStreams) return false;
  int mine = 0;
  for (const CQVPPStrmSender* s : m_sessions) mine += s->SessionNo() == number ? 1 : 0;
  for (DWORD starting : m_startingStreams) mine += starting == number ? 1 : 0;
  return mine < m_nStreamsPerSession;
}

// Erases a single entry, since a session has one entry for each of its starting streams.
void CQVPPServer::EndStartingLocked(DWORD number) {
  auto it = std::find(m_startingStreams.begin(), m_startingStreams.end(), number);
  if (it != m_startingStreams.end()) m_startingStreams.erase(it);
}

// Reserves nothing: the answer may be out of date on return, so CreateSession checks again under
// its own lock.
bool CQVPPServer::StreamRoom(DWORD number) {
  CQvAutoLock lock(&m_csClient);
  return StreamRoomLocked(number);
}

CQVPPStrmSender* CQVPPServer::CreateSession(DWORD number, CFileDataSource* source, CQVPPResponder* responder) {
  // Owns the source until the sender takes it, so the refusal paths free it too.
  std::unique_ptr<CFileDataSource> owned(source);
  QvppTimings timings;
  {
    CQvAutoLock lock(&m_csClient);
    timings = m_timings;
    // From here 0 stands for a refusal, whether the session is gone or a cap is reached.
    if (!CheckUserSession(number)) number = 0;
    if (number != 0 && !StreamRoomLocked(number)) {
      QV_ASSERT_FAILF("playback stream refused: streams at their cap");
      number = 0;
    }
    // Another client's request may come while the flag goes out: the
    // stream holds its place from here, so nobody is told 1 and then cut.
    if (number != 0) m_startingStreams.push_back(number);
  }
  if (number == 0) {
    const uint32_t flag = 0;
    responder->Send(&flag, 4);
    return nullptr;
  }
  CQVPPStrmSender* sender = new CQVPPStrmSender(this, owned.release(), number, timings);
  sender->Assign(responder->ReleaseSocket());
  sender->SetNoDelay(true);
  sender->SetSendTimeout(timings.streamSendDeadlineMs);
  // The flag goes out before the sender is listed: no write under the lock,
  // and no request can arrive before the client has it.
  try {
    const uint32_t flag = 1;
    sender->Send(&flag, 4);
  } catch (int) {
    {
      CQvAutoLock lock(&m_csClient);
      EndStartingLocked(number);
    }
    delete sender;
    return nullptr;
  }
  {
    CQvAutoLock lock(&m_csClient);
    EndStartingLocked(number);
    // The session may have ended during the send, when TakeStreamsOf could not see this unlisted
    // sender. Checking, listing and starting the thread under one lock leaves no gap for a removal
    // in between.
    if (CheckUserSession(number)) {
      m_sessions.push_back(sender);
      sender->Create();
      return sender;
    }
  }
  delete sender;
  return nullptr;
}

void CQVPPServer::RemoveSession(CQVPPStrmSender* sender) {
  {
    CQvAutoLock lock(&m_csClient);
    bool listed = false;
    for (size_t i = 0; i < m_sessions.size(); ++i) {
      if (m_sessions[i] != sender) continue;
      m_sessions.erase(m_sessions.begin() + static_cast<long>(i));
      listed = true;
      break;
    }
    // Whoever unlists a sender deletes it. If it is no longer listed, another removal has taken
    // it, and deleting it here would free it twice.
    if (!listed) return;
  }
  delete sender;
}

void CQVPPServer::RemoveExceptionSessions() {
  std::vector<CQVPPStrmSender*> gone;
  {
    CQvAutoLock lock(&m_csClient);
    for (size_t i = m_sessions.size(); i-- > 0;) {
      if (!m_sessions[i]->Failed()) continue;
      gone.push_back(m_sessions[i]);
      m_sessions.erase(m_sessions.begin() + static_cast<long>(i));
    }
  }
  DeleteSenders(gone);
}

// The swap empties the list in one step. The user sessions stay logged in.
void CQVPPServer::KillAll() {
  std::vector<CQVPPStrmSender*> gone;
  {
    CQvAutoLock lock(&m_csClient);
    gone.swap(m_sessions);
  }
  DeleteSenders(gone);
}

// Counts listed streams only, not those still sending their flag.
int CQVPPServer::GetStreamCount() {
  CQvAutoLock lock(&m_csClient);
  return static_cast<int>(m_sessions.size());
}
