// The playback server's dispatcher, login, session queries and day logs.
#include "servers/QVPPResponder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Globals.h"
#include "base/MemStream.h"
#include "base/utils.h"
#include "core/DaemonTrace.h"
#include "core/QvLogD.h"
#include "core/UserAccount.h"
#include "core/UserList.h"
#include "formats/DataSource.h"
#include "servers/LoginRefusal.h"
#include "servers/RequestReader.h"

namespace {

constexpr size_t kMethodMax = 31;
constexpr int kPasswordMax = 255;
constexpr const char* kServiceName = "Playback Service";

}  // namespace

CQVPPResponder::CQVPPResponder() : m_pServer(nullptr), m_nSeq(0), m_HeaderSize(0) {
  memset(m_HeaderBuf, 0, sizeof(m_HeaderBuf));
}

CQVPPResponder::~CQVPPResponder() = default;

SOCKET CQVPPResponder::ReleaseSocket() {
  SOCKET s = INVALID_SOCKET;
  Delegate(s);
  // The service shuts its responders' sockets down when it stops; this one
  // is no longer ours to touch.
  _socket = INVALID_SOCKET;
  return s;
}

void CQVPPResponder::Do() {
  QvString line;
  ReadTextRequest(*this, _headDeadlineMs, line, m_RequestHeader);
  // Only with the trace on: a line per request floods the terminal of a
  // busy recorder, and its readers are the ones who turn the trace on.
  if (DaemonTraceOn())
    printf("## CQVPPResponder::Do() RequestLine=%s pid=%d\n", line.c_str(), static_cast<int>(getpid()));
  const RequestLine words = SplitRequestLine(line);
  m_URI = words.uri;
  const bool v1 = words.version == "QVPP/1.0";
  if (!v1 && words.version != "QVPP/2.0") {
    ReturnError(400);
    return;
  }
  GetOptionAsInt(m_RequestHeader.c_str(), "CSeq:", m_nSeq);
  if (words.tooLong || words.method.size() > kMethodMax) {
    ReturnError(500);
    return;
  }
  typedef void (CQVPPResponder::*Handler)();
  struct Method {
    const char* word;
    Handler handler;
  };
  static const Method kV1[] = {
      {"SETUPFILEINFO", &CQVPPResponder::QVPPSetupFileInfo},
      {"USERLOGIN", &CQVPPResponder::QVPPUserLogin},
      {"USERLOGOUT", &CQVPPResponder::QVPPUserLogout},
      {"EVENTLOG", &CQVPPResponder::QVPPEventLog},
  };
  static const Method kV2[] = {
      {"GETDAYLOGS", &CQVPPResponder::QVPPGetDayLogs2},
      {"GETCAMINFO", &CQVPPResponder::QVPPGetCamInfo},
      {"GETRECLOG", &CQVPPResponder::QVPPGetRecLogs},
      {"QUERYIFALIVE", &CQVPPResponder::QVPPQueryIfAlive},
      {"GETSERVERINFO", &CQVPPResponder::QVPPGetServerInfo},
      {"MAXDURATIONDAY", &CQVPPResponder::QVPPGetMaxDurationDay},
      {"ADDSYSTEMLOG", &CQVPPResponder::QVPPAddSystemLog},
      {"BACKUPBEGIN", &CQVPPResponder::QVPPBackup},
      {"BACKUPUNINIT", &CQVPPResponder::QVPPBackupUninit},
      {"BACKUPINIT", &CQVPPResponder::QVPPBackupInit},
      {"QUERYRECSIZE", &CQVPPResponder::QVPPQueryFileRecordSize},
  };
  const Method* table = v1 ? kV1 : kV2;
  const size_t n = v1 ? sizeof(kV1) / sizeof(kV1[0]) : sizeof(kV2) / sizeof(kV2[0]);
  for (size_t i = 0; i < n; ++i) {
    if (words.method == table[i].word) {
      (this->*table[i].handler)();
      return;
    }
  }
  switch (m_pServer->HiddenRoute(words.method)) {
    case kQvppHiddenDeleteFileRecord: QVPPDeleteFileRecord(); return;
    case kQvppHiddenQueryPosSetting: QVPPQueryPosSetting(); return;
    case kQvppHiddenGetPosInfo: QVPPGetPosInfo(); return;
    case kQvppHiddenPosRecord: QVPPPosRecord(); return;
    case kQvppHiddenPosRecord2: QVPPPosRecord2(); return;
    case kQvppHiddenNone: break;
  }
  ReturnError(500);
}

void CQVPPResponder::ReturnError(int code) {
  QvString reply;
  reply.Format("QVPP/1.0 %d Internal Server Error\r\nCSeq: %d\r\n\r\n", code, m_nSeq);
  SendStr(reply);
}

void CQVPPResponder::SendReply(const QvString& head, const void* body, int bodyLength) {
  SendPiece pieces[2] = {{head.data(), static_cast<int>(head.size())}, {body, bodyLength}};
  SendV(pieces, bodyLength > 0 ? 2 : 1);
}

bool CQVPPResponder::UriHasSlash() const { return m_URI.find('/') != std::string::npos; }

bool CQVPPResponder::CheckSession() {
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader.c_str(), "User-Session-No:", no);
  if (!m_pServer->CopyUserSession(m_UserSession, no, true)) {
    ReturnError(500);
    return false;
  }
  return true;
}

DWORD64 CQVPPResponder::PlaybackMask() {
  CUserAccount account;
  if (!g_UserList.GetUserAccount(m_UserSession.username.c_str(), &account)) return 0;
  return account.m_llPlaybackPriv;
}

// ---- Login and session queries ------------------------------------------------

void CQVPPResponder::QVPPUserLogin() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  float version = 1.0f;
  GetOptionAsFloat(m_RequestHeader.c_str(), "QVPP-Client-Version:", version);
  if (m_pServer->GetUserCount() >= m_pServer->GetMaxUser()) {
    ReturnError(QVPP_ERROR_MAX_USER_REACHED);
    return;
  }
  QvString user;
  GetOptionAsString(m_RequestHeader.c_str(), "Username:", user);
  int length = 0;
  GetOptionAsInt(m_RequestHeader.c_str(), "Password-Length:", length);
  // A length the buffer cannot hold is refused before any byte is read.
  if (length < 0 || length > kPasswordMax) {
    ReturnError(QVPP_ERROR_PASSWORD_INCORRECT);
    return;
  }
  char buffer[kPasswordMax + 1] = {};
  if (length > 0) {
    Recv(buffer, length);
    CUserAccount::Crypt(buffer, static_cast<DWORD>(length), nullptr, 0);
  }
  const QvString password(buffer);

  QvString peer;
  GetPeerAddress(peer);
  CUserAccount account;
  if (!g_UserList.GetUserAccount(user.c_str(), &account)) {
    SayLoginRefused(kServiceName, user, peer, LoginRefusal::kNoAccount);
    ReturnError(QVPP_ERROR_INVALID_USER);
    return;
  }
  const PasswordCheck check = CheckUserPassword(user.c_str(), password.c_str());
  if (check != kPasswordMatches) {
    const bool unreadable = check == kPasswordStoreUnreadable;
    SayLoginRefused(kServiceName, user, peer,
                    unreadable ? LoginRefusal::kPasswordStoreUnreadable : LoginRefusal::kWrongPassword);
    ReturnError(unreadable ? 500 : QVPP_ERROR_PASSWORD_INCORRECT);
    return;
  }
  if (!account.HasPrivilege(CUserAccount::PRIVILEGE_REMOTE_PLAYBACK)) {
    SayLoginRefused(kServiceName, user, peer, LoginRefusal::kNoRight);
    ReturnError(QVPP_ERROR_NO_PRIVILEGE);
    return;
  }
  // A viewer that gave up before its answer (the recorder held up, its
  // request still queued) is no viewer: it gets no session. Nor does one
  // whose answer cannot be written.
  if (PeerEnded()) return;
  const DWORD no = m_pServer->CreateUserSession(user, peer, version, m_pServer->GetMaxUser());
  if (no == 0) {
    ReturnError(QVPP_ERROR_MAX_USER_REACHED);
    return;
  }
  QvString reply;
  reply.Format(
      "QVPP/1.0 200 OK\r\nCSeq: %d\r\nServer-Type: %s\r\nServer-Version: %s\r\nOEM-Name: Tolmo_HSX-860-4\r\n"
      "Max-IPCam-Count: %d\r\nMax-Playback-Channel: %d\r\nUser-Valid: %d\r\nUser-Session-No: %u\r\n"
      "User-Privilege: %llu\r\n%s %d\r\n\r\n",
      m_nSeq, "Sentrio", "2.8.0", 9, 1, 1, no, static_cast<unsigned long long>(account.m_dwPrivilege),
      "ServerCodePageCap:", 65001);
  try {
    SendStr(reply);
  } catch (int) {
    m_pServer->RemoveUserSession(no);
    throw;
  }
  // A viewer that closed (not one that only finished sending) refuses the
  // answer it never waited for.
  if (PeerLeftAfterReply(kLoginReplyTakenMs)) {
    m_pServer->RemoveUserSession(no);
    return;
  }
  CQvLogD* log = g_pSystemLogd;
  if (log && peer != "255.255.255.255") log->WriteServiceLogin(kServiceName, user.c_str(), peer.c_str());
}

void CQVPPResponder::QVPPUserLogout() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader.c_str(), "User-Session-No:", no);
  if (!m_pServer->RemoveUserSession(no)) {
    ReturnError(500);
    return;
  }
  QvString reply;
  reply.Format("QVPP/1.0 200 OK\r\nCSeq: %d\r\n\r\n", m_nSeq);
  SendStr(reply);
}

void CQVPPResponder::QVPPQueryIfAlive() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  DWORD no = 0;
  GetOptionAsDWORD(m_RequestHeader.c_str(), "User-Session-No:", no);
  const int status = m_pServer->CopyUserSession(m_UserSession, no, true) ? 200 : 702;
  QvString reply;
  reply.Format("QVPP/2.0 %d OK\r\nCSeq: %d\r\n\r\n", status, m_nSeq);
  try {
    SendStr(reply);
  } catch (int) {
  }
}

void CQVPPResponder::QVPPGetServerInfo() {
  if (!CheckSession()) return;
  QvString reply;
  reply.Format("QVPP/2.0 200 OK\r\nCSeq: %d\r\nServer-Type: %s\r\nServer-Version: %s\r\n\r\n", m_nSeq, "Sentrio",
               "2.8.0");
  SendStr(reply);
}

void CQVPPResponder::QVPPGetMaxDurationDay() {
  if (!CheckSession()) return;
  SendStr("QVPP/2.0 200 OK\r\nMaxDurationDay: 2\r\n\r\n");
}

// ---- Day logs -----------------------------------------------------------------------

std::shared_ptr<CQvDayLogs> CQVPPResponder::CheckedDayLogs() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return nullptr;
  }
  if (!CheckSession()) return nullptr;
  std::shared_ptr<CQvDayLogs> logs = m_pServer->GetQvDayLogs(m_UserSession.sessionNo);
  if (!logs) ReturnError(500);
  return logs;
}

void CQVPPResponder::ReadRange(CDateTime& start, CDateTime& end, unsigned long long& cameras) {
  QvString text;
  GetOptionAsStringLine(m_RequestHeader.c_str(), "Start-Date-Time:", text);
  start = ParseQvppDateTime(text);
  text.clear();
  GetOptionAsStringLine(m_RequestHeader.c_str(), "End-Date-Time:", text);
  end = ParseQvppDateTime(text);
  cameras = 0;
  GetOptionAsDWORD64(m_RequestHeader.c_str(), "Selected-Cameras:", cameras);
}

void CQVPPResponder::SendBody(CMemOutStream& body) {
  QvString head;
  head.Format("QVPP/2.0 200 OK\r\nCSeq: %d\r\nContent-Length: %d\r\n\r\n", m_nSeq, static_cast<int>(body.GetMemSize()));
  SendReply(head, body.GetMemPtr(), static_cast<int>(body.GetMemSize()));
}

void CQVPPResponder::QVPPGetDayLogs2() {
  std::shared_ptr<CQvDayLogs> logs = CheckedDayLogs();
  if (!logs) return;
  const DWORD64 mask = PlaybackMask();
  CMemOutStream body(1024);
  {
    CQvAutoLock lock(&logs->m_csDayLog);
    logs->m_bForceUpdate = TRUE;
    logs->QueryDBStructure(mask, FALSE);
    body.Put(static_cast<int32_t>(logs->m_vDayLog.size()));
    for (const DayLogEntry& e : logs->m_vDayLog) e.SysSerializeTo(body);
  }
  SendBody(body);
}

void CQVPPResponder::QVPPGetRecLogs() {
  std::shared_ptr<CQvDayLogs> logs = CheckedDayLogs();
  if (!logs) return;
  const DWORD64 mask = PlaybackMask();
  QvString text;
  int year = 0, month = 0, day = 0;
  CDateTime date;
  const bool dated = GetOptionAsString(m_RequestHeader.c_str(), "Date:", text) &&
                     sscanf(text.c_str(), "%d/%d/%d", &year, &month, &day) == 3 && date.SetDate(year, month, day);
  CMemOutStream body(1024);
  bool found = false;
  if (dated) {
    CQvAutoLock lock(&logs->m_csDayLog);
    int index = -1;
    if (logs->IsDayLogExist(date, index) && logs->QueryRecordLog(index, mask)) {
      logs->m_vDayLog[index].RecSerializeTo(body);
      found = true;
    }
  }
  if (!found) {
    ReturnError(500);
    return;
  }
  SendBody(body);
}

void CQVPPResponder::QVPPGetCamInfo() {
  if (!UriHasSlash()) {
    ReturnError(500);
    return;
  }
  if (!CheckSession()) return;
  CMemOutStream body(1024);
  const int cameras = NUM_OF_IPCAM.load();
  body.Put(static_cast<int32_t>(cameras));
  for (int c = 0; c < cameras; ++c) body.PutString(g_CameraName.Get(c));
  SendBody(body);
}
