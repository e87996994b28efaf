// CQVPPResponder: one request connection of the playback server. Do reads
// the request head, checks the protocol word and calls the handler of the
// method table of that version; every failure is one error reply
// "QVPP/1.0 <code> Internal Server Error". SETUPFILEINFO hands the
// connection to a stream sender (CQVPPServer::CreateSession).
//
// Runs on its own thread; shared state only through CQVPPServer.
#pragma once

#include <memory>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/TCPService.h"
#include "core/QvEventLog.h"
#include "servers/QVPPServer.h"

class CFileDataSource;

class CQVPPResponder : public CTCPResponder {
 public:
  CQVPPResponder();
  ~CQVPPResponder() override;

  // Gives the connection away: the handle is no longer this responder's.
  SOCKET ReleaseSocket();

  // Fills source (created when null) with the camera's record files that
  // overlap [start, end] and reads the first one's stream header into
  // m_HeaderBuf / m_HeaderSize. TRUE.
  BOOL SearchDatabase(const CDateTime& start, const CDateTime& end, DWORD camera,
                      std::unique_ptr<CFileDataSource>& source);

  CQVPPServer* m_pServer;  // set by OnAcceptClient
  int m_nSeq;
  QvString m_URI;
  QvString m_RequestHeader;
  UserSession m_UserSession;
  BYTE m_HeaderBuf[100];
  int m_HeaderSize;
  std::vector<EventLogBasket> m_vEventLog;

 protected:
  void Do() override;

  void ReturnError(int code);
  // The caller's session into m_UserSession, touched; false (after the 500
  // reply) when there is none.
  bool CheckSession();
  bool UriHasSlash() const;
  // The session user's playback mask, 0 when the account is gone.
  DWORD64 PlaybackMask();

  void QVPPUserLogin();
  void QVPPUserLogout();
  void QVPPQueryIfAlive();
  void QVPPGetServerInfo();
  void QVPPGetMaxDurationDay();
  void QVPPSetupFileInfo();
  void QVPPGetDayLogs2();
  void QVPPGetRecLogs();
  void QVPPGetCamInfo();
  void QVPPEventLog();
  void QVPPAddSystemLog();
  BOOL QueryEventLog(DWORD64 mask, long* pEventNumber, DWORD* pCameraID, CDateTime* pStartTime,
                     CDateTime* pEndTime);

  // Sends a text head and a body in one gathered write.
  void SendReply(const QvString& head, const void* body, int bodyLength);
};

// "%d/%d/%d;%d:%d:%d" into a date-time (milliseconds 0); invalid when it
// does not read.
CDateTime ParseQvppDateTime(const QvString& text);

// Edits a client's backup text before it is written: in a text of at least
// seven comma-separated fields whose fifth and sixth are bracketed lists,
// the camera list (fifth field) loses everything from the first number
// above the recorder's camera count. Other texts stay as they are.
void FilterBackupLog(QvString& sBackupInfo);
