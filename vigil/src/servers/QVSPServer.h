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
// Locks: m_csClient (base) guards the senders, m_csUserSessions the user
// sessions; neither is held while the other is taken, nor across a socket
// write or a sender's stop.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "base/QvString_linux.h"
#include "servers/RTSPServer.h"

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

  DWORD Access(DWORD now) {
    lastAccessTime = now;
    return sessionNo;
  }
  void CopyTo(UserSession& other) const { other = *this; }
};

class CQVSPServer : public CRTSPServer {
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

  // ---- Pushes to live viewers -----------------------------------------------
  void NotifyManualRecordingChanged(int state);
  void UpdateIMVCameraPosition(DWORD dwCameraID);
  void SendProfileInfoToLiveViewer();
  void SendIODeviceInfoToLiveViewer();
  // After PLAY of a stream bound to a camera (cameraIndex 1-9): the
  // played camera's states pushed again.
  void OnStreamPlayed(int cameraIndex);

  std::atomic<BOOL> m_bNeedRestart;

 protected:
  CTCPResponder* CreateResponder() override;
  // Reaps ended senders (giving their sub-streams back).
  void ThreadProcDo() override;

 private:
  std::atomic<int> m_nMaxConn;

  CQvCritSec m_csUserSessions;
  std::vector<UserSession> m_userSessions;  // guarded by m_csUserSessions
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

  CQVSPServer* Server() { return static_cast<CQVSPServer*>(m_pServer); }
};

// The sub-stream kind a 2.0 profile asks the monitor for: CIF for "Low",
// QCIF for "Minimum", none for any other profile.
DUAL_STREAM_TYPE SubStreamOfProfile(const QvString& profile);
