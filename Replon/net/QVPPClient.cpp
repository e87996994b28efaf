/*
 * Speaks a protocol of text requests and replies with binary bodies to the playback server. Login,
 * the log queries and the camera query each use a connection of their own. SetupFileInfo instead
 * hands its socket to m_stream, on which NextFrame, Seek, DropFrame, DropAudio and EndData then
 * take turns, one request and one reply at a time. Failures on the network arrive as a thrown int,
 * which each public call turns into its own failure value; the stream calls also close the stream.
 * Login comes first, because it yields the session number the others send and sets m_nServerKind,
 * which decides how camera names are converted.
 */
#include "Replon/net/QVPPClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "base/MemStream.h"
#include "clientkit/net/HeaderOptions.h"
#include "clientkit/net/LoginScramble.h"
#include "clientkit/platform/CodePage.h"
#include "formats/ReplyCodes.h"

namespace replon {

namespace {

// A plain search through the whole header, so keys are passed with their colon to keep them from
// matching inside a value.
bool HasKey(const std::string& header, const char* key) { return header.find(key) != std::string::npos; }

// v starts as def, which is therefore the answer when the option leaves it untouched.
int IntOf(const std::string& header, const char* key, int def) {
  int v = def;
  clientkit::GetOptionAsInt(header.c_str(), key, v);
  return v;
}

std::string WordOf(const std::string& header, const char* key) {
  QvString v;
  clientkit::GetOptionAsString(header.c_str(), key, v);
  return std::string(v.c_str());
}

std::string LineOf(const std::string& header, const char* key) {
  QvString v;
  clientkit::GetOptionAsStringLine(header.c_str(), key, v);
  return std::string(v.c_str());
}

// Copies with memcpy because fields in a record need not be aligned. It checks no length: the
// caller first makes sure that enough bytes are left. T is taken as raw bytes, so its layout in
// memory is also the layout on the wire.
template <typename T>
T Take(const BYTE*& p) {
  T v;
  memcpy(&v, p, sizeof(T));
  p += sizeof(T);
  return v;
}

}  // namespace

CQVPPClient::CQVPPClient() : m_record(new BYTE[kRecordBufSize]) {}

CQVPPClient::~CQVPPClient() { CloseStream(); }

// May be called at any time and more than once; the flag turns a second call into nothing.
void CQVPPClient::CloseStream() {
  if (m_bStreamOpen) m_stream.Close();
  m_bStreamOpen = false;
}

// Numbers are not padded, so five past nine is sent as 9:5:0. A time that is not valid becomes the
// word null, which EventLog also recognizes when it reads entries back.
std::string CQVPPClient::DateTimeText(const CDateTime& t) {
  if (t.GetStatus() != CDateTime::valid) return "null";
  char text[64];
  snprintf(text, sizeof(text), "%d/%d/%d;%d:%d:%d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(),
           t.GetSecond());
  return text;
}

// Has to run before Request, which puts m_url in the request line. Requests on the stream
// therefore carry the url of the latest Connect, whichever call made it.
bool CQVPPClient::Connect(clientkit::CNetHelper& conn, const std::string& url) {
  m_url = url;
  QvString host;
  clientkit::ParseUrlHost(url.c_str(), host);
  m_host = host.c_str();
  if (m_host.empty()) return false;
  conn.Open(m_host.c_str(), m_nPort, m_timings.connectMs, true);
  return conn.GetSocket() != 0;
}

// Called once the connection is up, since it records that socket. The flag is tested and the
// handle stored under one lock: an abort either comes before, and the request is never sent, or
// after, and finds the handle to shut down.
bool CQVPPClient::ListRequest(clientkit::CNetHelper& conn) {
  CMutexLock lock(m_requestMu);
  if (m_bAborted) return false;
  m_requestFd = static_cast<int>(conn.GetSocket());
  return true;
}

// Also runs when the request was never listed; 0 stands for no request under way.
void CQVPPClient::UnlistRequest() {
  CMutexLock lock(m_requestMu);
  m_requestFd = 0;
}

// Reaches the requests that list themselves, those of Login and Simple. m_bAborted stays set, so
// later ones are refused by ListRequest before anything is sent.
void CQVPPClient::AbortRequests() {
  CMutexLock lock(m_requestMu);
  m_bAborted = true;
  // Under the lock: the handle stays the request's until it is unlisted.
  if (m_requestFd > 0) clientkit::ShutdownSocket(static_cast<clientkit::SOCKET>(m_requestFd));
}

namespace {

// Unlists the request under way when its connection goes (declared after
// the connection, so it runs first).
struct ListedRequest {
  explicit ListedRequest(std::function<void()> unlist) : m_unlist(std::move(unlist)) {}
  ~ListedRequest() { m_unlist(); }
  std::function<void()> m_unlist;
};

}  // namespace

// Each entry in headers must bring its own line end, as only the closing blank line is added here.
// The sequence number rises with every request, whatever connection it goes out on. session is
// null for the login, which has no number to send yet.
std::string CQVPPClient::Request(const char* method, const char* version, const DWORD* session,
                                 const std::string& headers) {
  char line[64];
  std::string text = std::string(method) + " " + m_url + " " + version + "\r\n";
  snprintf(line, sizeof(line), "CSeq: %d\r\n", m_nSeq++);
  text += line;
  if (session) {
    snprintf(line, sizeof(line), "User-Session-No: %u\r\n", *session);
    text += line;
  }
  return text + headers + "\r\n";
}

// The time is counted in whole steps, so 1200 ms allows three of them, up to 1500 ms. With ms at 0
// the answer is false without a look at the socket.
bool CQVPPClient::WaitReadable(clientkit::CNetHelper& conn, DWORD ms) {
  // Short steps, so a connection closed meanwhile ends the wait at once.
  for (DWORD waited = 0; waited < ms; waited += 500) {
    if (conn.GetSocket() == 0) return false;
    if (conn.ReadSelect(500)) return true;
  }
  return false;
}

// Returns the number behind the version text: a reply that opens with "QVPP/1.0 200" gives 200. No
// reply, another version or a missing number give -1, which callers can tell from a status the
// server sent. version must be the one used in the request.
int CQVPPClient::ReadReply(clientkit::CNetHelper& conn, const char* version, std::string& header, DWORD byteMs) {
  header.clear();
  conn.ReadUntil(header, "\r\n\r\n", byteMs);
  const size_t at = header.find(version);
  if (at == std::string::npos) return -1;
  const char* p = header.c_str() + at + strlen(version);
  char* end = nullptr;
  const long status = strtol(p, &end, 10);
  return end == p ? -1 : static_cast<int>(status);
}

// The old contents are lost when the buffer grows, so this is called before a record is received,
// never in the middle of one. The cap is tested first, which also bounds the doubling.
bool CQVPPClient::RecordRoom(DWORD n) {
  if (n > kMaxBody) return false;
  while (m_recordCap < n) {
    m_record.reset();
    m_recordCap *= 2;
    m_record.reset(new BYTE[m_recordCap]);
  }
  return true;
}

// One complete exchange on a connection of its own. header and body may be null when the caller
// does not want them. When body is asked for, a reply without a positive Content-Length counts as
// a failure.
bool CQVPPClient::Simple(const std::string& url, const char* method, const char* version, DWORD session,
                         const std::string& headers, bool waits, std::string* header, std::string* body) {
  clientkit::CNetHelper conn;
  // Declared after conn and so destroyed before it: the handle leaves m_requestFd while it is
  // still this request's, and AbortRequests cannot hit a number the system has given to another
  // socket.
  ListedRequest listed([this] { UnlistRequest(); });
  try {
    if (!Connect(conn, url) || !ListRequest(conn)) return false;
    conn.SendStr(Request(method, version, &session, headers));
    if (waits && !WaitReadable(conn, m_timings.replyMs)) return false;
    std::string h;
    if (ReadReply(conn, version, h, m_timings.byteMs) != 200) return false;
    if (body) {
      const int length = IntOf(h, "Content-Length:", 0);
      // The sign is tested before the cast, which would turn a negative length into a huge one.
      if (length <= 0 || static_cast<DWORD>(length) > kMaxBody) return false;
      body->resize(static_cast<size_t>(length));
      conn.Recv(&(*body)[0], length, m_timings.byteMs);
    }
    if (header) *header = h;
    return true;
  } catch (int) {
    return false;
  }
}

// Returns 0 for a valid user, one of the kReply codes, or the server's own status when that is not
// 200. info is filled even for a user the server calls invalid, so the return value has to be
// looked at first.
int CQVPPClient::Login(const std::string& url, const std::string& user, const std::string& password,
                       QvppLoginInfo& info) {
  // The length must stay below kMaxPassword, so that the copy fits the buffer and a zero byte
  // remains behind it.
  if (password.size() >= static_cast<size_t>(kMaxPassword)) return kReplyPasswordIncorrect;
  clientkit::CNetHelper conn;
  ListedRequest listed([this] { UnlistRequest(); });
  try {
    if (!Connect(conn, url) || !ListRequest(conn)) return kReplyServerNotConnected;
    char scrambled[kMaxPassword] = {0};
    const size_t n = password.size();
    memcpy(scrambled, password.data(), n);
    clientkit::ScrambleLogin(scrambled, n, m_loginKey);
    char headers[512];
    snprintf(headers, sizeof(headers), "Username: %s\r\nPassword-Length: %d\r\nQVPP-Client-Version: 2.0\r\n",
             user.c_str(), static_cast<int>(n));
    conn.SendStr(Request("USERLOGIN", "QVPP/1.0", nullptr, headers));
    // The scrambled bytes follow the blank line directly. They may contain any value, so
    // Password-Length tells the server where they end.
    conn._Send(scrambled, static_cast<int>(n));
    if (m_timings.sessionWaitsReply && !WaitReadable(conn, m_timings.replyMs)) return kReplyServerNotConnected;
    std::string h;
    const int status = ReadReply(conn, "QVPP/1.0", h, m_timings.byteMs);
    if (status < 0) return kReplyServerNotConnected;
    if (status != 200) return status;
    info.maxCameras = IntOf(h, "Max-IPCam-Count:", 0);
    info.serverType = WordOf(h, "Server-Type:");
    info.oemName = WordOf(h, "OEM-Name:");
    if (info.serverType.find("HSX-860") != std::string::npos) {
      info.oemName = "Tolmo_HSX-860-4";
    } else if (info.serverType.find("HSX-868") != std::string::npos) {
      info.oemName = "Tolmo_HSX-868-4";
    }
    // A server whose name matches neither model is reported like one that could not be reached.
    if (info.oemName.find("HSX-860") == std::string::npos && info.oemName.find("HSX-868") == std::string::npos) {
      return kReplyServerNotConnected;
    }
    // Overwritten only now, because the tests above need the type as the server sent it.
    info.serverType = "Sentrio";
    info.playbackChannels = 1;
    const int result = IntOf(h, "User-Valid:", 0) == 1 ? 0 : kReplyInvalidUser;
    clientkit::GetOptionAsDWORD(h.c_str(), "User-Session-No:", info.sessionNo);
    clientkit::GetOptionAsUINT64(h.c_str(), "User-Privilege:", info.privilege);
    info.channelNumbers = LineOf(h, "Channel-Numbers:");
    info.cameraNames = LineOf(h, "Camera-Names:");
    info.cameraModels = LineOf(h, "Camera-Models:");
    info.cameraIds = LineOf(h, "Camera-ID:");
    info.serverVersion = WordOf(h, "Server-Version:");
    info.loginTimeout = HasKey(h, "Remote-Login-Timeout:") ? WordOf(h, "Remote-Login-Timeout:") : "N/A";
    m_serverDesc = info.serverType + info.serverVersion;
    // From here on GetCamInfo and NextFrame convert the camera names they receive from UTF-8.
    m_nServerKind = 1;
    return result;
  } catch (int) {
    return kReplyServerNotConnected;
  }
}

bool CQVPPClient::Logout(const std::string& url, DWORD session) {
  return Simple(url, "USERLOGOUT", "QVPP/1.0", session, "", m_timings.sessionWaitsReply, nullptr, nullptr);
}

// Appends to days without clearing it, and days read before a failure stay in the list. Each
// record has its own length in front, then a time, a group count and the groups.
bool CQVPPClient::GetDayLogs(const std::string& url, DWORD session, std::vector<DayLogEntry>& days) {
  clientkit::CNetHelper conn;
  try {
    if (!Connect(conn, url)) return false;
    conn.SendStr(Request("GETDAYLOGS", "QVPP/1.0", &session, ""));
    if (!WaitReadable(conn, m_timings.replyMs)) return false;
    std::string h;
    if (ReadReply(conn, "QVPP/1.0", h, m_timings.byteMs) != 200) return false;
    const int count = IntOf(h, "Day-Count:", 0);
    if (count < 0) return false;
    for (int d = 0; d < count; ++d) {
      DWORD length = 0;
      conn.Recv(&length, 4, m_timings.byteMs);
      if (!RecordRoom(length)) return false;
      conn.Recv(m_record.get(), static_cast<int>(length), m_timings.byteMs);
      const BYTE* p = m_record.get();
      const BYTE* end = p + length;
      // The fixed start of a record: 16 bytes of time and 4 of group count.
      if (end - p < 20) return false;
      days.emplace_back();
      DayLogEntry& day = days.back();
      day.m_Date = Take<CDateTime>(p);
      DWORD groups = Take<DWORD>(p);
      // Both loops stop at the end of the record as well as at their count. A group that announces
      // 1000 items with 48 bytes left yields two, at 24 bytes each.
      for (DWORD g = 0; g < groups && end - p >= 8; ++g) {
        const DWORD slot = Take<DWORD>(p);
        const DWORD n = Take<DWORD>(p);
        for (DWORD i = 0; i < n && end - p >= 24; ++i) {
          SystemLogItem item;
          item.logTime = Take<CDateTime>(p);
          item.type = static_cast<ScheduleOperation>(Take<DWORD>(p));
          // The last 4 of an item's 24 bytes are passed over, after 16 of time and 4 of type.
          // Items of a slot outside the table are still read, so that the next group starts at the
          // right place.
          p += 4;
          // A slot outside the table has no camera to go to.
          if (slot < static_cast<DWORD>(kDayLogSlots)) day.m_SysLog[slot].push_back(item);
        }
      }
    }
    return true;
  } catch (int) {
    return false;
  }
}

// The newer form of the query: the whole answer comes as one body, and each day reads itself from
// it. days is cleared only once a reply has arrived, so a failed request leaves the old list.
bool CQVPPClient::GetDayLogs2(const std::string& url, DWORD session, std::vector<DayLogEntry>& days) {
  std::string body;
  if (!Simple(url, "GETDAYLOGS", "QVPP/2.0", session, "", true, nullptr, &body)) return false;
  days.clear();
  CMemInStream in;
  in.SetMemInput(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
  int32_t count = 0;
  if (!in.Get(count) || count < 0) return false;
  for (int32_t d = 0; d < count; ++d) {
    DayLogEntry day;
    if (!day.SysSerializeFrom(in)) return false;
    days.push_back(std::move(day));
  }
  return true;
}

// All six numbers must be read; otherwise the default CDateTime comes back.
CDateTime CQVPPClient::ParseDateTimeText(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  CDateTime t;
  if (sscanf(text.c_str(), "%d/%d/%d;%d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) t = CDateTime(y, mo, d, h, mi, s);
  return t;
}

// A null eventNumber is sent as -1, a null channel or cameraId as 0xFFFFFFFF. Entries are appended
// to events. textForm works in both directions: it is set to 1 for a server of version 2.0 or
// later and never set back, so a 1 passed in also selects the text form.
bool CQVPPClient::EventLog(const std::string& url, DWORD session, const int* eventNumber, const DWORD* cameraId,
                           const CDateTime& start, const CDateTime& end, std::vector<EventLogBasket>& events,
                           const DWORD* channel, int& textForm) {
  char headers[256];
  snprintf(headers, sizeof(headers),
           "Event-Number: %d\r\nChannel-Index: %u\r\nCamera-ID: %u\r\nStart-Date-Time: %s\r\nEnd-Date-Time: %s\r\n"
           "QVPP-Version: 2.0\r\n",
           eventNumber ? *eventNumber : -1, channel ? *channel : 0xFFFFFFFFu, cameraId ? *cameraId : 0xFFFFFFFFu,
           DateTimeText(start).c_str(), DateTimeText(end).c_str());
  clientkit::CNetHelper conn;
  try {
    if (!Connect(conn, url)) return false;
    conn.SendStr(Request("EVENTLOG", "QVPP/1.0", &session, headers));
    if (!WaitReadable(conn, m_timings.replyMs)) return false;
    std::string h;
    if (ReadReply(conn, "QVPP/1.0", h, m_timings.byteMs) != 200) return false;
    // The default of -1 separates a reply without a count, which fails, from a count of 0, which
    // is an empty log.
    const int count = IntOf(h, "Log-Count:", -1);
    if (count < 0 || IntOf(h, "Content-Length:", 0) < 0) return false;
    float version = 1.0f;
    clientkit::GetOptionAsFloat(h.c_str(), "QVPP-Version:", version);
    if (version >= 2.0f) textForm = 1;
    for (int i = 0; i < count; ++i) {
      EventLogBasket e;
      if (textForm == 1) {
        std::string block;
        // In the text form each entry is a header block of its own, ended by a blank line.
        conn.ReadUntil(block, "\r\n\r\n", m_timings.byteMs);
        const std::string time = LineOf(block, "EventLog-LogTime:");
        if (time != "null") e.logTime = ParseDateTimeText(time);
        e.eventNumber = IntOf(block, "EventLog-EventNumber:", 0);
        e.channelIndex = IntOf(block, "EventLog-ChannelIndex:", 0);
        e.cameraId = IntOf(block, "EventLog-CameraId:", 0);
        e.description = LineOf(block, "EventLog-Description:").c_str();
      } else {
        // The binary form: 16 bytes of time and three 4-byte values, the last being the length of
        // the description that follows. It carries no camera id.
        BYTE fixed[28];
        conn.Recv(fixed, sizeof(fixed), m_timings.byteMs);
        const BYTE* p = fixed;
        e.logTime = Take<CDateTime>(p);
        e.eventNumber = static_cast<LONG>(Take<int32_t>(p));
        e.channelIndex = static_cast<LONG>(Take<int32_t>(p));
        const DWORD length = Take<DWORD>(p);
        if (length > kMaxBody) return false;
        std::string text(length, '\0');
        if (length > 0) conn.Recv(&text[0], static_cast<int>(length), m_timings.byteMs);
        // Taken as a C string, so the description ends at the first zero byte within its length.
        e.description = text.c_str();
      }
      events.push_back(e);
    }
    return true;
  } catch (int) {
    return false;
  }
}

// day.m_Date is input and must be set by the caller; the rest of the answer is read into the same
// entry.
bool CQVPPClient::GetRecLog(const std::string& url, DWORD session, DayLogEntry& day) {
  char date[64];
  snprintf(date, sizeof(date), "Date: %d/%d/%d\r\n", day.m_Date.GetYear(), day.m_Date.GetMonth(), day.m_Date.GetDay());
  std::string body;
  if (!Simple(url, "GETRECLOG", "QVPP/2.0", session, date, true, nullptr, &body)) return false;
  CMemInStream in;
  in.SetMemInput(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
  return day.RecSerializeFrom(in) != FALSE;
}

// names and ids run in parallel when the server sends ids. From a server below version 2.0 only
// names is filled, and ids stays as the caller passed it.
bool CQVPPClient::GetCamInfo(const std::string& url, DWORD session, std::vector<std::string>& names,
                             std::vector<DWORD>& ids) {
  clientkit::CNetHelper conn;
  try {
    if (!Connect(conn, url)) return false;
    conn.SendStr(Request("GETCAMINFO", "QVPP/2.0", &session, "QVPP-Version: 2.0\r\n"));
    if (!WaitReadable(conn, m_timings.replyMs)) return false;
    std::string h;
    if (ReadReply(conn, "QVPP/2.0", h, m_timings.byteMs) != 200) return false;
    const int length = IntOf(h, "Content-Length:", 0);
    if (length <= 0 || static_cast<DWORD>(length) > kMaxBody) return false;
    float version = 1.0f;
    clientkit::GetOptionAsFloat(h.c_str(), "QVPP-Version:", version);
    const bool include = IntOf(h, "Include-Camera-ID:", 0) != 0;
    std::string body(static_cast<size_t>(length), '\0');
    conn.Recv(&body[0], length, m_timings.byteMs);
    CMemInStream in;
    in.SetMemInput(reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size()));
    int32_t count = 0;
    if (!in.Get(count) || count < 0) return false;
    names.clear();
    for (int32_t i = 0; i < count; ++i) {
      QvString text;
      if (!in.GetString(text)) return false;
      std::string name = text.c_str();
      if (m_nServerKind == 1) clientkit::Utf8ToAnsi(name);
      names.push_back(name);
    }
    if (version < 2.0f) return true;
    const int idLength = IntOf(h, "Camera-ID-Content-Length:", 0);
    if (idLength < 1 || static_cast<DWORD>(idLength) > kMaxBody) return false;
    std::string idBody(static_cast<size_t>(idLength), '\0');
    // The id part is received even when Include-Camera-ID is 0; ids is then left empty and the
    // call still succeeds.
    conn.Recv(&idBody[0], idLength, m_timings.byteMs);
    ids.clear();
    if (!include) return true;
    in.SetMemInput(reinterpret_cast<const BYTE*>(idBody.data()), static_cast<DWORD>(idBody.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      QvString text;
      if (!in.GetString(text)) return false;
      unsigned id = 0;
      // Ids come as decimal text, and one that cannot be read counts as 0.
      sscanf(text.c_str(), "%u", &id);
      ids.push_back(id);
    }
    return true;
  } catch (int) {
    return false;
  }
}

// Opens the stream, of which there is one at a time: while it is open the call is refused, and
// CloseStream has to come first. header must have room for kHeaderArea bytes.
bool CQVPPClient::SetupFileInfo(const std::string& url, DWORD session, const CDateTime& start, const CDateTime& end,
                                DWORD camera, std::vector<H264FileInfo>& files, BYTE* header, DWORD& headerSize) {
  if (m_bStreamOpen) return false;
  clientkit::CNetHelper conn;
  try {
    if (!Connect(conn, url)) return false;
    char headers[256];
    snprintf(headers, sizeof(headers),
             "Start-Date-Time: %d/%d/%d;%d:%d:%d\r\nEnd-Date-Time: %d/%d/%d;%d:%d:%d\r\nCamera-Index: %u\r\n",
             start.GetYear(), start.GetMonth(), start.GetDay(), start.GetHour(), start.GetMinute(), start.GetSecond(),
             end.GetYear(), end.GetMonth(), end.GetDay(), end.GetHour(), end.GetMinute(), end.GetSecond(), camera);
    conn.SendStr(Request("SETUPFILEINFO", "QVPP/1.0", &session, headers));
    if (!WaitReadable(conn, m_timings.replyMs)) return false;
    std::string h;
    if (ReadReply(conn, "QVPP/1.0", h, m_timings.byteMs) != 200) return false;
    const int count = IntOf(h, "File-Count:", 0);
    if (count < 0) return false;
    for (int f = 0; f < count; ++f) {
      DWORD length = 0;
      conn.Recv(&length, 4, m_timings.byteMs);
      if (!RecordRoom(length)) return false;
      conn.Recv(m_record.get(), static_cast<int>(length), m_timings.byteMs);
      const BYTE* p = m_record.get();
      const BYTE* stop = p + length;
      // The name must end within the record. An empty record has no zero byte and fails here too.
      const BYTE* nul = static_cast<const BYTE*>(memchr(p, 0, length));
      if (!nul) return false;
      H264FileInfo info;
      info.H264FileName = std::string(reinterpret_cast<const char*>(p), nul - p).c_str();
      p = nul + 1;
      // Two times of 16 bytes and four 4-byte values, 48 bytes in all, the last being the count of
      // file pointers.
      if (stop - p < 16 + 16 + 4 + 4 + 4 + 4) return false;
      info.startDateTime = Take<CDateTime>(p);
      info.endDateTime = Take<CDateTime>(p);
      info.fFrameRate = Take<float>(p);
      info.dwTotalFrame = Take<DWORD>(p);
      info.lStartTimeOffset = Take<int32_t>(p);
      const DWORD n = Take<DWORD>(p);
      // The extra 4 bytes are the second count, behind the pointers: 3 pointers need 12 + 4 = 16
      // bytes. The product is made in 64 bits, since a count of 0x40000000 times 4 would be 0 in
      // 32.
      if (static_cast<uint64_t>(stop - p) < 4ull * n + 4) return false;
      for (DWORD i = 0; i < n; ++i) info.IFilePointer.push_back(Take<DWORD>(p));
      const DWORD m = Take<DWORD>(p);
      if (static_cast<uint64_t>(stop - p) < 4ull * m) return false;
      for (DWORD i = 0; i < m; ++i) info.IFrameTimeStamp.push_back(Take<DWORD>(p));
      files.push_back(std::move(info));
    }
    DWORD size = 0;
    conn.Recv(&size, 4, m_timings.byteMs);
    if (size > static_cast<DWORD>(kHeaderArea)) {
      files.clear();
      return false;
    }
    headerSize = size;
    if (size > 0) conn.Recv(header, static_cast<int>(size), m_timings.byteMs);
    DWORD flag = 0;
    conn.Recv(&flag, 4, m_timings.byteMs);
    // The server ends its answer with a 1 when the stream is ready; anything else drops the file
    // list.
    if (flag != 1) {
      files.clear();
      return false;
    }
    clientkit::SOCKET s = 0;
    // The socket passes from conn to m_stream, so that it lives on after this call returns.
    conn.Delegate(s);
    m_stream.Assign(s);
    m_bStreamOpen = true;
    return true;
  } catch (int) {
    files.clear();
    return false;
  }
}

// Lets a thrown int through, so each caller has to catch it and close the stream. A status other
// than 200 gives false and leaves the stream open for the next request.
bool CQVPPClient::StreamRequest(const char* method, DWORD session, const std::string& headers, std::string& header) {
  if (!m_bStreamOpen) return false;
  m_stream.SendStr(Request(method, "QVPP/1.0", &session, headers));
  return ReadReply(m_stream, "QVPP/1.0", header, m_timings.byteMs) == 200;
}

// Returns 0 for a frame, 1 for none this time and 2 for the end or a failure, the same values as
// ReadNextFrame's. capacity must not be 0, as doubling would never get it past that. The parts
// arrive in a fixed order: frame bytes, FrameDesc, times, then a new stream header.
int CQVPPClient::NextFrame(std::unique_ptr<BYTE[]>& buf, DWORD& capacity, FrameDesc* desc, DWORD session,
                           std::vector<int32_t>& times, std::string& cameraName, DWORD& cameraId, BYTE* header,
                           DWORD* headerSize) {
  if (!m_bStreamOpen) return 2;
  try {
    std::string h;
    if (!StreamRequest("NEXTFRAME", session, "", h)) return 2;
    if (HasKey(h, "New-Camera-Name:")) {
      std::string name = LineOf(h, "New-Camera-Name:");
      if (m_nServerKind == 1) {
        // Tested before and after the conversion, which can change the length. A name over 48
        // bytes is emptied, not cut.
        if (name.size() > 48) name.clear();
        clientkit::Utf8ToAnsi(name);
        if (name.size() > 48) name.clear();
      }
      cameraName = name;
    }
    clientkit::GetOptionAsDWORD(h.c_str(), "New-Camera-ID:", cameraId);
    const int length = IntOf(h, "Frame-Length:", 0);
    const int count = IntOf(h, "Frame-Count:", 0);
    const int newHeader = IntOf(h, "Header-Length:", 0);
    // The int thrown here takes the same way out as a network failure. The body is left unread, so
    // the stream cannot be used again and is closed.
    if (newHeader > kHeaderArea) throw 0;
    if (length <= 0 || count <= 0) {
      // A FrameDesc follows even when there is no frame. It has to be read, or the next reply
      // would begin in the middle of it.
      m_stream.Recv(desc, sizeof(FrameDesc), m_timings.byteMs);
      return 1;
    }
    if (static_cast<DWORD>(length) > kMaxBody || count > 1024) throw 0;
    while (capacity < static_cast<DWORD>(length)) {
      // Released before the larger one is allocated; nothing in it needs keeping, as the frame is
      // received afterwards.
      buf.reset();
      capacity *= 2;
      buf.reset(new BYTE[capacity]);
    }
    m_stream.Recv(buf.get(), length, m_timings.byteMs);
    m_stream.Recv(desc, sizeof(FrameDesc), m_timings.byteMs);
    for (int i = 0; i < count; ++i) {
      int32_t t = 0;
      m_stream.Recv(&t, 4, m_timings.byteMs);
      times.push_back(t);
    }
    if (newHeader > 0 && header) {
      m_stream.Recv(header, newHeader, m_timings.byteMs);
      if (headerSize) *headerSize = static_cast<DWORD>(newHeader);
    }
    return 0;
  } catch (int) {
    // Out of step with the peer: nothing more can be read from it.
    CloseStream();
    return 2;
  }
}

// time goes in as the wish and comes back as the time reached. It keeps its value when the reply
// names none or the request fails.
bool CQVPPClient::Seek(DWORD session, int32_t& time) {
  try {
    char line[64];
    snprintf(line, sizeof(line), "Seek-Time: %d\r\n", time);
    std::string h;
    if (!StreamRequest("SEEK", session, line, h)) return false;
    int reached = time;
    clientkit::GetOptionAsInt(h.c_str(), "Seek-Time:", reached);
    time = reached;
    return true;
  } catch (int) {
    CloseStream();
    return false;
  }
}

// The mode is sent as its plain number. A false answer may mean a refusal with the stream still
// open, or a broken stream that is now closed.
bool CQVPPClient::DropFrame(DWORD session, int mode) {
  try {
    char line[64];
    snprintf(line, sizeof(line), "Drop-Mode: %d\r\n", mode);
    std::string h;
    return StreamRequest("DROPFRAME", session, line, h);
  } catch (int) {
    CloseStream();
    return false;
  }
}

bool CQVPPClient::DropAudio(DWORD session, bool drop) {
  try {
    char line[64];
    snprintf(line, sizeof(line), "Drop-Audio: %d\r\n", drop ? 1 : 0);
    std::string h;
    return StreamRequest("DROPAUDIO", session, line, h);
  } catch (int) {
    CloseStream();
    return false;
  }
}

// ended is written only when the call succeeds; a reply without End-Data counts as not ended.
bool CQVPPClient::EndData(DWORD session, bool& ended) {
  try {
    std::string h;
    if (!StreamRequest("ENDDATA", session, "", h)) return false;
    ended = IntOf(h, "End-Data:", 0) != 0;
    return true;
  } catch (int) {
    CloseStream();
    return false;
  }
}

}  // namespace replon
