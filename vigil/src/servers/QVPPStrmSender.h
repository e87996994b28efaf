// CQVPPStrmSender: one playback stream. After SETUPFILEINFO the connection
// carries requests of the client (NEXTFRAME, SEEK, DROPFRAME, DROPAUDIO,
// ENDDATA, each with the stream's session number) answered from the frame
// source, on the sender's own thread.
//
// The sender owns its socket and its frame source (null when the search
// found no file). Its thread is the only user of both; a failed read or
// write sets m_ExceptionEvent and the thread idles until the server's
// housekeeping deletes the sender. Deleting shuts the socket down, stops
// the thread and then frees the source. The thread takes the server's
// m_csClient only briefly (session checks), never while writing.
#pragma once

#include <memory>

#include "base/SocketHelper_linux.h"
#include "base/wxutil_linux.h"
#include "formats/DataSource.h"
#include "servers/QVPPServer.h"

class CQVPPStrmSender : public CSocketHelper, public CQvThread {
 public:
  CQVPPStrmSender(CQVPPServer* server, CFileDataSource* source, DWORD sessionNo, const QvppTimings& timings);
  ~CQVPPStrmSender() override;

  DWORD SessionNo() const { return m_dwSessionNo; }
  bool Failed() { return m_ExceptionEvent.Check() != FALSE; }

 protected:
  DWORD ThreadProc() override;

 private:
  void Do();
  void ReturnError(int code);
  // The request's session number matches the stream's and the session is
  // listed (its access time refreshed); else the 500 reply.
  bool CheckSession();

  void QVPPNextFrame();
  void QVPPSeek();
  void QVPPSetDropFrameMode();
  void QVPPSetDropAudio();
  void QVPPEndOfData();

  std::unique_ptr<CFileDataSource> m_pFileDataSrc;
  CQVPPServer* m_pServer;
  DWORD m_dwSessionNo;
  QvppTimings m_timings;
  int m_nSeq;
  QvString m_URI;
  QvString m_RequestHeader;
  CQvEvent m_ExceptionEvent;  // manual reset: the stream failed
  QvString m_sCurrentCameraName;
};
