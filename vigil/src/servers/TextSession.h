// CTextSession: a viewer's QVTEXTSESSION/1.0 push channel, the login
// connection that the viewer kept (USERLOGIN with "HasTextSession: 1").
//
// Wire format, both directions: a start line "<method> <protocol>...\r\n",
// header lines ("Key:value\r\n") ended by an empty line, always with
// "Content-Length:", then that many body bytes. The session answers each
// viewer request with "ACK QVTEXTSESSION/1.0 200 OK" or "... 606 FAIL",
// the body naming the method (or "WRONGPROTOCOLVERSION", "WRONGMETHOD").
// It pushes event notices, kicks, lens positions, profile and I/O device
// texts, manual-recording changes, e-map pop-ups and point-of-sale text.
//
// Threads: the session thread serves the connection: each cycle it writes
// at most one entry of each queue, then handles at most one request, then
// sleeps until the viewer sends, a notice is queued or the session stops
// (with entries still queued, one cycle's pause). Any thread queues notices
// (the event engine, the command loop, the live server) and wakes it. The box receiver of TEXTCONNECT relays raw text
// from its own thread. The box requests (TEXTCONNECT, TEXTTESTCONNECT, TEXTDISCONNECT) are carried out in order on a
// box thread of the session's own, which writes their answers: a box that does not answer holds up neither the
// keep-alive nor any other answer. One connect or test at a time: another that comes meanwhile is answered 606 at once.
//
// Locks: m_CritSec guards the queues and m_IODeviceInfo and is never held
// across a socket write: a push is taken off its queue under it and written
// after it is released. m_csWrite serialises writes so every message goes
// out whole; each write has the send deadline, and a missed deadline ends
// the session like a broken connection. The live server's m_csTextSession
// is taken before m_CritSec; a session never calls back into the server.
//
// Ownership: the live server owns its sessions; destroying one releases its
// box connection, shuts the connection down and stops the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/Mutex.h"
#include "formats/TextDataForDraw.h"
#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class IVideoTagger;

enum TEXTSESSIONState : int32_t { TEXTSESSION_INIT = 0, TEXTSESSION_RUNNING = 1, TEXTSESSION_DEAD = 2 };

enum TextSessionKickReason : int32_t { Kick_StopNetworkService = 0, Kick_UserTimeout = 1, Kick_RemoveUser = 2 };

// One lens position notice.
struct IMMERVISION_PARAM {
  DWORD dwServerID = 0;
  DWORD dwCameraID = 0;
  DWORD dwCameraPosition = 0;  // 0 wall, 1 ceiling, 2 ground, 0xFFFFFFFF disabled
};

// The waits of a session, settable so tests need not wait the real ones.
struct TextSessionTimings {
  DWORD cycleMs = 10;           // pause between two cycles while pushes are queued
  DWORD sendDeadlineMs = 5000;  // one message's write as a whole
  DWORD byteWaitMs = 5000;      // one wait for a request's next bytes
  DWORD requestMs = 10000;      // one request, head and body, as a whole
};

constexpr const char* QVTEXTSESSION_PROTOCOL = "QVTEXTSESSION/1.0";

class CTextSession : public CSocketHelper, public CQvThread {
 public:
  // Queues of transactions, profile and I/O device texts drop their oldest
  // half when they reach this size.
  static constexpr size_t kHalvedQueue = 300;
  // The other queues keep at most this many entries, dropping the oldest.
  static constexpr size_t kBoundedQueue = 1000;
  // A request body above this ends the session.
  static constexpr int kMaxBody = 64 * 1024;
  static constexpr size_t kMethodMax = 43;
  static constexpr size_t kProtocolMax = 31;

  CTextSession();
  ~CTextSession() override;

  // ---- Set up by the login before the thread starts ---------------------------
  void SetSessionNo(DWORD no) { m_dwSessionNo = no; }
  DWORD GetSessionNo() const { return m_dwSessionNo; }
  // The account that logged in; set before the thread starts.
  void SetUserName(const QvString& user) { m_sUserName = user; }
  const QvString& GetUserName() const { return m_sUserName; }
  void SetHasTextSession(BOOL has) { m_bHasTextSession = has; }
  BOOL HasTextSession() const { return m_bHasTextSession; }
  // Whether the login's account may open point-of-sale box connections.
  void SetPosRight(BOOL allowed) { m_bPosRight = allowed; }
  void SetTimings(const TextSessionTimings& t) { m_timings = t; }

  // FALSE once the thread stopped serving (TEXTSESSION_DEAD).
  BOOL IsWorking() const { return m_TEXTSESSIONState != TEXTSESSION_DEAD; }

  // ---- Queued pushes, from any thread -----------------------------------------
  void QueueTransaction(const ETextDataForDraw& data);
  void PutLiveViewEventAction(const QvString& sContent);
  void SetLiveViewKickByServer(TextSessionKickReason reason);
  void PutIMVCameraPosition(DWORD dwCameraID, DWORD dwCameraPosition);
  void UpdateLiveViewProfileInfo(const QvString& sInfo);
  // Queued only when it differs from the text last stored.
  void UpdateLiveViewIODevice(const QvString& sInfo);
  // Stores the text without pushing it.
  void UpdateIODeviceInfoString(const QvString& sInfo);
  // Written by the session thread, in the order they were asked for.
  void NotifyManualRecordingChanged(int bState);
  void PopupEMap();

  // Written at once on the caller's thread; TRUE when written.
  BOOL SendTextOsd(const char* fontName, int fontSize, int isBold, int isItalic, int isEdge, unsigned long fontColor,
                   unsigned long backgroundColor, int backgroundOpacity);
  // FALSE (with an assertion line) when 300 s or more passed since the
  // last KEEPALIVE.
  BOOL CheckRemoteClientTimeOut();

  // The raw-text callback of the box connection; lpParam is the session.
  static void OrgDataCallback(unsigned char* data, int dataLen, void* lpParam);

  // Sizes of the queues, for tests.
  size_t ProfileQueueSize();
  size_t EventQueueSize();

 protected:
  DWORD ThreadProc() override;
  // The stop request ends the wait between cycles.
  void WakeWorker() override { Wake(); }

 private:
  enum PushKind { kTransaction, kEvent, kKick, kLens, kProfile, kIODevice, kManual, kPopup, kPushKinds };

  // Takes the oldest entry of a queue and builds its message; false when
  // the queue is empty.
  bool TakePush(PushKind kind, QvString& message);
  // Writes one whole message; false (and the session broken) on failure.
  bool WriteMessage(const char* data, size_t length);
  bool WriteMessage(const QvString& message) { return WriteMessage(message.data(), message.size()); }
  bool ReceivePacket();
  // Wakes the session thread's wait (a push queued, or the stop).
  void Wake();
  bool HasPushes();
  // Between cycles: until the connection is readable, a push is queued or
  // the stop comes.
  void WaitForWork();
  void HandleRequest(const QvString& method);
  void ReturnACK(int bSuccess, const char* sMethod);
  void ACK(const QvString& startLine, const QvString& body);
  // A box request as read by the session thread.
  struct BoxRequest {
    enum Kind { kTest, kConnect, kDisconnect } kind = kDisconnect;
    QvString ip;
    int port = 0;
    QvString type;
    int answers = 1;  // disconnects in a row, carried out as one
  };
  // Hands a box request to the box thread, starting it on first use. false
  // for a connect or a test while another is queued or under way: a
  // viewer's box work stays one connection at a time.
  bool PostBoxRequest(const BoxRequest& request);
  void BoxThread();
  // The answer for the request (1 taken, 0 refused), -1 for none.
  int TextConnect(const BoxRequest& request);
  void ReleaseTagger();

  // Set before the thread starts.
  DWORD m_dwSessionNo;
  QvString m_sUserName;
  BOOL m_bHasTextSession;
  BOOL m_bPosRight;
  TextSessionTimings m_timings;
  const QvString m_sProtocol;

  std::atomic<TEXTSESSIONState> m_TEXTSESSIONState;
  std::atomic<bool> m_bBroken;  // a write failed or missed its deadline

  CQvCritSec m_CritSec;
  // Guarded by m_CritSec.
  std::deque<ETextDataForDraw> m_lTextTransactionQueue GUARDED_BY(m_CritSec);
  std::deque<QvString> m_liveViewEventActionQueue GUARDED_BY(m_CritSec);
  std::deque<TextSessionKickReason> m_bKickReasonQueue GUARDED_BY(m_CritSec);
  std::deque<IMMERVISION_PARAM> m_lIMVCameraPositionQueue GUARDED_BY(m_CritSec);
  std::deque<QvString> m_sLiveViewProfileInfo GUARDED_BY(m_CritSec);
  std::deque<QvString> m_sLiveViewIODevice GUARDED_BY(m_CritSec);
  std::deque<int> m_manualRecordingQueue GUARDED_BY(m_CritSec);
  size_t m_popupCount GUARDED_BY(m_CritSec);
  QvString m_IODeviceInfo GUARDED_BY(m_CritSec);

  CQvCritSec m_csWrite;  // one message at a time on the connection

  // The session thread's own.
  QvString m_sReceiveHeader;
  int m_iContentLength;
  CDateTime m_tLastReceiveKeepAlive;
  // Set and cleared by the box thread (by the destructor once that has
  // ended), read by the relay callback.
  std::atomic<IVideoTagger*> m_pVideoTagger;

  CMutex m_boxMutex;
  std::condition_variable_any m_boxWake;
  std::deque<BoxRequest> m_boxRequests GUARDED_BY(m_boxMutex);
  int m_boxConnects GUARDED_BY(m_boxMutex) = 0;  // connects and tests queued or under way
  bool m_boxStop GUARDED_BY(m_boxMutex) = false;
  std::thread m_boxThread;  // started and joined by the session's owner threads
  const int m_wakeFd;       // eventfd; -1 when none could be made
};
