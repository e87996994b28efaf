#include "servers/TextSession.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "POS/VideoTagger.h"
#include "base/QvAssert.h"
#include "base/QvSync_linux.h"
#include "base/ThreadName_linux.h"
#include "base/WaitReadable_linux.h"
#include "base/utils.h"
#include "formats/ReplyCodes.h"

namespace {

constexpr int kLineMax = 2048;
constexpr DWORD kJoinWaitMs = 10000;
constexpr LONGLONG kKeepAliveTimeoutS = 300;

// Appends to a queue that drops its oldest half once it holds 300.
template <typename T>
void PushHalved(std::deque<T>& q, const T& v) {
  if (q.size() >= CTextSession::kHalvedQueue) q.erase(q.begin(), q.begin() + CTextSession::kHalvedQueue / 2);
  q.push_back(v);
}

// Appends to a queue that keeps at most 1,000, dropping the oldest.
template <typename T>
void PushBounded(std::deque<T>& q, const T& v, const char* what) {
  if (q.size() >= CTextSession::kBoundedQueue) {
    QV_ASSERT_FAILF("text session: %s queue full, oldest dropped", what);
    q.pop_front();
  }
  q.push_back(v);
}

// The first two blank-separated words of a start line.
void SplitStartLine(const QvString& line, QvString& method, QvString& protocol, bool& methodLong, bool& protocolLong) {
  const char* p = line.c_str();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  QvString* words[2] = {&method, &protocol};
  bool* longs[2] = {&methodLong, &protocolLong};
  const size_t limits[2] = {CTextSession::kMethodMax, CTextSession::kProtocolMax};
  for (int w = 0; w < 2; ++w) {
    while (*p && blank(*p)) ++p;
    const char* start = p;
    while (*p && !blank(*p)) ++p;
    const size_t n = static_cast<size_t>(p - start);
    *longs[w] = n > limits[w];
    if (!*longs[w]) words[w]->assign(start, n);
  }
}

}  // namespace

CTextSession::CTextSession()
    // A request's head is read a byte at a time; the buffer makes that one
    // receive per segment.
    : CSocketHelper(true),
      m_dwSessionNo(0),
      m_bHasTextSession(FALSE),
      m_bPosRight(FALSE),
      m_sProtocol(QVTEXTSESSION_PROTOCOL),
      m_TEXTSESSIONState(TEXTSESSION_INIT),
      m_bBroken(false),
      m_popupCount(0),
      m_iContentLength(-1),
      m_pVideoTagger(nullptr),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (m_wakeFd < 0) QV_ASSERT_ERRNO("text session: eventfd", errno);
}

CTextSession::~CTextSession() {
  // A relay write blocked on a slow viewer fails at once, and the viewer
  // sees the end of the channel before anything else is torn down.
  if (IsOk()) Shutdown();
  if (ThreadExists()) {
    CallWorker(0);
    CQvThread::Close(kJoinWaitMs, FALSE);
  }
  {
    CMutexLock g(m_boxMutex);
    m_boxStop = true;
  }
  m_boxWake.notify_all();
  // A box request under way ends within the box's own connect wait.
  if (m_boxThread.joinable()) m_boxThread.join();
  ReleaseTagger();
  if (IsOk()) CSocketHelper::Close();
  if (m_wakeFd >= 0) close(m_wakeFd);
}

void CTextSession::Wake() {
  const uint64_t one = 1;
  // A full counter already wakes the thread; nothing else can fail here.
  if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof(one)) < 0 && errno != EAGAIN) {
    QV_ASSERT_ERRNO("text session: wake", errno);
  }
}

bool CTextSession::HasPushes() {
  CQvAutoLock lock(&m_CritSec);
  return !m_lTextTransactionQueue.empty() || !m_liveViewEventActionQueue.empty() || !m_bKickReasonQueue.empty() ||
         !m_lIMVCameraPositionQueue.empty() || !m_sLiveViewProfileInfo.empty() || !m_sLiveViewIODevice.empty() ||
         !m_manualRecordingQueue.empty() || m_popupCount > 0;
}

void CTextSession::WaitForWork() {
  if (m_wakeFd < 0) {
    SleepMs(m_timings.cycleMs);
    return;
  }
  // A backlog keeps the cycle's pace (one entry of each queue per cycle) and
  // only a stop cuts its pause short; otherwise the viewer's bytes and any
  // queued notice end the wait.
  const bool backlog = HasPushes();
  // Requests that came in one segment with the last lie in the buffer,
  // where the socket's wait does not see them.
  if (!backlog && Buffered() > 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timings.cycleMs);
  for (;;) {
    int timeout = -1;
    if (backlog) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      timeout = static_cast<int>(left.count());
    }
    const int fds[2] = {backlog ? -1 : static_cast<int>(GetSocket()), m_wakeFd};
    bool ready[2];
    const int n = QvWaitReadable(fds, ready, 2, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (ready[1]) {
      uint64_t count = 0;
      if (read(m_wakeFd, &count, sizeof(count)) < 0 && errno != EAGAIN)
        QV_ASSERT_ERRNO("text session: wake read", errno);
    }
    if (!backlog || CheckRequest(nullptr)) return;
  }
}

void CTextSession::ReleaseTagger() {
  // The tagger stops its receiver before it is gone, so no relay callback
  // runs once it is cleared; the pointer is cleared last for the same reason.
  IVideoTagger* tagger = m_pVideoTagger;
  if (!tagger) return;
  VideoTagger_Release(tagger);
  m_pVideoTagger = nullptr;
}

// ---- Queues ------------------------------------------------------------------

void CTextSession::QueueTransaction(const ETextDataForDraw& data) {
  {
    CQvAutoLock lock(&m_CritSec);
    PushHalved(m_lTextTransactionQueue, data);
  }
  Wake();
}

void CTextSession::PutLiveViewEventAction(const QvString& sContent) {
  {
    CQvAutoLock lock(&m_CritSec);
    PushBounded(m_liveViewEventActionQueue, sContent, "event");
  }
  Wake();
}

void CTextSession::SetLiveViewKickByServer(TextSessionKickReason reason) {
  {
    CQvAutoLock lock(&m_CritSec);
    PushBounded(m_bKickReasonQueue, reason, "kick");
  }
  Wake();
}

void CTextSession::PutIMVCameraPosition(DWORD dwCameraID, DWORD dwCameraPosition) {
  IMMERVISION_PARAM p;
  p.dwCameraID = dwCameraID;
  p.dwCameraPosition = dwCameraPosition;
  {
    CQvAutoLock lock(&m_CritSec);
    PushBounded(m_lIMVCameraPositionQueue, p, "lens");
  }
  Wake();
}

void CTextSession::UpdateLiveViewProfileInfo(const QvString& sInfo) {
  {
    CQvAutoLock lock(&m_CritSec);
    PushHalved(m_sLiveViewProfileInfo, sInfo);
  }
  Wake();
}

void CTextSession::UpdateLiveViewIODevice(const QvString& sInfo) {
  {
    CQvAutoLock lock(&m_CritSec);
    if (sInfo == m_IODeviceInfo) return;
    PushHalved(m_sLiveViewIODevice, sInfo);
    m_IODeviceInfo = sInfo;
  }
  Wake();
}

void CTextSession::UpdateIODeviceInfoString(const QvString& sInfo) {
  CQvAutoLock lock(&m_CritSec);
  m_IODeviceInfo = sInfo;
}

void CTextSession::NotifyManualRecordingChanged(int bState) {
  {
    CQvAutoLock lock(&m_CritSec);
    PushBounded(m_manualRecordingQueue, bState, "manual recording");
  }
  Wake();
}

void CTextSession::PopupEMap() {
  {
    CQvAutoLock lock(&m_CritSec);
    if (m_popupCount >= kBoundedQueue) {
      QV_ASSERT_FAILF("text session: pop-up queue full");
      return;
    }
    ++m_popupCount;
  }
  Wake();
}

size_t CTextSession::ProfileQueueSize() {
  CQvAutoLock lock(&m_CritSec);
  return m_sLiveViewProfileInfo.size();
}

size_t CTextSession::EventQueueSize() {
  CQvAutoLock lock(&m_CritSec);
  return m_liveViewEventActionQueue.size();
}

bool CTextSession::TakePush(PushKind kind, QvString& message) {
  const char* proto = m_sProtocol.c_str();
  CQvAutoLock lock(&m_CritSec);
  switch (kind) {
    case kTransaction: {
      if (m_lTextTransactionQueue.empty()) return false;
      const ETextDataForDraw t = m_lTextTransactionQueue.front();
      m_lTextTransactionQueue.pop_front();
      message.Format(
          "TEXTTRANSACTION %s\r\nPosID:%u\r\nCameraID:%u\r\nDisplayTimeout:%d\r\nNewTransaction:%d\r\n"
          "CompleteTransaction:%d\r\nUseDefaultRect:%d\r\nTop:%d\r\nBottom:%d\r\nLeft:%d\r\nRight:%d\r\n"
          "Codepage:%u\r\nContent-Length:%d\r\n\r\n",
          proto, t.dwPosID, t.dwCameraID, t.iDisplayTimeout, t.bNewTransaction, t.bComplete, t.bUseDefaultRect, t.iTop,
          t.iBottom, t.iLeft, t.iRight, t.dwCodepage, static_cast<int>(t.sData.size()));
      message += t.sData;
      return true;
    }
    case kEvent: {
      if (m_liveViewEventActionQueue.empty()) return false;
      const QvString body = m_liveViewEventActionQueue.front();
      m_liveViewEventActionQueue.pop_front();
      message.Format("EVENTACTIONINFO %s\r\nContent-Length:%d\r\n\r\n", proto, static_cast<int>(body.size()));
      message += body;
      return true;
    }
    case kKick: {
      if (m_bKickReasonQueue.empty()) return false;
      QvString body;
      body.Format("KickReason:%d\r\n", static_cast<int>(m_bKickReasonQueue.front()));
      m_bKickReasonQueue.pop_front();
      message.Format("KICKBYSERVER %s\r\nContent-Length:%d\r\n\r\n", proto, static_cast<int>(body.size()));
      message += body;
      return true;
    }
    case kLens: {
      if (m_lIMVCameraPositionQueue.empty()) return false;
      const IMMERVISION_PARAM p = m_lIMVCameraPositionQueue.front();
      m_lIMVCameraPositionQueue.pop_front();
      message.Format("IMVCAMERAPOSITION %s\r\nCameraID:%u\r\nCameraPosition:%u\r\nContent-Length:0\r\n\r\n", proto,
                     p.dwCameraID, p.dwCameraPosition);
      return true;
    }
    case kProfile: {
      if (m_sLiveViewProfileInfo.empty()) return false;
      const QvString body = m_sLiveViewProfileInfo.front();
      m_sLiveViewProfileInfo.pop_front();
      message.Format("PROFILEINFO %s\r\nContent-Length:%d\r\n\r\n", proto, static_cast<int>(body.size()));
      message += body;
      return true;
    }
    case kIODevice: {
      if (m_sLiveViewIODevice.empty()) return false;
      const QvString body = m_sLiveViewIODevice.front();
      m_sLiveViewIODevice.pop_front();
      message.Format("IODEVICEINFO %s\r\nContent-Length:%d\r\n\r\n", proto, static_cast<int>(body.size()));
      message += body;
      return true;
    }
    case kManual: {
      if (m_manualRecordingQueue.empty()) return false;
      message.Format("MANUALRECORDING %s\r\nManualRecording-State:%d\r\nContent-Length:0\r\n\r\n", proto,
                     m_manualRecordingQueue.front());
      m_manualRecordingQueue.pop_front();
      return true;
    }
    case kPopup: {
      if (m_popupCount == 0) return false;
      --m_popupCount;
      message.Format("POPUPEMAP %s\r\nContent-Length:0\r\n\r\n", proto);
      return true;
    }
    default: return false;
  }
}

// ---- Writing -----------------------------------------------------------------

bool CTextSession::WriteMessage(const char* data, size_t length) {
  if (m_bBroken) return false;
  CQvAutoLock lock(&m_csWrite);
  try {
    _Send(data, static_cast<int>(length));
  } catch (int) {
    m_bBroken = true;
    return false;
  }
  return true;
}

BOOL CTextSession::SendTextOsd(const char* fontName, int fontSize, int isBold, int isItalic, int isEdge,
                               unsigned long fontColor, unsigned long backgroundColor, int backgroundOpacity) {
  QvString m;
  m.Format(
      "TEXTOSDINFO %s\r\nFont-Name:%s\r\nFont-Size:%d\r\nIs-Bold:%d\r\nIs-Italic:%d\r\nIs-Edge:%d\r\nFont-Color:%lu\r\n"
      "BG-Color:%lu\r\nBG-Opacity:%d\r\nContent-Length:0\r\n\r\n",
      m_sProtocol.c_str(), fontName ? fontName : "", fontSize, isBold, isItalic, isEdge, fontColor, backgroundColor,
      backgroundOpacity);
  if (WriteMessage(m)) return TRUE;
  QV_ASSERT_FAILF("text session: TEXTOSDINFO not written");
  return FALSE;
}

void CTextSession::ReturnACK(int bSuccess, const char* sMethod) {
  QvString m;
  m.Format(bSuccess == 1 ? kTextAckOkFormat : kTextAckFailFormat, m_sProtocol.c_str(),
           static_cast<int>(strlen(sMethod)), sMethod);
  if (!WriteMessage(m)) QV_ASSERT_FAILF("text session: reply not written");
}

void CTextSession::OrgDataCallback(unsigned char* data, int dataLen, void* lpParam) {
  CTextSession* self = static_cast<CTextSession*>(lpParam);
  if (!self || dataLen <= 0 || self->m_pVideoTagger == nullptr) return;
  QvString m;
  m.Format("TEXTCONNECTDATA %s\r\nContent-Length:%d\r\n\r\n", self->m_sProtocol.c_str(), dataLen);
  m.append(reinterpret_cast<const char*>(data), static_cast<size_t>(dataLen));
  self->WriteMessage(m);
}

BOOL CTextSession::CheckRemoteClientTimeOut() {
  const LONGLONG idle = (CDateTime::GetPresentTime() - m_tLastReceiveKeepAlive).GetTotalSeconds();
  if (idle >= kKeepAliveTimeoutS) {
    QV_ASSERT_FAILF("text session: no keep-alive for %lld s", static_cast<long long>(idle));
    return FALSE;
  }
  return TRUE;
}

// ---- The session thread --------------------------------------------------------

DWORD CTextSession::ThreadProc() {
  m_tLastReceiveKeepAlive = CDateTime::GetPresentTime();
  SetRecvTimeout(m_timings.byteWaitMs);
  SetSendTimeout(m_timings.sendDeadlineMs);
  m_TEXTSESSIONState = TEXTSESSION_RUNNING;
  for (;;) {
    DWORD request = 1;
    if (CheckRequest(&request) && request == 0) break;
    bool ok = true;
    for (int k = 0; ok && k < kPushKinds; ++k) {
      QvString message;
      if (TakePush(static_cast<PushKind>(k), message)) ok = WriteMessage(message);
    }
    if (!ok || !ReceivePacket() || m_bBroken || GetSocket() == INVALID_SOCKET) break;
    WaitForWork();
  }
  m_TEXTSESSIONState = TEXTSESSION_DEAD;
  for (;;) {
    const DWORD request = GetRequest();
    Reply(0);
    if (request == 0) return 0;
  }
}

bool CTextSession::ReceivePacket() {
  if (Buffered() == 0 && !ReadSelect(0)) return true;
  QvString line, method, protocol;
  bool methodLong = false, protocolLong = false;
  m_iContentLength = -1;
  m_sReceiveHeader.clear();
  std::unique_ptr<char[]> body;
  // A viewer that trickles its request holds its own session only, and not
  // past this bound.
  SetReadDeadline(m_timings.requestMs);
  try {
    ReadUntil(line, "\r\n", kLineMax);
    SplitStartLine(line, method, protocol, methodLong, protocolLong);
    ReadUntil(m_sReceiveHeader, "\r\n\r\n", kLineMax);
    if (!GetOptionAsInt(m_sReceiveHeader, "Content-Length:", m_iContentLength) || m_iContentLength < 0) {
      QV_ASSERT_FAILF("text session: request without a length");
      return true;
    }
    if (m_iContentLength > kMaxBody) return false;
    body.reset(new char[static_cast<size_t>(m_iContentLength) + 1]);
    if (m_iContentLength > 0) Recv(body.get(), m_iContentLength);
    body[static_cast<size_t>(m_iContentLength)] = '\0';
  } catch (int) {
    ClearReadDeadline();
    return false;
  }
  ClearReadDeadline();
  if (protocolLong || protocol != m_sProtocol) {
    ReturnACK(0, "WRONGPROTOCOLVERSION");
    return true;
  }
  if (methodLong) {
    ReturnACK(0, "WRONGMETHOD");
    return true;
  }
  if (method == "USERLOGOUT") {
    ReturnACK(1, "USERLOGOUT");
    return false;
  }
  if (method == "TEXTTESTCONNECT" || method == "TEXTCONNECT") {
    const bool test = method == "TEXTTESTCONNECT";
    // The recorder would connect wherever the viewer names: only accounts
    // that may set up point-of-sale devices get that.
    if (!m_bPosRight) {
      ReturnACK(0, method.c_str());
      return true;
    }
    BoxRequest request;
    request.kind = test ? BoxRequest::kTest : BoxRequest::kConnect;
    GetOptionAsString(m_sReceiveHeader, "IP:", request.ip);
    GetOptionAsInt(m_sReceiveHeader, "Port:", request.port);
    GetOptionAsStringLine(m_sReceiveHeader, "SerialBox-Type:", request.type);
    if (!PostBoxRequest(request)) ReturnACK(0, method.c_str());
  } else if (method == "TEXTDISCONNECT") {
    // After the box requests before it, so it closes what they opened.
    PostBoxRequest(BoxRequest());
  } else if (method == "ACK") {
    ACK(line, QvString(body.get()));
  } else if (method == "KEEPALIVE") {
    m_tLastReceiveKeepAlive = CDateTime::GetPresentTime();
    ReturnACK(1, "KEEPALIVE");
  } else {
    ReturnACK(0, "WRONGMETHOD");
  }
  return true;
}

void CTextSession::ACK(const QvString& startLine, const QvString& body) {
  const bool ok = startLine.find(kTextAckOk) != std::string::npos;
  const bool fail = !ok && startLine.find(kTextAckFail) != std::string::npos;
  if ((ok || fail) && body == "TEXTOSDINFO") return;
  QV_ASSERT_FAILF("text session: acknowledgement of %s", body.c_str());
}

bool CTextSession::PostBoxRequest(const BoxRequest& request) {
  {
    CMutexLock g(m_boxMutex);
    if (m_boxStop) return true;
    if (request.kind != BoxRequest::kDisconnect) {
      // Each connect may wait its whole connect time: queued without a
      // bound, one viewer's requests would keep the recorder dialling for
      // hours and its memory growing.
      if (m_boxConnects > 0) return false;
      ++m_boxConnects;
      m_boxRequests.push_back(request);
    } else if (!m_boxRequests.empty() && m_boxRequests.back().kind == BoxRequest::kDisconnect) {
      ++m_boxRequests.back().answers;
      return true;
    } else {
      m_boxRequests.push_back(request);
    }
  }
  if (!m_boxThread.joinable()) m_boxThread = std::thread(&CTextSession::BoxThread, this);
  m_boxWake.notify_one();
  return true;
}

void CTextSession::BoxThread() {
  QvNameThisThread("text-box");
  for (;;) {
    BoxRequest request;
    {
      CMutexLock g(m_boxMutex);
      while (!m_boxStop && m_boxRequests.empty()) m_boxWake.wait(m_boxMutex);
      if (m_boxStop) return;
      request = m_boxRequests.front();
      m_boxRequests.pop_front();
    }
    if (request.kind == BoxRequest::kDisconnect) {
      ReleaseTagger();
      for (int i = 0; i < request.answers; ++i) ReturnACK(1, "TEXTDISCONNECT");
    } else {
      const int answer = TextConnect(request);
      {
        // Free before the answer: a client that waits for it may ask again at once.
        CMutexLock g(m_boxMutex);
        --m_boxConnects;
      }
      if (answer >= 0) ReturnACK(answer, request.kind == BoxRequest::kTest ? "TEXTTESTCONNECT" : "TEXTCONNECT");
    }
  }
}

int CTextSession::TextConnect(const BoxRequest& request) {
  const bool test = request.kind == BoxRequest::kTest;
  IVideoTagger* tagger = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
  if (!tagger) {
    QV_ASSERT_FAILF("text session: no tagger");
    return -1;
  }
  EPOS_Setting* s = tagger->GetSetting();
  s->IP = request.ip;
  s->Port = static_cast<DWORD>(request.port);
  s->SerialBoxType = request.type;
  if (test) {
    const int passed = tagger->TestConnection();
    VideoTagger_Release(tagger);
    return passed == 1 ? 1 : 0;
  }
  ReleaseTagger();
  m_pVideoTagger = tagger;
  const int connected = tagger->PosConnect(&CTextSession::OrgDataCallback, this, TRUE);
  return connected == 1 ? 1 : 0;
}
