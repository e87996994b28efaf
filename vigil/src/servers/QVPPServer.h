// CQVPPServer: the playback server, one per daemon (g_pQvppServer). Clients
// speak QVPP to it, one request per connection (CQVPPResponder); a
// SETUPFILEINFO connection turns into a frame stream served by a
// CQVPPStrmSender of its own. The server keeps what outlives a connection:
// the logged-in sessions, one day-log collection per session and the
// running streams.
//
// Threads: LoadSetting on the daemon's command loop; request handlers on
// their connections' threads; each stream's sender thread; the housekeeping
// (RemoveExceptionSessions, RemoveTimeoutUserSessions, the restart) on the
// monitor's timer. m_bNeedRestart is set by the command loop and cleared by
// the monitor's housekeeping turn.
//
// Lock order: m_csClient (sessions, streams, day-log map), then the record
// store's system-log lock. Removals unlist under m_csClient and stop the
// unlisted stream threads after releasing it, so a sender thread may take
// m_csClient; no socket write happens under it. A day-log collection is
// shared (the map and the requests using it each hold a reference) and has
// its own lock, taken without m_csClient.
#pragma once

#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "base/QvString_linux.h"
#include "base/TCPService.h"
#include "formats/ReplyCodes.h"
#include "servers/QVSPServer.h"
#include "servers/QvLocalDayLogs.h"

constexpr int QVPP_DEFAULT_PORT = 5160;

enum QVPP_SYSTEMLOG_TYPE {
  QVPP_SYSTEMLOG_EXPORT_VIDEO_END = 0,
  QVPP_SYSTEMLOG_BACKUP_END = 1,
  QVPP_SYSTEMLOG_EXPORT_VIDEO_START = 2,
  QVPP_SYSTEMLOG_BACKUP_START = 3,
};

// The waits of the server; tests shorten them.
struct QvppTimings {
  DWORD sessionTimeoutMs = 10 * 60000;  // idle time before a session expires
  DWORD streamReadWaitMs = 5000;        // a stream thread's wait for a request
  DWORD streamSendDeadlineMs = 5000;    // a stream write as a whole
  DWORD stopWaitMs = 10000;             // the join of a stopping stream thread
  DWORD backupSendDeadlineMs = 5000;    // one backup download's write as a whole
};

// Handlers that the method table leaves out; only a route that the test
// harness adds reaches them.
enum QvppHiddenMethod {
  kQvppHiddenNone = 0,
  kQvppHiddenDeleteFileRecord,
  kQvppHiddenQueryPosSetting,
  kQvppHiddenGetPosInfo,
  kQvppHiddenPosRecord,
  kQvppHiddenPosRecord2,
};

class CFileDataSource;
class CQVPPResponder;
class CQVPPStrmSender;

class CQVPPServer : public CTCPService {
 public:
  CQVPPServer();
  ~CQVPPServer() override;

  // [PlaybackServer] Port, MaxUser, LogAccess and [BlackWhite] of the named
  // settings file; FALSE, with the defaults, when it cannot be read.
  BOOL LoadSetting(char* iniFile);
  BOOL LoadMaxPlaybackChannel();
  BOOL isLogAccess() const { return m_bLogAccess; }
  int GetMaxUser() const { return m_nMaxUser; }
  void SetMaxUser(int n) { m_nMaxUser = n; }
  void SetTimings(const QvppTimings& t);
  QvppTimings GetTimings();

  // ---- Sessions (each takes m_csClient unless said otherwise) -------------
  // A new session; its number is random, never 0 and unique. 0, and no
  // session, when maxSessions are listed already: the count and the new
  // entry go under one lock, so logins that come together cannot pass the
  // limit together.
  DWORD CreateUserSession(const QvString& user, const QvString& clientIP, float clientVersion,
                          int maxSessions = INT_MAX);
  BOOL CheckUserSession(DWORD number) REQUIRES(m_csClient);
  int GetUserCount();
  // Copies the session with that number into out (touched first when
  // touch); false when there is none.
  bool CopyUserSession(UserSession& out, DWORD number, bool touch);
  bool CopyUserSession(UserSession& out, int position);
  bool AccumulateSendSize(DWORD number, int bytes);
  // The session's day-log collection, shared with the caller; null when none.
  std::shared_ptr<CQvDayLogs> GetQvDayLogs(DWORD number);
  // Logout: the session, its streams and day logs end; open export and
  // backup records are written. FALSE when there is none.
  BOOL RemoveUserSession(DWORD number);
  void RemoveTimeoutUserSessions();
  void RemoveAllUserSession();

  // REQUIRES: m_csClient held. An open record of the kind is written (the
  // previous one at a repeated start, the given or kept text at an end).
  BOOL StartRecordSystemLog(QVPP_SYSTEMLOG_TYPE type, DWORD number, const QvString& text) REQUIRES(m_csClient);
  BOOL EndRecordSystemLog(QVPP_SYSTEMLOG_TYPE type, DWORD number, const QvString& text) REQUIRES(m_csClient);
  CQvCritSec& ClientLock() RETURN_CAPABILITY(m_csClient) { return m_csClient; }

  // ---- Backups --------------------------------------------------------------
  // The session's backup workspace "<recording root>/BkTmp<number>" (it
  // may not exist).
  static QvString BackupFolderOf(DWORD number);
  // Removes a workspace with everything in it (two levels deep).
  static void RemoveBackupFolder(DWORD number);
  // The names the session's last BACKUPINIT listed; the only ones it may
  // download.
  void SetBackupList(DWORD number, const std::vector<QvString>& names);
  bool InBackupList(DWORD number, const QvString& name);

  // Routes a method word to a hidden handler (test harness only).
  void AddHiddenRoute(const QvString& word, QvppHiddenMethod method);
  QvppHiddenMethod HiddenRoute(const QvString& word);

  // ---- Streams ------------------------------------------------------------
  // Each stream holds a thread, a connection and open files: capped per
  // session and in all.
  static constexpr int kDefaultStreamsPerSession = 16;
  static constexpr int kDefaultStreams = 64;
  void SetStreamCaps(int perSession, int total);
  // Whether the session may open one more stream now.
  bool StreamRoom(DWORD number);
  // Hands the responder's connection and the source (taken over in every
  // case) to a new stream of the session, after sending the stream flag
  // (1, or 0 when the session is gone or a stream cap was reached in the
  // meantime). The sender, or null.
  CQVPPStrmSender* CreateSession(DWORD number, CFileDataSource* source, CQVPPResponder* responder);
  void RemoveSession(CQVPPStrmSender* sender);
  // Deletes every stream whose connection failed.
  void RemoveExceptionSessions();
  void KillAll();
  int GetStreamCount();

  std::atomic<BOOL> m_bNeedRestart;

 protected:
  CTCPResponder* CreateResponder() override;
  CTCPResponder* OnAcceptClient(CTCPResponder* r) override;

 private:
  // The listed session with that number, or null.
  UserSession* FindSession(DWORD number) REQUIRES(m_csClient);
  // Unlists the session's streams into out.
  void TakeStreamsOf(DWORD number, std::vector<CQVPPStrmSender*>& out) REQUIRES(m_csClient);
  // Ends one listed session at position i: its
  // streams go to out, its records are written, it is deleted; its number
  // goes to ended (workspaces are removed after the lock is released).
  void EndSessionAt(size_t i, std::vector<CQVPPStrmSender*>& out, std::vector<DWORD>& ended) REQUIRES(m_csClient);
  // Stops and deletes senders; REQUIRES m_csClient not held.
  static void DeleteSenders(std::vector<CQVPPStrmSender*>& senders);

  std::atomic<int> m_iMaxPlayBackChannel;
  std::atomic<int> m_nMaxUser;
  std::atomic<BOOL> m_bLogAccess;

  CQvCritSec m_csClient;
  std::vector<CQVPPStrmSender*> m_sessions GUARDED_BY(m_csClient);
  // Session numbers of streams whose flag is on its way: they count
  // against the caps before they are listed.
  std::vector<DWORD> m_startingStreams GUARDED_BY(m_csClient);
  std::vector<UserSession*> m_userSessions GUARDED_BY(m_csClient);
  std::map<DWORD, std::shared_ptr<CQvDayLogs>> m_mapQvDL GUARDED_BY(m_csClient);
  std::map<DWORD, std::vector<QvString>> m_backupLists GUARDED_BY(m_csClient);
  std::map<QvString, QvppHiddenMethod> m_hiddenRoutes GUARDED_BY(m_csClient);
  QvppTimings m_timings GUARDED_BY(m_csClient);
  int m_nStreamsPerSession GUARDED_BY(m_csClient) = kDefaultStreamsPerSession;
  int m_nStreams GUARDED_BY(m_csClient) = kDefaultStreams;
  bool StreamRoomLocked(DWORD number) const REQUIRES(m_csClient);
  // Lets go of one starting stream's place.
  void EndStartingLocked(DWORD number) REQUIRES(m_csClient);
};
