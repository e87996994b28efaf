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
#include "base/MemStream.h"
#include "base/TCPService.h"
#include "core/QvEventLog.h"
#include "core/UserAccount.h"
#include "formats/ScheduleTypes.h"
#include "servers/QVPPServer.h"

class CFileDataSource;
class CBackupInfo;
class CQvDayLogs;

// One recording span of a camera from "record.log"; an open span has the
// null time (status invalid, count 0) as its end.
struct RecLogItemStruct {
  CDateTime startTime;
  CDateTime endTime;
  ScheduleOperation type = kSCHEDULE_OPERATION_RECORD_ONLY;
};

// One line of a "record.log" being written.
struct SysLogItemStruct {
  CDateTime logTime;
  ScheduleOperation type = kSCHEDULE_OPERATION_NONE;
  int channel = 0;
};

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
  std::vector<RecLogItemStruct> m_vRecLog[64];
  // A deletion's cameras and the range left to cut from each one's spans.
  DWORD64 m_cutCameras = 0;
  CDateTime m_cutStart[64];
  CDateTime m_cutEnd[64];

  // Held by every backup download for its whole transfer.
  static CQvCritSec m_CritSecBackup;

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
  BOOL QueryEventLog(DWORD64 mask, long* pEventNumber, DWORD* pCameraID, CDateTime* pStartTime, CDateTime* pEndTime);

  void QVPPQueryFileRecordSize();
  void QVPPBackupInit();
  void QVPPBackup();
  void QVPPBackupUninit();
  QvString FindBackupTempDir(DWORD userSessionNo);
  void QVPPDeleteFileRecord();
  void QVPPQueryPosSetting();
  void QVPPGetPosInfo();
  void QVPPPosRecord();
  void QVPPPosRecord2();
  // Both POS text searches: 2.0 by POS ids over every day of the range,
  // 1.0 by device indexes over the end's day.
  void PosRecordSearch(bool v2);
  // Deletes the camera's files of one day folder that lie inside the range
  // and rewrites its index; the range left to cut from its spans comes back
  // in cutStart / cutEnd.
  void DeleteFileBetweenPeriod(const QvString& dayFolder, int camera, const CDateTime& start, const CDateTime& end,
                               CDateTime& cutStart, CDateTime& cutEnd);
  void DeleteRecordBetweenPeriod(std::vector<RecLogItemStruct>& spans, const CDateTime& start, const CDateTime& end);
  // Rewrites a day's "record.log" from m_vRecLog for the cameras of mask,
  // keeping the lines of every other camera as they are.
  void RewriteRecordLog(const QvString& path, DWORD64 mask, const CDateTime& date);
  void OrganizeRecordLog(CQvDayLogs* logs, const CDateTime& start, const CDateTime& end);
  void SelectRecordBetweenPeriod(std::vector<RecLogItemStruct>& spans, const CDateTime& start, const CDateTime& end);
  BOOL UpdateRecordLog(const char* path, DWORD64 cameras, const CDateTime& date, BOOL bIsBackup);
  BOOL PrepareFileRecord(int channel, CBackupInfo& info, const CDateTime& start, const CDateTime& end,
                         const QvString& folder);
  BOOL PrepareRecordLog(CQvDayLogs* logs, CBackupInfo& info, const CDateTime& start, const CDateTime& end,
                        DWORD64 cameras, const QvString& folder);
  // Whether the account of the caller's session holds the right.
  bool HasRight(CUserAccount::UserPrivilege right);

  // URI and session checks, then the session's day-log collection; null
  // (after the 500 reply) when any fails.
  std::shared_ptr<CQvDayLogs> CheckedDayLogs();
  // "Start-Date-Time:", "End-Date-Time:" (invalid when they do not read)
  // and "Selected-Cameras:" of the request.
  void ReadRange(CDateTime& start, CDateTime& end, unsigned long long& cameras);
  // "QVPP/2.0 200 OK" with the CSeq and the body's Content-Length, then the
  // body.
  void SendBody(CMemOutStream& body);

  // Sends a text head and a body in one gathered write.
  void SendReply(const QvString& head, const void* body, int bodyLength);
};

// "%d/%d/%d;%d:%d:%d" into a date-time (milliseconds 0); invalid when it
// does not read.
CDateTime ParseQvppDateTime(const QvString& text);
// A range bound of a request: false for "null", a missing key or a text
// that does not read (nothing is searched then).
bool ReadQvppBound(const QvString& header, const char* key, CDateTime& out);

// Edits a client's backup text before it is written: in a text of at least
// seven comma-separated fields whose fifth and sixth are bracketed lists,
// the camera list (fifth field) loses everything from the first number
// above the recorder's camera count. Other texts stay as they are.
void FilterBackupLog(QvString& sBackupInfo);

// The lines of spans[c] for the cameras of mask (a start line, and an end
// line when the span has an end) merged into lines in record.log order.
void MergeSpanLines(std::vector<SysLogItemStruct>& lines, const std::vector<RecLogItemStruct>* spans, DWORD64 mask,
                    const CDateTime* onDay);
// The text of a "record.log" holding lines.
std::string FormatRecordLog(const std::vector<SysLogItemStruct>& lines);

// Where a new "record.log" line goes in [first, last) of a list kept in
// order of time, then operation, then camera.
std::vector<SysLogItemStruct>::iterator FindSysLogItemInsertPos(const CDateTime& time,
                                                                std::vector<SysLogItemStruct>::iterator first,
                                                                std::vector<SysLogItemStruct>::iterator last,
                                                                int channel, ScheduleOperation type);
