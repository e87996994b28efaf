/*
 * Runs one text connection to a recorder on a worker thread. A turn of the thread clears outdated
 * draw texts, sends a keep-alive when due, checks that the recorder still answers, reads at most
 * one message and then waits for input or a wake signal. A message is split into first line,
 * header and body, and its method picks the handler, which updates stored state, calls a callback
 * or posts to the notify window. Sends from other threads and the worker meet in one function
 * under the send lock. Closing shuts the connection first, then stops the thread, and releases the
 * handle last.
 */
#include "Vistel/model/TextSessionClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Vistel/model/ModelText.h"
#include "base/QvClock.h"
#include "clientkit/net/HeaderOptions.h"
#include "clientkit/platform/DescriptorWait.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/DateTime.h"
#include "formats/EventKinds.h"
#include "formats/ReplyCodes.h"

namespace vistel {

namespace ck = clientkit;

namespace {

// While a draw text waits to expire, the loop looks at it this often.
constexpr DWORD kLoopSleepMs = 10;
// Reads wait in slices of this length, so that a stop request is noticed between two slices.
constexpr DWORD kReadSliceMs = 10;
// The longest idle wait: the keep-alive and the draw texts go by the clock
// seam, which a test may move without waking anybody.
constexpr int kIdleWaitMs = 200;

uint64_t NowMs() { return QvClock().MonotonicMs(); }

// "%s %s" of the first line: the method and the protocol word.
void SplitFirstLine(const std::string& line, std::string& method, std::string& protocol) {
  // "ACK X 200" gives method "ACK" and protocol "X"; the rest is left to the handler. A blank line
  // sets neither, and a line of one word leaves protocol as it was.
  const char* ws = " \t\r\n";
  size_t a = line.find_first_not_of(ws);
  if (a == std::string::npos) return;
  size_t b = line.find_first_of(ws, a);
  method = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
  if (b == std::string::npos) return;
  a = line.find_first_not_of(ws, b);
  if (a == std::string::npos) return;
  b = line.find_first_of(ws, a);
  protocol = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// v holds the default before the lookup, so a lookup that writes nothing yields def. The two
// helpers below work the same way.
int IntOr(const char* text, const char* key, int def) {
  int v = def;
  ck::GetOptionAsInt(text, key, v);
  return v;
}

DWORD DwordOr(const char* text, const char* key, DWORD def) {
  DWORD v = def;
  ck::GetOptionAsDWORD(text, key, v);
  return v;
}

int BoolOr(const char* text, const char* key, int def) {
  int v = def;
  ck::GetOptionAsBOOL(text, key, v);
  return v;
}

// The English names of the event types that arrive without a message.
struct EventName {
  int type;
  UINT id;
  const char* text;
};
// OnEvent searches this table when an event comes without text. A type that is not listed keeps
// its empty text.
const EventName kEventNames[] = {
    {Event_Motion, 33998, "General Motion"},
    {Event_Foreign, 33999, "Foreign Object"},
    {Event_Missing, 34000, "Missing Object"},
    {Event_Focus, 34001, "Focus Lost"},
    {Event_Occlusion, 34002, "Camera Occlusion"},
    {Digital_Input, 34053, "Digital Input"},
    {POS_TransactionStart, 34010, "Transaction Start"},
    {POS_TransactionEnd, 34011, "Transaction End"},
    {POS_OpenCashRegister, 34012, "Open Cash Drawer"},
    {POS_ConnectionLost, 34013, "Connection Lost"},
    {EVENT_ONEDGE_MOTION, 34052, "Motion Detected"},
};

}  // namespace

// PostRecord hands this over with its record, so that the record can be freed through a plain
// pointer. The cast restores the type that delete needs.
void FreeTextSessionRecord(void* record) { delete static_cast<STextSessionRecord*>(record); }

CTextSessionClient::CTextSessionClient() = default;

CTextSessionClient::~CTextSessionClient() { Close(); }

void CTextSessionClient::SetEventCallBack(EventCallBack cb, void* user) {
  m_pEventCallBack = cb;
  m_pEventUser = user;
}

void CTextSessionClient::SetProfileCallBack(TextCallBack cb, void* user) {
  // Dispatch calls these callbacks with m_csCallback held. A setter on another thread therefore
  // waits for a running call, and once it returns the old function and user pointer are out of
  // use.
  ck::CCritSecLock lock(m_csCallback);
  m_pProfileCallBack = cb;
  m_pProfileUser = user;
}

void CTextSessionClient::SetIODeviceCallBack(TextCallBack cb, void* user) {
  ck::CCritSecLock lock(m_csCallback);
  m_pIODeviceCallBack = cb;
  m_pIODeviceUser = user;
}

void CTextSessionClient::SetRawDataCallBack(RawDataCallBack cb, void* user) {
  ck::CCritSecLock lock(m_csCallback);
  m_pRawDataCallBack = cb;
  m_pRawDataUser = user;
}

void CTextSessionClient::Assign(ck::SOCKET s) {
  // The new socket, its send deadline and the cleared flag change under the send lock, so SendText
  // cannot meet the new socket with the old broken flag.
  ck::CCritSecLock lock(m_csSend);
  ck::CSocketHelper::Assign(s);
  SetSendDeadline(kSendDeadlineMs);
  m_bBroken = false;
}

// ------------------------------------------------------------------ sends

BOOL CTextSessionClient::SendText(const std::string& text) {
  // The lock covers a whole message, so texts sent by two threads do not mix on the connection.
  // After a failure m_bBroken makes later sends return at once.
  ck::CCritSecLock lock(m_csSend);
  if (GetSocket() == 0 || m_bBroken) return FALSE;
  try {
    _Send(text.data(), static_cast<int>(text.size()));
    return TRUE;
  } catch (int) {
    // A peer that takes nothing within the deadline is as good as gone; the
    // reader sees the shut connection and ends the session.
    m_bBroken = true;
    Shutdown();
    return FALSE;
  }
}

BOOL CTextSessionClient::SendTextConnect(const char* serialBoxType, const char* ip, int port) {
  // Reset before the request goes out, as a quick reply could otherwise be overwritten. OnAck
  // stores 1 for accepted and 2 for refused, so 0 means no answer yet.
  m_nConnectResult = 0;
  QvString t;
  return SendText(t.Format("TEXTCONNECT %s\r\nIP:%s\r\nPort:%d\r\nSerialBox-Type:%s\r\nContent-Length:0\r\n\r\n",
                           m_strProtocol.c_str(), ip ? ip : "", port, serialBoxType ? serialBoxType : ""));
}

BOOL CTextSessionClient::SendTextTestConnect(const char* serialBoxType, const char* ip, int port) {
  // Reset first for the same reason, but here a refusal is stored as 0 too, so just the value 1
  // tells the caller something new.
  m_nTestConnectResult = 0;
  QvString t;
  return SendText(t.Format("TEXTTESTCONNECT %s\r\nIP:%s\r\nPort:%d\r\nSerialBox-Type:%s\r\nContent-Length:0\r\n\r\n",
                           m_strProtocol.c_str(), ip ? ip : "", port, serialBoxType ? serialBoxType : ""));
}

BOOL CTextSessionClient::SendTextDisconnect() {
  QvString t;
  return SendText(t.Format("TEXTDISCONNECT %s\r\nContent-Length:0\r\n\r\n", m_strProtocol.c_str()));
}

BOOL CTextSessionClient::SendLogout() {
  QvString t;
  // The logout must go out before Close, which shuts the connection it travels on.
  const BOOL sent = SendText(t.Format("USERLOGOUT %s\r\nContent-Length:0\r\n\r\n", m_strProtocol.c_str()));
  Close();
  return sent;
}

void CTextSessionClient::SendAck(bool accepted, const char* method) {
  QvString t;
  SendText(t.Format(accepted ? kTextAckOkFormat : kTextAckFailFormat, m_strProtocol.c_str(),
                    static_cast<int>(std::strlen(method)), method));
}

void CTextSessionClient::SendKeepAlive() {
  // The time is taken before the send, so a failed keep-alive is not tried again on the very next
  // turn.
  m_tKeepAliveMs = NowMs();
  QvString t;
  if (SendText(t.Format("KEEPALIVE %s \r\nContent-Length:0\r\n\r\n", m_strProtocol.c_str()))) return;
  // Window and key are read once, so the test and the post below work with the same values. A key
  // of -1 means there is no server to report.
  const ck::HWND wnd = m_hNotifyWnd;
  const int key = m_nServerKey;
  if (wnd != 0 && key != -1) ck::PostMessage(wnd, WM_TS_KICK, static_cast<ck::WPARAM>(key), kKickKeepAliveFailed);
}

// ------------------------------------------------------------ life cycle

void CTextSessionClient::ShutdownConnection() {
  // Close and Assign change the socket under this same lock, so the handle cannot be replaced
  // while it is being shut.
  ck::CCritSecLock lock(m_csSend);
  Shutdown();
}

void CTextSessionClient::Close() {
  // The raw data callback goes first, so its owner gets no more data while the session winds down.
  SetRawDataCallBack(nullptr, nullptr);
  // Shut first: a reader in the middle of a message returns at once, and
  // the handle is closed only once no thread uses it.
  ShutdownConnection();
  // Ends a wait in WaitForWork early; the request of 0 on the next line then tells the worker to
  // stop.
  m_wake.Signal();
  CallWorker(0);
  ck::CQvThread::Close(10000, FALSE);
  {
    // The send lock makes a sender see either the open socket or 0, and SendText gives up on 0.
    ck::CCritSecLock lock(m_csSend);
    ck::CSocketHelper::Close();
    _socket = 0;
  }
  m_nState = kIdle;
}

DWORD CTextSessionClient::ThreadProc() {
  m_nState = kRunning;
  // Both clocks start now, so neither the keep-alive nor the silence check fires on the first
  // turn. An m_tAskedMs of 0 means no question is open.
  m_tKeepAliveMs = m_tHeardMs = NowMs();
  m_tAskedMs = 0;
  for (;;) {
    DWORD request = 1;
    // The stop request is not answered here; the loop at the end of the thread does that.
    if (CheckRequest(&request) && request == 0) break;
    const bool textsToExpire = ExpireDrawTexts();
    // The division drops part seconds: for a setting of 30, 30999 ms gives 30 and sends nothing,
    // while 31000 ms gives 31 and sends. WaitForWork adds 1 to the setting for this reason.
    if ((NowMs() - m_tKeepAliveMs) / 1000 > static_cast<uint64_t>(kKeepAliveSeconds)) SendKeepAlive();
    if (!RecorderAnswers()) {
      // A hung recorder or a dead link keeps the connection up: nothing
      // sent on it would fail, nor would a reply ever come.
      ShutdownConnection();
      break;
    }
    if (m_bBroken || !ReceiveMessage()) break;
    WaitForWork(textsToExpire);
  }
  m_nState = kEnded;
  // After the connection has ended, the thread stays to answer requests until it gets 0. Without
  // this loop, the request made in Close would find nobody to reply.
  for (;;) {
    const DWORD request = GetRequest();
    Reply(0);
    if (request == 0) break;
  }
  return 0;
}

// Works in two steps: after a silence of the set wait it asks with a keep-alive, and after the
// same wait without a message it gives up. With a wait of 5000 ms and the last message at 0, it
// asks at 5000 and returns false at 10000. A wait of 0 turns the check off.
bool CTextSessionClient::RecorderAnswers() {
  const uint64_t wait = m_dwAnswerWaitMs;
  if (wait == 0) return true;
  const uint64_t now = NowMs();
  if (m_tAskedMs != 0) return now - m_tAskedMs < wait;
  if (now - m_tHeardMs >= wait) {
    m_tAskedMs = now;
    SendKeepAlive();
  }
  return true;
}

void CTextSessionClient::WaitForWork(bool textsToExpire) {
  // Until a pushed message, the stop (Close shuts the socket and signals
  // the wake pipe), the keep-alive or a draw text's end.
  const uint64_t sinceKeepAlive = NowMs() - m_tKeepAliveMs;
  const uint64_t keepAliveMs = (static_cast<uint64_t>(kKeepAliveSeconds) + 1) * 1000;
  int timeout = sinceKeepAlive >= keepAliveMs
                    ? 0
                    : static_cast<int>(std::min<uint64_t>(keepAliveMs - sinceKeepAlive, kIdleWaitMs));
  // The shortest need wins: a keep-alive due in 50 ms gives 50, one due in 5000 ms gives 200, and
  // a draw text waiting to expire brings either down to 10.
  if (textsToExpire) timeout = std::min(timeout, static_cast<int>(kLoopSleepMs));
  ck::WaitSlot slots[2];
  slots[0].fd = _socket != 0 ? static_cast<int>(_socket) : -1;
  slots[1].fd = m_wake.ReadFd();
  ck::WaitForInput(slots, 2, timeout);
  // An undrained wake signal would make the next wait return at once and keep the loop spinning.
  if (slots[1].readable) m_wake.Drain();
}

// ------------------------------------------------------------------ reads

void CTextSessionClient::WaitReadable() {
  const uint64_t start = NowMs();
  for (;;) {
    if (ReadSelect(kReadSliceMs)) return;
    DWORD request = 1;
    if (CheckRequest(&request) && request == 0) throw StopRequested{};
    if (NowMs() - start >= kReadWaitMs) throw 0;
  }
}

void CTextSessionClient::ReadTo(std::string& text, const char* terminator, size_t cap, bool allowEmpty) {
  const size_t termLen = std::strlen(terminator);
  for (;;) {
    // The cap bounds a line or header whose terminator does not come; the error ends the session.
    if (text.size() >= cap) throw static_cast<int>(ck::SOCK_ERR_TOO_LONG);
    char c = 0;
    int got = 0;
    WaitReadable();
    // Reads one byte at a time so that nothing behind the terminator is taken: the body is read
    // straight from the socket afterwards, and there is no buffer to put bytes back into.
    _Recv(&c, 1, got, 0);
    text.push_back(c);
    // A header block without lines is just "\r\n" and would not match the four-character
    // terminator, so the reader would wait for bytes of the next message.
    if (allowEmpty && text == "\r\n") return;
    if (text.size() >= termLen && text.compare(text.size() - termLen, termLen, terminator) == 0) return;
  }
}

void CTextSessionClient::ReadExact(char* buf, int len) {
  while (len > 0) {
    int got = 0;
    WaitReadable();
    // A receive may bring less than was asked for: of 1000 bytes, 400 may come first, and the loop
    // then asks for the other 600.
    _Recv(buf, len, got, 0);
    buf += got;
    len -= got;
  }
}

bool CTextSessionClient::ReceiveMessage() {
  // Nothing to read is no error: true keeps the session going, while false ends it.
  if (!ReadSelect(0)) return true;
  try {
    std::string line;
    ReadTo(line, "\r\n", kMaxHeader, false);
    // A complete first line of whatever kind counts as a sign of life and closes an open question
    // from RecorderAnswers.
    m_tHeardMs = NowMs();
    m_tAskedMs = 0;
    std::string method, protocol;
    SplitFirstLine(line, method, protocol);
    m_nContentLength = -1;
    m_strHeader.clear();
    // A message without header lines ends at the line after its first.
    ReadTo(m_strHeader, "\r\n\r\n", kMaxHeader, true);
    QvString length;
    if (ck::GetOptionAsString(m_strHeader.c_str(), "Content-Length:", length)) {
      char* end = nullptr;
      const long long n = std::strtoll(length.c_str(), &end, 10);
      // strtoll leaves end at the start when it finds no digits, so "abc" counts as no length,
      // while "12x" gives 12.
      m_nContentLength = end != length.c_str() ? n : -1;
    }
    // Without a usable length the message is dropped: no handler runs and no reply is sent.
    if (m_nContentLength < 0) return true;
    if (m_nContentLength > kMaxBody) throw static_cast<int>(ck::SOCK_ERR_TOO_LONG);
    // The extra byte holds a closing zero, so handlers can read the body as text. A length of 0
    // gives an empty string, not a null pointer.
    m_pBody.reset(new char[static_cast<size_t>(m_nContentLength) + 1]);
    ReadExact(m_pBody.get(), static_cast<int>(m_nContentLength));
    m_pBody[m_nContentLength] = '\0';
    // The protocol is checked after the body has been read, so a refused message leaves the stream
    // at the start of the next one.
    if (protocol != m_strProtocol) SendAck(false, "WRONGPROTOCOLVERSION");
    else Dispatch(method, line);
    m_pBody.reset();
    return true;
  } catch (int) {
    m_pBody.reset();
    return false;
  } catch (StopRequested&) {
    m_pBody.reset();
    return false;
  }
}

void CTextSessionClient::Dispatch(const std::string& method, const std::string& firstLine) {
  const char* head = m_strHeader.c_str();
  const char* body = m_pBody.get();
  const ck::HWND wnd = m_hNotifyWnd;
  const int key = m_nServerKey;
  if (method == "TEXTTRANSACTION") {
    OnTransaction();
  } else if (method == "TEXTOSDINFO") {
    OnOsdInfo();
  } else if (method == "TEXTCONNECTDATA") {
    ck::CCritSecLock lock(m_csCallback);
    // The byte count goes along, so data containing zero bytes reaches the callback whole.
    if (m_pRawDataCallBack) m_pRawDataCallBack(body, static_cast<int>(m_nContentLength), m_pRawDataUser);
  } else if (method == "ACK") {
    OnAck(firstLine);
  } else if (method == "EVENTACTIONINFO") {
    OnEvent();
  } else if (method == "KICKBYSERVER") {
    const int reason = IntOr(body, "KickReason:", 0);
    if (wnd != 0 && key != -1) ck::PostMessage(wnd, WM_TS_KICK, static_cast<ck::WPARAM>(key), reason);
  } else if (method == "PROFILEINFO") {
    ck::CCritSecLock lock(m_csCallback);
    if (m_pProfileCallBack) m_pProfileCallBack(QvString(body), m_pProfileUser);
  } else if (method == "IMVCAMERAPOSITION") {
    const DWORD camera = DwordOr(head, "CameraID:", 0);
    // A missing position becomes -1 once it is converted to int for the record.
    const DWORD position = DwordOr(head, "CameraPosition:", 0xFFFFFFFFu);
    if (wnd != 0 && key != -1) PostRecord(WM_TS_IMV_POSITION, camera, static_cast<int>(position));
  } else if (method == "IODEVICEINFO") {
    ck::CCritSecLock lock(m_csCallback);
    if (m_pIODeviceCallBack) m_pIODeviceCallBack(QvString(body), m_pIODeviceUser);
  } else if (method == "POPUPEMAP") {
    if (wnd != 0) ck::PostMessage(wnd, WM_TS_POPUP_EMAP, 0, 0);
  } else if (method == "MANUALRECORDING") {
    const int state = BoolOr(head, "ManualRecording-State:", 0);
    if (wnd != 0) ck::PostMessage(wnd, WM_TS_MANUAL_RECORDING, static_cast<ck::WPARAM>(state), 0);
  } else {
    SendAck(false, "WRONGMETHOD");
  }
}

void CTextSessionClient::PostRecord(UINT msg, DWORD id, int value) {
  // The record travels with its freeing function, so this class keeps no pointer to it after the
  // post.
  auto* rec = new STextSessionRecord{m_nServerKey, id, value};
  ck::PostMessageRecord(m_hNotifyWnd, msg, rec, FreeTextSessionRecord, 0);
}

// -------------------------------------------------------------- handlers

void CTextSessionClient::OnTransaction() {
  const char* head = m_strHeader.c_str();
  const DWORD posId = DwordOr(head, "PosID:", 0);
  const DWORD camera = DwordOr(head, "CameraID:", 0);
  const int timeout = IntOr(head, "DisplayTimeout:", 0);
  // With the header lines missing, a message counts as a new, unfinished transaction drawn in the
  // default area.
  const int isNew = BoolOr(head, "NewTransaction:", 1);
  const int complete = BoolOr(head, "CompleteTransaction:", 0);
  const int useDefault = BoolOr(head, "UseDefaultRect:", 1);
  const int top = IntOr(head, "Top:", 0), bottom = IntOr(head, "Bottom:", 0);
  const int left = IntOr(head, "Left:", 0), right = IntOr(head, "Right:", 0);
  const DWORD codepage = DwordOr(head, "Codepage:", 0);
  const std::string text = m_pBody.get();
  // Counts line breaks plus one: "A\r\nB" is 2 lines, an empty body is 1, and a closing "\r\n"
  // adds a line.
  int lines = 1;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;

  auto fill = [&](ETextDataForDraw& d) {
    d.sData = text;
    d.dwPosID = posId;
    d.dwCameraID = camera;
    d.dwCodepage = codepage;
    d.bNewTransaction = isNew;
    // A new transaction scrolls from its beginning again; a continued one keeps its scroll start.
    if (isNew) d.bStartToScroll = 0;
    d.bComplete = complete;
    // ExpireDrawTexts measures the display time from this moment, so a transaction still running
    // has no end to count from.
    if (complete) d.tTimeReceiveEnd = ck::CDateTime::GetPresentTime();
    d.iTotalLineNum = lines;
    d.iDisplayTimeout = timeout;
    d.bUseDefaultRect = useDefault;
    d.iTop = top;
    d.iBottom = bottom;
    d.iLeft = left;
    d.iRight = right;
  };
  ck::CCritSecLock lock(m_csLines);
  bool found = false;
  for (ETextDataForDraw& d : m_DrawTexts) {
    if (d.dwCameraID != camera) continue;
    fill(d);
    found = true;
  }
  if (!found) {
    ETextDataForDraw d;
    // fill leaves some fields alone, such as the header line count and the scroll delay. Reset
    // gives a new entry its starting values for them.
    d.Reset();
    fill(d);
    m_DrawTexts.push_back(d);
  }
}

bool CTextSessionClient::ExpireDrawTexts() {
  const ck::CDateTime now = ck::CDateTime::GetPresentTime();
  ck::CCritSecLock lock(m_csLines);
  bool waiting = false;
  for (ETextDataForDraw& d : m_DrawTexts) {
    // Passes over texts still being received, those without a time limit and those already
    // cleared. A text with a timeout of 0 or less stays until a message replaces it.
    if (!d.bComplete || d.iDisplayTimeout <= 0 || d.sData.empty()) continue;
    const CDateTimeSpan age = now - d.tTimeReceiveEnd;
    // Just the text is cleared; the entry keeps its camera and layout for the next transaction.
    // True from this function shortens the worker's next wait.
    if (age.GetStatus() == CDateTimeSpan::valid && age.GetTotalSeconds() > d.iDisplayTimeout) d.sData.clear();
    else waiting = true;
  }
  return waiting;
}

ETextDataForDraw CTextSessionClient::GetDrawText(DWORD cameraId) {
  ck::CCritSecLock lock(m_csLines);
  for (const ETextDataForDraw& d : m_DrawTexts)
    if (d.dwCameraID == cameraId) return d;
  // GetPosOverlayRect may have written a scroll start into the shared default, so it is reset
  // before a copy goes out.
  m_DefaultDrawText.Reset();
  return m_DefaultDrawText;
}

void CTextSessionClient::OnOsdInfo() {
  const char* head = m_strHeader.c_str();
  QvString face, fontColor, bgColor;
  ck::GetOptionAsString(head, "Font-Name:", face);
  const int size = IntOr(head, "Font-Size:", 0);
  const int bold = IntOr(head, "Is-Bold:", 0);
  const int italic = IntOr(head, "Is-Italic:", 0);
  const int edge = IntOr(head, "Is-Edge:", 0);
  ck::GetOptionAsString(head, "Font-Color:", fontColor);
  ck::GetOptionAsString(head, "BG-Color:", bgColor);
  const int opacity = IntOr(head, "BG-Opacity:", 0);
  // The font's rule of the display format: a face of 1 to 127 characters
  // and 1 to 128 points; the colours are taken either way.
  const bool accepted = !face.empty() && face.size() < 128 && size >= 1 && size <= 128;
  {
    ck::CCritSecLock lock(m_csOsd);
    if (accepted) {
      m_OsdLook.faceName = face;
      m_OsdLook.pointSize = size;
      m_OsdLook.bold = bold;
      m_OsdLook.italic = italic;
      m_OsdLook.edge = edge;
    }
    // Colours arrive as decimal numbers; text without digits gives 0.
    m_OsdLook.fontColor = static_cast<ck::COLORREF>(std::strtoul(fontColor.c_str(), nullptr, 10));
    m_OsdLook.backgroundColor = static_cast<ck::COLORREF>(std::strtoul(bgColor.c_str(), nullptr, 10));
    // Limits the opacity to 0 to 255: -5 becomes 0 and 300 becomes 255.
    m_OsdLook.backgroundOpacity = opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
    m_OsdLook.hasColors = true;
    // Counts up even when the font was refused, because the colours have changed by then.
    ++m_OsdLook.serial;
  }
  // The reply goes out after m_csOsd is released, so GetOsdLook does not have to wait for a slow
  // send.
  SendAck(accepted, "TEXTOSDINFO");
}

SOsdLook CTextSessionClient::GetOsdLook() {
  ck::CCritSecLock lock(m_csOsd);
  return m_OsdLook;
}

std::string CTextSessionClient::GetLastAck() {
  ck::CCritSecLock lock(m_csOsd);
  return m_strLastAck;
}

void CTextSessionClient::OnAck(const std::string& firstLine) {
  const std::string body = m_pBody.get();
  {
    ck::CCritSecLock lock(m_csOsd);
    // The body of a reply names the request it answers, so an accepted connect is kept as
    // "TEXTCONNECT 200". A first line without the accepted mark is kept with 606.
    m_strLastAck = body + (firstLine.find(kTextAckOk) != std::string::npos ? " 200" : " 606");
  }
  if (firstLine.find(kTextAckOk) != std::string::npos) {
    if (body == "TEXTTESTCONNECT") m_nTestConnectResult = 1;
    if (body == "TEXTCONNECT") m_nConnectResult = 1;
  } else if (firstLine.find(kTextAckFail) != std::string::npos) {
    if (body == "TEXTTESTCONNECT") m_nTestConnectResult = 0;
    if (body == "TEXTCONNECT") m_nConnectResult = 2;
  }
}

void CTextSessionClient::OnEvent() {
  const char* body = m_pBody.get();
  const int type = IntOr(body, "EventType:", 0);
  const int enable = BoolOr(body, "EventEnable:", 0);
  const ck::HWND wnd = m_hNotifyWnd;
  const int key = m_nServerKey;
  if (type >= System_DiskExhausted && type <= System_DiskAbnormal) {
    // Disk events go to the window and end here, without the event callback; the end of such an
    // event is not posted.
    if (wnd != 0 && key != -1 && enable) ck::PostMessage(wnd, WM_TS_SYSTEM_EVENT, static_cast<ck::WPARAM>(type), key);
    return;
  }
  QvString message;
  ck::GetOptionAsStringLine(body, "EventMsg:", message);
  const DWORD device = DwordOr(body, "DeviceID:", 0);
  if (m_pEventCallBack == nullptr) return;

  std::string text = message;
  if (type == 60) {
    if (enable) {
      int in = -1, out = -1;
      // The message holds two counts joined by an underscore: "12_7" becomes "In:12, Out:7" in the
      // fallback wording. A count that cannot be read stays -1.
      std::sscanf(message.c_str(), "%d_%d", &in, &out);
      text = FormatNumbers(ModelString(33996, "In:%d, Out:%d"), {in, out});
    }
  } else if (text.empty()) {
    for (const EventName& n : kEventNames)
      if (n.type == type) text = ModelString(n.id, n.text);
  }
  if (type == Event_SignalLost) {
    // A lost signal goes to the window instead of the event callback, and just when it begins. The
    // device event further down is posted for its end as well.
    if (enable && wnd != 0) PostRecord(WM_TS_SIGNAL_LOST, device, 0);
  } else {
    m_pEventCallBack(type, enable, QvString(text), key, device, m_pEventUser);
  }
  // Digital inputs are posted as device events for ids from 50000 to 69999: 50003 is posted, 49999
  // is not. The other three types have no such limit.
  const bool device50k = device >= 50000 && device <= 69999;
  if ((type == Event_Motion || type == Event_SignalLost || type == Digital_Input || type == EVENT_ONEDGE_MOTION) &&
      wnd != 0 && key != -1 && (type != Digital_Input || device50k))
    PostRecord(WM_TS_DEVICE_EVENT, device, enable);
}

}  // namespace vistel
