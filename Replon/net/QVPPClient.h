// CQVPPClient: the client of the recorder's playback service (QVPP, TCP
// 5160). Every control request opens its own connection, sends one request
// and reads one reply; a successful SetupFileInfo leaves its connection open
// as the frame stream that NextFrame, Seek, DropFrame, DropAudio and EndData
// use. Record layouts (day logs, file blocks) are the recorder's own types.
//
// Every wait is bounded (QvppClientTimings): a peer that accepts and never
// answers costs one wait, never a hang. One thread uses a client at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "base/Types.h"
#include "formats/EventLogBasket.h"
#include "clientkit/net/PosSetting.h"
#include "clientkit/platform/SocketHelper.h"
#include "formats/BackupInfo.h"
#include "formats/DataSource.h"
#include "formats/QvDayLog.h"

namespace replon {

// The backup request and its result: the recorder's file list (its own
// parser reads the BACKUPINIT body), the local backup root and the four
// include choices of the request.
class CClientBackupInfo : public ::CBackupInfo {
 public:
  int m_bIncludeEventLog = 0;
  int m_bIncludeCounterLog = 0;
  int m_bIncludeSystemLog = 0;
  int m_bIncludePosRecord = 0;
};

// One POSRECORD result.
struct PosRecordItem {
  CDateTime time;
  int posId = 0;
  int codePage = 0;
  std::string description;
  std::string cameraIds;
};

struct QvppClientTimings {
  DWORD connectMs = 10000;  // a connect
  DWORD byteMs = 5000;      // each byte of a reply header, each body read
  DWORD replyMs = 60000;    // the wait for a reply to begin where the service takes its time
  // A login or logout waits replyMs for its answer to begin, not byteMs: a
  // worker's, which keeps its one request standing while the recorder is
  // held up rather than give up and ask again.
  bool sessionWaitsReply = false;
};

// What a login tells besides its result.
struct QvppLoginInfo {
  DWORD sessionNo = 0;
  unsigned long long privilege = 0;
  int maxCameras = 0;
  int playbackChannels = 0;
  std::string serverType, oemName, serverVersion;
  std::string channelNumbers, cameraNames, cameraModels, cameraIds;
  std::string loginTimeout = "N/A";
};

class CQVPPClient {
 public:
  static constexpr DWORD kRecordBufSize = 500000;
  // Frames and record bodies larger than this fail the call.
  static constexpr DWORD kMaxBody = 16u * 1024 * 1024;
  static constexpr int kHeaderArea = 128;
  static constexpr int kMaxPassword = 256;
  // More POS devices or camera associations than this fail the query.
  static constexpr int kMaxPosCount = 1024;

  CQVPPClient();
  virtual ~CQVPPClient();
  CQVPPClient(const CQVPPClient&) = delete;
  CQVPPClient& operator=(const CQVPPClient&) = delete;

  void SetPort(int port) { m_nPort = port; }
  int Port() const { return m_nPort; }
  void SetTimings(const QvppClientTimings& t) { m_timings = t; }
  // The key the password is scrambled with (empty: the built-in default
  // the recorder deciphers with).
  void SetLoginKey(const std::string& key) { m_loginKey = key; }
  void SetServerKind(int kind) { m_nServerKind = kind; }
  int ServerKind() const { return m_nServerKind; }
  const std::string& ServerDescription() const { return m_serverDesc; }

  // 0 logged in; 600 no connection, no "QVPP/1.0" status or a failed peer
  // check; 601 user not valid; 602 a password of 256 bytes or more (nothing
  // sent); else the server's status.
  int Login(const std::string& url, const std::string& user, const std::string& password, QvppLoginInfo& info);
  bool Logout(const std::string& url, DWORD session);
  // From another thread: ends the login or the one-reply request under way
  // (it fails as unanswered: 600 or false), and makes every later one fail
  // so at once. A connect under way ends at its own bound.
  void AbortRequests();
  bool GetDayLogs(const std::string& url, DWORD session, std::vector<DayLogEntry>& days);
  bool GetDayLogs2(const std::string& url, DWORD session, std::vector<DayLogEntry>& days);
  bool GetRecLog(const std::string& url, DWORD session, DayLogEntry& day);
  bool GetCamInfo(const std::string& url, DWORD session, std::vector<std::string>& names, std::vector<DWORD>& ids);
  // The event log of the range (open ends: times that are not valid),
  // appended to events; a null event number, camera id or channel asks for
  // any. textForm becomes 1 once a reply names version 2.0, and then text
  // blocks are read.
  bool EventLog(const std::string& url, DWORD session, const int* eventNumber, const DWORD* cameraId,
                const CDateTime& start, const CDateTime& end, std::vector<EventLogBasket>& events, const DWORD* channel,
                int& textForm);

  // The files of camera's range into files, the stream header into header
  // (kHeaderArea bytes) and headerSize; true when the frame stream is open.
  bool SetupFileInfo(const std::string& url, DWORD session, const CDateTime& start, const CDateTime& end, DWORD camera,
                     std::vector<H264FileInfo>& files, BYTE* header, DWORD& headerSize);
  bool StreamOpen() const { return m_bStreamOpen; }
  // 0 a frame (buffer grown to fit, capacity updated), 1 no frame (the
  // descriptor alone), 2 failure. header (kHeaderArea bytes) takes a new
  // stream header; headerSize its length.
  int NextFrame(std::unique_ptr<BYTE[]>& buf, DWORD& capacity, FrameDesc* desc, DWORD session,
                std::vector<int32_t>& times, std::string& cameraName, DWORD& cameraId, BYTE* header, DWORD* headerSize);
  bool Seek(DWORD session, int32_t& time);
  bool DropFrame(DWORD session, int mode);
  bool DropAudio(DWORD session, bool drop);
  bool EndData(DWORD session, bool& ended);
  // Closes the frame stream (the peer sees the connection end).
  void CloseStream();

  // ---- backup, POS and system log
  // The bytes of the camera mask's recordings in the range.
  bool QueryRecSize(const std::string& url, DWORD session, const CDateTime& start, const CDateTime& end,
                    uint64_t cameras, bool includeExe, uint64_t& size);
  // The file list into info (its include flags go with the request).
  bool BackupInit(const std::string& url, DWORD session, const CDateTime& start, const CDateTime& end, uint64_t cameras,
                  bool includeExe, CClientBackupInfo& info);
  // Downloads file index of info's list below its backup root, by way of
  // "<name>.part"; received counts the bytes. A server path whose parts
  // are not plain names is refused before any request.
  bool BackupBegin(const std::string& url, DWORD session, CClientBackupInfo& info, size_t index,
                   std::atomic<uint64_t>& received);
  bool BackupUninit(const std::string& url, DWORD session);
  // From another thread: ends a running BackupBegin (false, nothing kept).
  void CancelBackup();
  void ResetCancel() { m_bCancel = false; }
  // Lines "LogInfo0000:" on; CR and LF in a text become blanks.
  bool AddSystemLog(const std::string& url, DWORD session, int type, const std::vector<std::string>& texts);
  bool PosRecord(const std::string& url, DWORD session, const std::string& keyword, const std::vector<int>& posIds,
                 const CDateTime& start, const CDateTime& end, std::vector<PosRecordItem>& records);
  // The recorder's POS devices with their camera associations (emptied
  // first); a key a device block lacks keeps the recorder's reset value.
  bool QueryPosSetting(const std::string& url, DWORD session, std::vector<clientkit::EPOS_Setting>& settings);
  static clientkit::EPOS_Setting DefaultPosSetting();

  // The local folder (below the root, "/"-separated, ending in "/" unless
  // empty) and file name of a server path; false when a part is not a
  // plain name.
  static bool LocalBackupPath(const std::string& serverPath, std::string& folder, std::string& name);
  // Creates every folder of path (at most 260 characters); false, nothing
  // made, when it is longer.
  static bool CreateFolderPath(const std::string& path);

  // "%d/%d/%d;%d:%d:%d", or "null" for a time that is not valid.
  static std::string DateTimeText(const CDateTime& t);
  // The time of such a text; a time that is not valid for any other.
  static CDateTime ParseDateTimeText(const std::string& text);

 protected:
  // Connects to the URL's host; false when that fails.
  bool Connect(clientkit::CNetHelper& conn, const std::string& url);
  // The request text: request line, CSeq (then incremented), the session
  // line unless session is null, the headers, the empty line.
  std::string Request(const char* method, const char* version, const DWORD* session, const std::string& headers);
  // Reads a reply header; its status after version, -1 without one.
  int ReadReply(clientkit::CNetHelper& conn, const char* version, std::string& header, DWORD byteMs);
  // Waits up to ms for the connection to turn readable.
  bool WaitReadable(clientkit::CNetHelper& conn, DWORD ms);
  // Grows the record buffer (contents not kept) to at least n bytes.
  bool RecordRoom(DWORD n);
  // A request on its own connection with a status-200 reply; the body of
  // Content-Length bytes into body when wanted (positive length needed).
  bool Simple(const std::string& url, const char* method, const char* version, DWORD session,
              const std::string& headers, bool waits, std::string* header, std::string* body);
  // A frame-stream request; its reply header, false unless status 200.
  bool StreamRequest(const char* method, DWORD session, const std::string& headers, std::string& header);

  int m_nSeq = 0;
  std::string m_url;
  std::string m_host;
  int m_nPort = 5160;
  std::unique_ptr<BYTE[]> m_record;
  DWORD m_recordCap = kRecordBufSize;
  clientkit::CNetHelper m_stream;
  bool m_bStreamOpen = false;
  std::string m_serverDesc;
  int m_nServerKind = -1;
  std::string m_loginKey;
  QvppClientTimings m_timings;
  clientkit::CNetHelper m_backup;
  std::atomic<int> m_backupFd{0};  // the backup socket, for CancelBackup
  std::atomic<bool> m_bCancel{false};
  // The connection of the login or one-reply request under way, for
  // AbortRequests.
  CMutex m_requestMu;
  int m_requestFd GUARDED_BY(m_requestMu) = 0;
  bool m_bAborted GUARDED_BY(m_requestMu) = false;
  // Lists conn as the request under way (false, nothing listed, once
  // aborted); Unlist before conn goes.
  bool ListRequest(clientkit::CNetHelper& conn);
  void UnlistRequest();
};

}  // namespace replon
