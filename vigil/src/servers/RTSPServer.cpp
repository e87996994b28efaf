/*
 * Keeps the registry of live streams and answers the text requests that control them. The server
 * owns three packet pools and the send loops; CreateSession puts a sender in m_sessions under a
 * random number, and later requests find it by the number in their Session header. A responder
 * reads a request, picks the handler by its method and replies on its own connection, while the
 * frames travel on the sender's. ThreadProcDo drops senders that ended or were never played.
 * Senders are taken out of the list under m_csClient but stopped only after it is released.
 */
#include "servers/RTSPServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/QvRandom_linux.h"
#include "base/utils.h"
#include "formats/ZyloHeader.h"

namespace {

// Senders never played are reaped after this age by the base server.
constexpr DWORD kBaseReapAgeMs = 30000;

}  // namespace

void MakeSubStreamHeader(BYTE out[64]) {
  const ZyloFileHeaderExt h = ZyloDefaultFileHeader();
  memcpy(out, &h, sizeof(h));
}

// ---- CRTSPServer -------------------------------------------------------------

CRTSPServer::CRTSPServer() : m_dwReapAgeMs(kBaseReapAgeMs), m_dwByteWaitMs(SOCK_DEFAULT_RECV_TIMEOUT) {
  SetPort(QVSP_DEFAULT_PORT);
  m_LiveSourceQCIF.SetMaxPacketQueueLength(5);
  m_LiveSourceCIF.SetMaxPacketQueueLength(4);
  // The senders are the pools' only readers, and they register.
  for (CLivePacketPool* pool : {&m_LiveSource, &m_LiveSourceQCIF, &m_LiveSourceCIF}) {
    pool->SetPutListener(&m_sendLoops);
    pool->SetReadersRegister(true);
  }
}

CRTSPServer::~CRTSPServer() {
  // The senders go first: they hold plain pointers to this server, its pools and its loops, and
  // stopping detaches and unregisters them from those.
  KillAll();
  for (CLivePacketPool* pool : {&m_LiveSource, &m_LiveSourceQCIF, &m_LiveSourceCIF}) pool->SetPutListener(nullptr);
  SayBye();
}

// Registers a new sender or returns null, with atLimit true when the list is full and false when
// TCP was not asked for. A maxConn of 0 admits no one, a negative one sets no limit.
StrmSenderRef CRTSPServer::CreateSession(bool isUseTCP, bool /*isLive*/, int maxConn, bool* atLimit) {
  if (atLimit) *atLimit = false;
  if (!isUseTCP) return nullptr;
  auto sender = std::make_shared<CTCPLiveSender>();
  sender->m_server = this;
  // One hold of the lock covers the count, the choice of a number and the insertion, so two
  // requests at once can neither pass the limit together nor get the same number.
  CQvAutoLock lock(&m_csClient);
  if (maxConn >= 0 && static_cast<int>(m_sessions.size()) >= maxConn) {
    if (atLimit) *atLimit = true;
    return nullptr;
  }
  DWORD no = 0;
  for (;;) {
    no = QvRandomNonZero32();
    bool used = false;
    for (const StrmSenderRef& s : m_sessions) used = used || s->m_dwSessionNo == no;
    if (!used) break;
  }
  sender->m_dwSessionNo = no;
  m_sessions.push_back(sender);
  return sender;
}

StrmSenderRef CRTSPServer::GetSession(unsigned long sessionNo) {
  if (sessionNo == 0) return nullptr;
  CQvAutoLock lock(&m_csClient);
  for (const StrmSenderRef& s : m_sessions) {
    if (s->m_dwSessionNo == sessionNo) return s;
  }
  return nullptr;
}

StrmSenderRef CRTSPServer::GetSessionAt(int index) {
  CQvAutoLock lock(&m_csClient);
  if (index < 0 || index >= static_cast<int>(m_sessions.size())) return nullptr;
  return m_sessions[static_cast<size_t>(index)];
}

BOOL CRTSPServer::GetSessionReport(unsigned long sessionNo, RtpReport* report) {
  StrmSenderRef s = GetSession(sessionNo);
  if (!s) return FALSE;
  *report = s->GetReport();
  return TRUE;
}

int CRTSPServer::GetClientCount() {
  CQvAutoLock lock(&m_csClient);
  return static_cast<int>(m_sessions.size());
}

// Call it without m_csClient: SayBye waits until the send loop lets go of the sender, and lookups
// would block for that long. A request thread with a reference of its own keeps the object alive
// beyond the clear.
void CRTSPServer::StopSenders(std::vector<StrmSenderRef>& senders) {
  for (StrmSenderRef& s : senders) s->SayBye();
  senders.clear();
}

void CRTSPServer::RemoveSession(const StrmSenderRef& sender) {
  std::vector<StrmSenderRef> removed;
  {
    CQvAutoLock lock(&m_csClient);
    auto it = std::find(m_sessions.begin(), m_sessions.end(), sender);
    if (it == m_sessions.end()) return;
    removed.push_back(*it);
    m_sessions.erase(it);
  }
  StopSenders(removed);
}

void CRTSPServer::KillAll() {
  std::vector<StrmSenderRef> all;
  {
    CQvAutoLock lock(&m_csClient);
    all.swap(m_sessions);
  }
  StopSenders(all);
}

void CRTSPServer::CollectDeadSenders(DWORD ageMs, std::vector<StrmSenderRef>& reaped) {
  const DWORD now = GetMsCount();
  CQvAutoLock lock(&m_csClient);
  // Walking down from the end lets erase shift only entries already looked at.
  for (size_t i = m_sessions.size(); i-- > 0;) {
    const StrmSenderRef& s = m_sessions[i];
    // Age counts only for senders not started, so a paused stream is kept. The signed difference
    // survives the wrap of the ms count: created at 0xFFFFFF00 and seen at 0x00007600, a sender is
    // 0x7700 = 30464 ms old, over the 30000 set in the constructor.
    const bool dead = s->m_TerminatedEvent.Check() ||
                      (!s->IsStarted() && static_cast<int32_t>(now - s->m_dwInitTime) > static_cast<int32_t>(ageMs));
    if (!dead) continue;
    reaped.push_back(s);
    m_sessions.erase(m_sessions.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void CRTSPServer::ThreadProcDo() {
  std::vector<StrmSenderRef> reaped;
  CollectDeadSenders(m_dwReapAgeMs, reaped);
  StopSenders(reaped);
}

CLivePacketPool* CRTSPServer::GetLiveSource(eLiveSourceType type) {
  if (type == kLiveSourceCIF) return &m_LiveSourceCIF;
  if (type == kLiveSourceQCIF) return &m_LiveSourceQCIF;
  return &m_LiveSource;
}

DWORD CRTSPServer::GetLastAccessTime(eLiveSourceType type) const {
  if (type == kLiveSourceOriginal) return m_LiveSource.GetLastAccessTime(-1);
  if (type == kLiveSourceCIF) return m_LiveSourceCIF.GetLastAccessTime(-1);
  if (type == kLiveSourceQCIF) return m_LiveSourceQCIF.GetLastAccessTime(-1);
  return 0;
}

// A stream copies the timings when it starts, so a change reaches only streams started later.
void CRTSPServer::SetStreamTimings(const LiveStreamTimings& t) {
  CQvAutoLock lock(&m_csSettings);
  m_timings = t;
}

LiveStreamTimings CRTSPServer::GetStreamTimings() {
  CQvAutoLock lock(&m_csSettings);
  return m_timings;
}

CTCPResponder* CRTSPServer::CreateResponder() { return new CRTSPResponder; }

CTCPResponder* CRTSPServer::OnAcceptClient(CTCPResponder* r) {
  // Every responder of this server is a CRTSPResponder.
  static_cast<CRTSPResponder*>(r)->m_pServer = this;
  return r;
}

// ---- CRTSPResponder ----------------------------------------------------------

CRTSPResponder::CRTSPResponder() : m_pServer(nullptr), m_nSeq(0) {}

CRTSPResponder::~CRTSPResponder() = default;

// Returns false when the request line was too long. Do still uses words and the headers then, to
// refuse in the request's version and with its CSeq.
bool CRTSPResponder::ReadRequest(RequestLine& words) {
  SetRecvTimeout(m_pServer->GetByteWaitMs());
  QvString line;
  ReadTextRequest(*this, _headDeadlineMs, line, m_RequestHeader);
  words = SplitRequestLine(line);
  m_URI = words.uri;
  return !words.tooLong;
}

void CRTSPResponder::Do() {
  RequestLine words;
  const bool fits = ReadRequest(words);
  if (words.version != "QVSP/1.0" && words.version != "QVSP/2.0") {
    ReturnError(500, "QVSP/1.0");
    return;
  }
  GetOptionAsInt(m_RequestHeader, "CSeq:", m_nSeq);
  if (!fits) {
    ReturnError(500, words.version);
    return;
  }
  const QvString& m = words.method;
  if (m == "DESCRIBE") {
    RTSPDescribe(1.0f);
  } else if (m == "SETUP") {
    RTSPSetup(1.0f);
  } else if (m == "PLAY") {
    RTSPPlay(1.0f);
  } else if (m == "SEEK") {
    RTSPSeek(1.0f);
  } else if (m == "PAUSE") {
    RTSPPause(1.0f);
  } else if (m == "TEARDOWN") {
    RTSPTeardown(1.0f);
  }
}

void CRTSPResponder::ReturnError(int /*errorCode*/, const std::string& protocol) {
  QvString reply;
  reply.Format("%s 500 Internal Server Error\r\nCSeq: %d\r\n\r\n", protocol.c_str(), m_nSeq);
  SendStr(reply);
}

void CRTSPResponder::SendOk(float version) {
  QvString reply;
  reply.Format("QVSP/%s 200 OK\r\nCSeq: %d\r\n\r\n", VersionNumber(version), m_nSeq);
  SendStr(reply);
}

StrmSenderRef CRTSPResponder::GetSession() {
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader, "Session:", no);
  return m_pServer->GetSession(no);
}

// For a URI ending in /live#10003_Low the text is 10003_Low, the form SetFile reads. A last part
// without live# still returns true, with isLive false and an empty text; only a URI without a
// slash fails.
bool CRTSPResponder::StreamText(QvString& text, bool& isLive) {
  const size_t slash = m_URI.rfind('/');
  if (slash == std::string::npos) return false;
  const QvString last = m_URI.substr(slash + 1);
  isLive = last.compare(0, 5, "live#") == 0;
  text = isLive ? QvString(last.substr(5)) : QvString();
  return true;
}

SOCKET CRTSPResponder::ReleaseSocket() {
  SOCKET s = INVALID_SOCKET;
  Delegate(s);
  // The service shuts its responders' sockets down when it stops; this one
  // is no longer ours to touch.
  ForgetSocket();
  return s;
}

void CRTSPResponder::RTSPDescribe(float version) {
  const size_t slash = m_URI.rfind('/');
  if (slash == std::string::npos) {
    ReturnError(500, VersionWord(version));
    return;
  }
  const QvString last = m_URI.substr(slash + 1);
  BYTE body[CLivePacketPool::kHeaderSlot];
  int bodyLength = 0;
  if (last.compare(0, 5, "live#") == 0) {
    int camera = -1;
    char profile[32] = "";
    if (version >= 2.0f) {
      unsigned int id = 0;
      if (sscanf(last.c_str(), "live#%u_%31s", &id, profile) >= 1) camera = static_cast<int>(id % 10000);
    } else if (sscanf(last.c_str(), "live#%d", &camera) != 1) {
      camera = -1;
    }
    const eLiveSourceType type = CTCPLiveSender::GetProfileType(profile);
    // The original stream needs the header held in the pool for its camera; without one the
    // request is refused. The smaller profiles get a default header instead, which is also put
    // into their own pool.
    if (type == kLiveSourceOriginal) {
      if (!IsCameraChannel(camera) ||
          !m_pServer->GetLiveSource(kLiveSourceOriginal)->GetHeader(camera, body, bodyLength)) {
        ReturnError(500, VersionWord(version));
        return;
      }
    } else {
      MakeSubStreamHeader(body);
      bodyLength = 64;
      if (IsCameraChannel(camera)) m_pServer->GetLiveSource(type)->PutHeader(camera, body, bodyLength);
    }
  }
  QvString reply;
  reply.Format("QVSP/%s 200 OK\r\nCSeq: %d\r\nContent-Type: application/h264\r\nContent-Length: %d\r\n\r\n",
               VersionNumber(version), m_nSeq, bodyLength);
  SendPiece pieces[2] = {{reply.data(), static_cast<int>(reply.size())}, {body, bodyLength}};
  SendV(pieces, 2);
}

void CRTSPResponder::RTSPSetup(float version) {
  // The base server knows no logins, so it has no viewer whose rights allow
  // a stream: its SETUP always refuses. The live server's own SETUP serves.
  ReturnError(500, VersionWord(version));
}

void CRTSPResponder::RTSPPlay(float version) {
  StrmSenderRef sender = GetSession();
  if (!sender) {
    ReturnError(500, VersionWord(version));
    return;
  }
  // Set before Play, because Play wakes the loop, which picks the media form by it. A 1.0 request
  // leaves the sender's version alone.
  if (version >= 2.0f) sender->SetVersion2(true);
  sender->Play();
  SendOk(version);
}

void CRTSPResponder::RTSPPause(float version) {
  StrmSenderRef sender = GetSession();
  if (!sender) {
    ReturnError(500, VersionWord(version));
    return;
  }
  sender->Pause();
  SendOk(version);
}

void CRTSPResponder::RTSPSeek(float version) {
  StrmSenderRef sender = GetSession();
  if (!sender) {
    ReturnError(500, VersionWord(version));
    return;
  }
  DWORD time = 0;
  GetOptionAsDWORD(m_RequestHeader, "Time:", time);
  // Changes only the running time in the report, and has no effect before the first Play.
  sender->Seek(time);
  SendOk(version);
}

void CRTSPResponder::RTSPTeardown(float version) {
  StrmSenderRef sender = GetSession();
  if (!sender) {
    ReturnError(500, VersionWord(version));
    return;
  }
  // The session goes before the reply, not after it: a viewer that has read the OK finds its
  // session number no longer known.
  m_pServer->RemoveSession(sender);
  SendOk(version);
}
