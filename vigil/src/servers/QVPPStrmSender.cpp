/*
 * Answers one client's playback requests in turn: wait for the socket, read a request, dispatch on
 * its method word, reply. ThreadProc owns that loop and Do handles one request per pass, leaving
 * the header text and CSeq in members that the handlers read. Each handler proves the session
 * number before it touches the frame source. Socket failures surface as a thrown int, which
 * unwinds through Do into ThreadProc and ends the serving, though the thread stays until it is
 * told to stop.
 */
#include "servers/QVPPStrmSender.h"

#include <cstring>

#include "base/TCPService.h"
#include "servers/RequestReader.h"

namespace {

// The longest method name accepted below has 9 characters, so the limit refuses no valid request.
constexpr size_t kStreamMethodMax = 11;
constexpr DWORD kStreamHeadMs = 10000;

}  // namespace

// Takes ownership of source, which may be null. The thread is not started here; the stack size has
// to be set before it is.
CQVPPStrmSender::CQVPPStrmSender(CQVPPServer* server, CFileDataSource* source, DWORD sessionNo,
                                 const QvppTimings& timings)
    : CSocketHelper(true),
      m_pFileDataSrc(source),
      m_pServer(server),
      m_dwSessionNo(sessionNo),
      m_timings(timings),
      m_nSeq(0),
      m_ExceptionEvent(TRUE) {
  SetStackSize(CTCPResponder::kStackBytes);
}

CQVPPStrmSender::~CQVPPStrmSender() {
  // A read or write blocked on the socket fails at once; then the thread
  // sees the stop request.
  if (IsOk()) Shutdown();
  // A sender whose thread was never started skips the stop handshake.
  if (ThreadExists()) {
    CallWorker(0);
    CQvThread::Close(m_timings.stopWaitMs, TRUE);
  }
  m_pFileDataSrc.reset();
}

DWORD CQVPPStrmSender::ThreadProc() {
  for (;;) {
    DWORD request = 0;
    // Request 0 means stop. It is looked for on each pass, so the wait in ReadSelect bounds how
    // long an idle stream takes to notice it.
    if (CheckRequest(&request) && request == 0) break;
    // Once the event is set the socket is not read again; the loop just waits in short steps for
    // the stop request.
    if (m_ExceptionEvent.Check()) {
      if (WaitRequest(10, &request) && request == 0) break;
      continue;
    }
    try {
      if (ReadSelect(m_timings.streamReadWaitMs)) Do();
    } catch (int) {
      // The connection is gone; the housekeeping deletes the sender.
      if (WaitRequest(100, &request) && request == 0) break;
      m_ExceptionEvent.Set();
    }
  }
  // Answers the destructor's CallWorker(0); each way out of the loop has taken that request.
  Reply(0);
  return 0;
}

void CQVPPStrmSender::Do() {
  QvString line;
  ReadTextRequest(*this, kStreamHeadMs, line, m_RequestHeader);
  const RequestLine words = SplitRequestLine(line);
  m_URI = words.uri;
  // Cleared first so a request without CSeq is not answered with the previous request's number. It
  // is parsed before the checks below because their 500 reply quotes it.
  m_nSeq = 0;
  GetOptionAsInt(m_RequestHeader.c_str(), "CSeq:", m_nSeq);
  if (words.tooLong || words.method.size() > kStreamMethodMax || words.version != "QVPP/1.0") {
    ReturnError(500);
    return;
  }
  const QvString& m = words.method;
  if (m == "NEXTFRAME") {
    QVPPNextFrame();
  } else if (m == "SEEK") {
    QVPPSeek();
  } else if (m == "DROPFRAME") {
    QVPPSetDropFrameMode();
  } else if (m == "DROPAUDIO") {
    QVPPSetDropAudio();
  } else if (m == "ENDDATA") {
    QVPPEndOfData();
  } else {
    ReturnError(500);
  }
}

void CQVPPStrmSender::ReturnError(int code) {
  QvString reply;
  reply.Format("QVPP/1.0 %d Internal Server Error\r\nCSeq: %d\r\n\r\n", code, m_nSeq);
  SendStr(reply);
}

bool CQVPPStrmSender::CheckSession() {
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader.c_str(), "User-Session-No:", no);
  UserSession session;
  if (no != m_dwSessionNo || !m_pServer->CopyUserSession(session, no, true)) {
    ReturnError(500);
    return false;
  }
  return true;
}

void CQVPPStrmSender::QVPPNextFrame() {
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader.c_str(), "User-Session-No:", no);
  UserSession session;
  // Same test as CheckSession, repeated here because the copied session's clientVersion is needed
  // further down.
  if (no != m_dwSessionNo || !m_pServer->CopyUserSession(session, no, true)) {
    ReturnError(500);
    return;
  }
  FrameDesc desc;
  // Without a source the zeroed descriptor stands: the reply says Frame-Length 0 and Frame-Count
  // 0, and the body is the bare descriptor.
  memset(&desc, 0, sizeof(desc));
  TimeQueue queue;
  char name[48] = {0};
  if (m_pFileDataSrc) {
    m_pFileDataSrc->ReadNextFrame(&desc, queue);
    DWORD osd = 0;
    m_pFileDataSrc->GetOSDInfo(name, osd);
  }
  const std::vector<int32_t> times = queue.Times();
  QvString head, line;
  // Frame-Length counts the frame alone; the body is longer by the descriptor and 4 bytes for each
  // time.
  head.Format("QVPP/1.0 200 OK\r\nCSeq: %d\r\nFrame-Length: %d\r\nFrame-Count: %d\r\n", m_nSeq, desc.lSize,
              static_cast<int>(times.size()));
  const bool newHeader = (desc.wFlag & 1) != 0 && m_pFileDataSrc;
  if (newHeader) head += line.Format("Header-Length: %u\r\n", m_pFileDataSrc->m_HeaderSize);
  // The name is sent when it differs from the last one sent. The remembered name starts empty, so
  // an empty first name sends no line.
  if (m_sCurrentCameraName != name) {
    head += line.Format("New-Camera-Name: %s\r\n", name);
    m_sCurrentCameraName = name;
  }
  head += "\r\n";

  // The descriptor and times go right behind the frame in the source's
  // buffer, which keeps room for them, so the frame is sent without a copy.
  BYTE empty[sizeof(FrameDesc) + 4 * 2];
  BYTE* body = empty;
  if (m_pFileDataSrc) body = m_pFileDataSrc->m_SourceBuf;
  // With lSize 1000 and two times, the descriptor lands at 1000 and the times at 1000 +
  // sizeof(desc) and 4 bytes after that.
  const size_t at = static_cast<size_t>(desc.lSize);
  memcpy(body + at, &desc, sizeof(desc));
  for (size_t i = 0; i < times.size() && i < 2; ++i) memcpy(body + at + sizeof(desc) + 4 * i, &times[i], 4);
  const int bodyLength = static_cast<int>(at + sizeof(desc) + 4 * times.size());
  SendPiece pieces[2] = {{head.data(), static_cast<int>(head.size())}, {body, bodyLength}};
  SendV(pieces, 2);

  if (newHeader && session.clientVersion > 1.0f) {
    Send(m_pFileDataSrc->m_HeaderBuf, static_cast<int>(m_pFileDataSrc->m_HeaderSize));
    m_pServer->AccumulateSendSize(m_dwSessionNo, static_cast<int>(m_pFileDataSrc->m_HeaderSize));
  }
}

void CQVPPStrmSender::QVPPSeek() {
  if (!CheckSession()) return;
  int time = 0;
  GetOptionAsInt(m_RequestHeader.c_str(), "Seek-Time:", time);
  int32_t t = time;
  // Only -2 counts as a failed seek; any other result is answered with 200.
  if (!m_pFileDataSrc || m_pFileDataSrc->Seek(t) == -2) {
    ReturnError(500);
    return;
  }
  QvString reply;
  reply.Format("QVPP/1.0 200 OK\r\nCSeq: %d\r\nSeek-Time: %d\r\n\r\n", m_nSeq, t);
  SendStr(reply);
}

void CQVPPStrmSender::QVPPSetDropFrameMode() {
  if (!CheckSession()) return;
  int mode = 0;
  GetOptionAsInt(m_RequestHeader.c_str(), "Drop-Mode:", mode);
  // Without a source the mode is dropped, yet the client still gets its 200.
  if (m_pFileDataSrc) m_pFileDataSrc->SetDropFrameMode(static_cast<DS_DropMode>(mode));
  QvString reply;
  reply.Format("QVPP/1.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  SendStr(reply);
}

void CQVPPStrmSender::QVPPSetDropAudio() {
  if (!CheckSession()) return;
  int drop = 0;
  GetOptionAsInt(m_RequestHeader.c_str(), "Drop-Audio:", drop);
  if (m_pFileDataSrc) m_pFileDataSrc->SetDropAudio(drop != 0);
  QvString reply;
  reply.Format("QVPP/1.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  SendStr(reply);
}

void CQVPPStrmSender::QVPPEndOfData() {
  if (!CheckSession()) return;
  QvString reply;
  // A stream without a source reports End-Data 1, so its client does not wait for frames.
  reply.Format("QVPP/1.0 200 OK\r\nCSeq: %d\r\nEnd-Data: %d\r\n\r\n", m_nSeq,
               !m_pFileDataSrc || m_pFileDataSrc->EndOfData() ? 1 : 0);
  SendStr(reply);
}
