// CQVSPServer: the live streaming server, one per daemon (g_pQvspServer).
// Viewers speak QVSP to it, one request per connection: the stream methods
// (DESCRIBE, SETUP, PLAY, PAUSE, SEEK, TEARDOWN) on top of the sender
// registry and packet pools of CRTSPServer, and the logins whose user
// sessions SETUP checks.
//
// Threads: LoadSetting on the daemon's command loop; request handlers on
// their own threads; the housekeeping (ThreadProcDo) on the accept thread;
// the pushes from the command loop, the monitor and the event engine.
// m_bNeedRestart is set by the command loop and cleared by the monitor's
// housekeeping turn.
//
// Locks, in this order: m_csClient (base; the senders), then
// m_cameraRecordingStatusCS (the states last pushed), then m_csTextSession
// (the text sessions), then a session's own lock. m_csUserSessions (the user
// sessions) is taken alone. No lock is held across a socket write, a
// sender's stop or a text session's destruction: those happen after the
// object was unlisted and the lock released.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/QvString_linux.h"
#include "formats/EventKinds.h"
#include "core/FrameSinks.h"
#include "servers/LiveEventRules.h"
#include "servers/RTSPServer.h"
#include "servers/TextSession.h"

class CUserAccount;
class CPTZSettings;
class CPTZSettingsExt;

// One logged-in client of the live or the playback server.
struct UserSession {
  QvString username;
  QvString clientIP;
  DWORD sessionNo = 0;
  DWORD lastAccessTime = 0;  // GetMsCount
  DWORD sendSize = 0;
  DWORD lastSendSize = 0;
  float bitrate = 0;
  bool newSession = true;
  QvString sExportVideoInfo;
  QvString sBackupInfo;
  float clientVersion = 1.0f;  // a playback login's "QVPP-Client-Version:"

  DWORD Access(DWORD now) {
    lastAccessTime = now;
    return sessionNo;
  }
  void CopyTo(UserSession& other) const { other = *this; }
};

class CQVSPServer : public CRTSPServer, public ILivePacketSink {
 public:
  CQVSPServer();
  ~CQVSPServer() override;

  // Reads [LiveServer] and [BlackWhite] of the named settings file. FALSE,
  // with port 5150, 16 streams and an open filter, when it cannot be read.
  BOOL LoadSetting(char* iniFilename);
  int GetMaxConn() const { return m_nMaxConn; }
  void SetMaxConn(int n) { m_nMaxConn = n; }

  // ---- User sessions --------------------------------------------------------
  // A new session for the user; its number is random, never 0, unique.
  DWORD CreateUserSession(const QvString& username);
  BOOL CheckUserSession(DWORD userSessionNo);
  QvString GetSessionUserName(DWORD userSessionNo);
  BOOL RemoveUserSession(DWORD userSessionNo);
  void RemoveAllUserSession();
  // Streams registered under that user session.
  int GetSessionSizeByUserSession(DWORD userSessionNo);
  // Whether the session is listed and its account may watch the camera
  // (0-8) live.
  BOOL CheckLiveRight(DWORD userSessionNo, int camera);

  // ---- Text sessions --------------------------------------------------------
  // Text sessions each hold a thread and a connection for as long as the
  // viewer keeps them alive, so they are capped per account and in all.
  static constexpr int kDefaultTextSessionsPerUser = 8;
  static constexpr int kDefaultTextSessions = 64;
  void SetTextSessionCaps(int perUser, int total);
  // A new text session carrying the login's number, listed (and so counted
  // against the caps) at once; the caller sets it up and hands it to
  // StartTextSession. Owned by the server. Null when a cap is reached.
  CTextSession* CreateTextSession(DWORD userSessionNo, const QvString& user = QvString());
  // Gives a session of CreateTextSession its connection and starts its
  // thread, unless it was removed meanwhile (then the connection is closed
  // and session must not be touched again). FALSE when not started.
  BOOL StartTextSession(CTextSession* session, SOCKET connection);
  // Unlists and deletes the first session with that number (after the
  // list's lock is released); FALSE when none.
  BOOL RemoveTextSession(DWORD dwSessionNo);
  void RemoveAllTextSession();
  BOOL UpdateIODeviceInfoString(DWORD userSessionNo, QvString& sIODeviceInfo);
  int GetTextSessionCount();
  // Whether a text session carries that number.
  BOOL CheckTextSession(DWORD dwSessionNo);
  // Point-of-sale text for every session; lpData is the server.
  static void HandleTextSession(DWORD dwPosID, DWORD dwCameraID, LPCTSTR sData, int iDisplayTimeout,
                                BOOL bIsNewTransaction, BOOL bIsCompleteTransaction, BOOL bUseDefault, int iTop,
                                int iBottom, int iLeft, int iRight, DWORD dwCodepage, LPVOID lpData);
  void SetTextSessionTimings(const TextSessionTimings& t);

  // ---- Pushes to live viewers (queued on every text session) ------------------
  BOOL SendEventActionToLiveViewer(EVENT_TYPE eventType, BOOL bEventEnable, const QvString& sEventCustomizeMsg,
                                   DWORD dwDeviceID);
  // Each camera's recording state when it changed, or all when forced.
  void UpdateCameraRecordingStatus(BOOL bForceUpdate);
  void SendProfileInfoToLiveViewer();
  void UpdateIMVCameraPosition(DWORD dwCameraID);
  void NotifyManualRecordingChanged(int state);
  void PopupEMap();
  void SendIODeviceInfoToLiveViewer() {}
  // After PLAY of a stream bound to a camera (cameraIndex 1-9): the
  // recording states and the played camera's states pushed again.
  void OnStreamPlayed(int cameraIndex);
  void GetProfileString(QvString& sProfileInfo);

  // The event engine's rule checks; null (the default) answers every rule
  // as disabled and pushes no I/O-box notice.
  void SetEventRules(ILiveEventRules* rules) { m_eventRules.store(rules); }
  ILiveEventRules* EventRules() const { return m_eventRules.load(); }

  // ---- The frame path's live side (receiver threads) ----------------------
  // Into the main-stream pool, respectively the pool of source.
  void PutLiveHeader(long ch, BYTE* header, int length) override;
  void PutLivePacket(eLiveSourceType source, long ch, BYTE* header, int headerLength, BYTE* payload, int payloadLength,
                     BOOL isAudio, RECORDING_STATUS status) override;
  PacketBytes PutSharedLivePacket(long ch, BYTE* header, int headerLength, BYTE* payload, int payloadLength,
                                  BOOL isAudio, RECORDING_STATUS status) override;

  // One housekeeping pass: reaps ended senders (giving their sub-streams
  // back) and dead text sessions (logging their viewers out), and pushes
  // changed recording states once per state period. The accept thread runs
  // it on every turn.
  void Housekeeping();
  void SetStatePeriodMs(DWORD ms) { m_dwStatePeriodMs = ms; }

  // The point-of-sale settings methods are in no method table the viewers
  // reach; a test harness routes "QUERYPOSSETTING" and "SETPOSSETTING"
  // (QVSP/2.0) to them with this.
  void RoutePosSettingMethods(bool on) { m_bRoutePosSetting = on; }
  bool PosSettingMethodsRouted() const { return m_bRoutePosSetting; }

  std::atomic<BOOL> m_bNeedRestart;

 protected:
  CTCPResponder* CreateResponder() override;
  void ThreadProcDo() override { Housekeeping(); }

 private:
  // Queues a notice text on every text session.
  void QueueOnAll(const std::function<void(CTextSession*)>& f);

  std::atomic<int> m_nMaxConn;
  std::atomic<bool> m_bRoutePosSetting{false};
  std::atomic<ILiveEventRules*> m_eventRules{nullptr};

  CQvCritSec m_csUserSessions;
  std::vector<UserSession> m_userSessions GUARDED_BY(m_csUserSessions);

  CQvCritSec m_cameraRecordingStatusCS;
  std::map<DWORD, EVENT_TYPE> m_cameraRecordingStatus GUARDED_BY(m_cameraRecordingStatusCS);
  DWORD m_dwLastTimeForUpdateRecordingStatus;  // the accept thread's
  std::atomic<DWORD> m_dwStatePeriodMs;

  CQvCritSec m_csTextSession;
  std::vector<CTextSession*> m_vTextSessions GUARDED_BY(m_csTextSession);
  TextSessionTimings m_textTimings GUARDED_BY(m_csTextSession);
  int m_nTextSessionsPerUser GUARDED_BY(m_csTextSession) = kDefaultTextSessionsPerUser;
  int m_nTextSessions GUARDED_BY(m_csTextSession) = kDefaultTextSessions;
  bool TextSessionRoomLocked(const QvString& user) const REQUIRES(m_csTextSession);
};

// One request connection of the live server.
class CQVSPResponder : public CRTSPResponder {
 public:
  CQVSPResponder();
  ~CQVSPResponder() override;

  DWORD m_UserSessionNo;
  QvString m_Method;

 protected:
  void Do() override;

  // "<protocol> <code>" with the CSeq.
  void ReturnError(int errorCode, const std::string& protocol);
  void RTSPSetup(float version);
  void RTSPPlay(float version);
  void RTSPTeardown(float version);

  void QVSPUserLogin();
  void QVSPUserLogin2();
  // Both logins: the check, the reply of the version, the text session.
  void Login(bool v2);
  // The 200 reply of the login's version.
  void SendLoginReply(bool v2, DWORD no, const CUserAccount& account);
  // The disk states a new text session is told first.
  void QueueDiskNotices(CTextSession* session, bool v2);
  void QVSPUserLogout();
  void QVSPQueryServer();
  void QVSPQuerySupportFunctions();
  void QVSPGetProfilesInfo();

  // ---- Viewer methods (QVSPIOMethods.cpp, QVSPPTZMethods.cpp,
  // QVSPEMapMethods.cpp, QVSPPosSettings.cpp) -----------------------------
  // The logged-in viewer of "User-Session-No:". FALSE after the 500 reply
  // (noSession's word for an unknown session, noUser's for an account gone
  // since the login); otherwise *account is the session's account.
  BOOL CheckViewer(const char* noSession, const char* noUser, CUserAccount* account);

  void QVSPQueryIODev();
  void QVSPQueryIODev2();
  void QVSPQueryInput();
  void QVSPForceOutput();
  void QVSPQueryPinState();

  // The channel of a PTZ request's URI, its viewer and the viewer's live
  // right to that camera (and, when it steers, the PTZ right). FALSE after
  // the 500 reply in the request's own protocol word.
  BOOL CheckPTZRequest(float version, bool steers, int* channel);
  void QVSPPTZControl(float fQVSPVersion);
  void QVSPJOYSTICKPTZControl(float fQVSPVersion);
  void QVSPPTZGetPTZSettings(float fQVSPVersion);
  void QVSPPTZGetPTZInfo();
  void QVSPSetPatrolSetting();
  // The PTZ settings a viewer is shown for the channel. Always TRUE.
  BOOL QVSPCopyBeforeSerialize(int channel, CPTZSettings& settings, CPTZSettingsExt& ext);

  void QVSPGetEMapVersion();
  void QVSPGetEMapFile();
  void QVSPSetEMapFile();
  void QVSPGetTolmoEMap();

  // The point-of-sale devices' settings, read and replaced whole. Both ask
  // for the POS-settings right besides a known session, as the playback
  // server's pair does: the settings name the devices' addresses, and a
  // set rewrites "PosSetup.xml" and restarts every device.
  void QVSPQueryPosSetting();
  void QVSPSetPosSetting();

  CQVSPServer* Server() { return static_cast<CQVSPServer*>(m_pServer); }
};

// A whole number and nothing else (blanks around it allowed) from a
// settings value.
bool ParseServerInt(const QvString& text, int& out);
// The [BlackWhite] section of a server's settings file into its filter.
class CIniFile;
void ReadServerFilter(CIniFile& ini, CIPFilter& filter);

// The sub-stream kind a 2.0 profile asks the monitor for: CIF for "Low",
// QCIF for "Minimum", none for any other profile.
DUAL_STREAM_TYPE SubStreamOfProfile(const QvString& profile);
