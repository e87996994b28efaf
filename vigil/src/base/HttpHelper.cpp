#include "base/HttpHelper.h"

#include <cstdlib>
#include <cstring>

#include "base/Base64Utils.h"
#include "base/HttpText.h"
#include "base/QvAssert.h"

namespace {

constexpr int kHelperHeadLimit = 2048;
constexpr int kHelperBodyLimit = 2048;
constexpr int kUndefBodyLimit = 160000;
constexpr DWORD kDefaultResponseTimeout = 30000;

// Every operation closes its connection before it returns.
class CCloseOnExit {
 public:
  explicit CCloseOnExit(CSocketHelper* sock) : m_sock(sock) {}
  ~CCloseOnExit() { m_sock->Close(); }
  CCloseOnExit(const CCloseOnExit&) = delete;
  CCloseOnExit& operator=(const CCloseOnExit&) = delete;

 private:
  CSocketHelper* m_sock;
};

// Zero-fills size bytes and copies the text; it fits, being shorter than the bound.
void CopySized(char* dst, int size, const QvString& text) {
  memset(dst, 0, static_cast<size_t>(size));
  memcpy(dst, text.c_str(), text.size());
}

}  // namespace

CHttpHelper::CHttpHelper() : CHttpHelper("", 80) {}

CHttpHelper::CHttpHelper(LPCTSTR addr, DWORD port)
    : CSocketHelper(false),
      m_sAddr(addr ? addr : ""),
      m_Port(port),
      m_httpVersion(HTTP_VERSION_10),
      m_bOpenSocketFail(FALSE),
      m_bSendHost(FALSE),
      m_bUseUserAgent(FALSE),
      m_bIsTimeout(FALSE),
      m_dwResponseTimeout(kDefaultResponseTimeout) {}

CHttpHelper::~CHttpHelper() = default;

void CHttpHelper::SetAddressPort(LPCTSTR addr, DWORD port) {
  m_sAddr = addr ? addr : "";
  m_Port = port;
}

void CHttpHelper::SetUserPassword(LPCTSTR user, LPCTSTR password) {
  if (user == nullptr) user = "";
  if (password == nullptr) password = "";
  if (user[0] == '\0' && password[0] == '\0') return;
  m_sUsername = user;
  m_sPassword = password;
  std::string joined = std::string(user) + ":" + password;
  CBase64Utils base64;
  char* encoded = base64.Encode(&joined[0], static_cast<int>(joined.size()), false);
  m_sBase64Auth = encoded ? encoded : "";
  explicit_bzero(&joined[0], joined.size());
  if (encoded) explicit_bzero(encoded, strlen(encoded));
  free(encoded);
}

void CHttpHelper::SetBase64Auth(LPCTSTR base64Auth) { m_sBase64Auth = base64Auth ? base64Auth : ""; }

void CHttpHelper::SetHTTPVersion(HTTP_VERSION version) {
  m_httpVersion = version == HTTP_VERSION_11 ? HTTP_VERSION_11 : HTTP_VERSION_10;
}

void CHttpHelper::SetUserAgent(const char* agent) {
  m_sUserAgent = agent ? agent : "";
  m_bUseUserAgent = m_sUserAgent.empty() ? FALSE : TRUE;
}

void CHttpHelper::SetCookie(LPCTSTR cookie) { m_sCookie = cookie ? cookie : ""; }

const char* CHttpHelper::VersionText() const { return m_httpVersion == HTTP_VERSION_11 ? "1.1" : "1.0"; }

QvString CHttpHelper::HostLine() const {
  QvString line;
  line.Format("Host: %s:%u\r\n", m_sAddr.c_str(), static_cast<unsigned>(m_Port));
  return line;
}

void CHttpHelper::BuildRequest(QvString& req, const char* sUrlCommand, const char* reqMethod,
                               const char* extraHeaders) {
  QvString line;
  req = "";
  line.Format("%s %s HTTP/%s\r\n", reqMethod ? reqMethod : "GET", sUrlCommand ? sUrlCommand : "/", VersionText());
  req += line;
  if (m_bSendHost) req += HostLine();
  if (!m_sBase64Auth.empty()) {
    line.Format("Authorization: Basic %s\r\n", m_sBase64Auth.c_str());
    req += line;
  }
  if (m_bUseUserAgent) {
    line.Format("User-Agent: %s\r\n", m_sUserAgent.c_str());
    req += line;
  }
  if (extraHeaders) req += extraHeaders;
  // A keep-alive server would otherwise hold every body read for the full
  // receive time-out.
  if (m_httpVersion == HTTP_VERSION_11) req += "Connection: close\r\n";
  req += "\r\n";
}

QvString CHttpHelper::FixedGet(LPCTSTR target) const {
  QvString req;
  if (!m_sBase64Auth.empty()) {
    req.Format("GET %s HTTP/1.0\r\nAuthorization: Basic %s\r\n\r\n", target, m_sBase64Auth.c_str());
  } else {
    req.Format("GET %s HTTP/1.0\r\n\r\n", target);
  }
  return req;
}

QvString CHttpHelper::WriteHead(WriteKind kind, LPCTSTR target, int length) const {
  const bool put = kind == WRITE_PUT || kind == WRITE_PUT_SIZED;
  QvString head, line;
  head.Format("%s %s HTTP/1.1\r\n", put ? "PUT" : "POST", target);
  // HTTP/1.1 servers refuse a request without Host (RFC 7230 5.4), so the
  // Host setting applies to every write, not only the cookie POST.
  if (m_bSendHost) head += HostLine();
  if (!m_sBase64Auth.empty()) {
    line.Format("Authorization: Basic %s\r\n", m_sBase64Auth.c_str());
    head += line;
    if (put) head += "Content-Type: application/xml; charset=\"UTF-8\"\r\n";
  }
  line.Format("Content-Length: %d\r\n", length);
  head += line;
  if (kind == WRITE_COOKIE) {
    line.Format("Cookie: %s\r\n", m_sCookie.c_str());
    head += line;
  }
  head += "Connection: close\r\n\r\n";
  return head;
}

bool CHttpHelper::SafeToSend(LPCTSTR target) const {
  if (target != nullptr && !HttpTextIsClean(target, strlen(target))) return false;
  for (const QvString* text : {&m_sAddr, &m_sBase64Auth, &m_sUserAgent, &m_sCookie, &m_sUsername, &m_sPassword}) {
    if (!HttpTextIsClean(text->data(), text->size())) return false;
  }
  return true;
}

bool CHttpHelper::Connect(int timeout) {
  if (timeout < 0) {
    Open(m_sAddr.c_str(), static_cast<int>(m_Port));
  } else {
    Open(m_sAddr.c_str(), static_cast<int>(m_Port), static_cast<DWORD>(timeout));
  }
  return IsOk();
}

bool CHttpHelper::SendText(const QvString& text) {
  try {
    SendStr(text);
  } catch (int) {
    return false;
  }
  return true;
}

bool CHttpHelper::ReadHead(QvString& head, int limit) {
  if (GetRecvTimeout() != INFINITE) SetReadDeadline(GetRecvTimeout());
  bool ok = true;
  try {
    ReadUntilLFLF(head, limit);
  } catch (int) {
    ok = false;
  }
  ClearReadDeadline();
  return ok;
}

bool CHttpHelper::ReadStatusLine(QvString& line, int limit) {
  if (GetRecvTimeout() != INFINITE) SetReadDeadline(GetRecvTimeout());
  bool ok = true;
  try {
    ReadUntil(line, "\r\n", limit);
  } catch (int) {
    ok = false;
  }
  ClearReadDeadline();
  return ok;
}

bool CHttpHelper::ReadBody(QvString& body, int bound, const QvString& head, bool headInBody) {
  size_t start = body.size();
  int received = 0;
  SetReadDeadline(m_dwResponseTimeout);
  bool ok = true;
  try {
    ReadUntilClose(body, bound, &received);
  } catch (int) {
    ok = false;  // the bound
  }
  // Data still flowing at the deadline: the response is incomplete.
  if (ReadDeadlinePassed()) ok = false;
  ClearReadDeadline();
  if (!ok) return false;

  QvString ownHead;
  const QvString* declaredIn = &head;
  long bodyBytes = received;
  if (headInBody) {
    size_t end = HttpHeadEnd(body.c_str() + start);
    if (end == std::string::npos) return true;
    ownHead.assign(body, start, end);
    declaredIn = &ownHead;
    bodyBytes -= static_cast<long>(end);
  }
  long declared = 0;
  return !HttpContentLength(declaredIn->c_str(), &declared) || bodyBytes >= declared;
}

bool CHttpHelper::SendGet(LPCTSTR sUrlCommand, int timeout) {
  if (!Connect(timeout)) {
    m_bOpenSocketFail = TRUE;
    return false;
  }
  m_bOpenSocketFail = FALSE;
  QvString req;
  BuildRequest(req, sUrlCommand, "GET", nullptr);
  return SendText(req);
}

bool CHttpHelper::GetHead(LPCTSTR sUrlCommand, int timeout, QvString& head) {
  return SendGet(sUrlCommand, timeout) && ReadHead(head, kHelperHeadLimit);
}

BOOL CHttpHelper::HttpOperation(LPCTSTR sUrlCommand, int timeout) {
  if (!SafeToSend(sUrlCommand)) return FALSE;
  CCloseOnExit closer(this);
  QvString head;
  if (!GetHead(sUrlCommand, timeout, head)) return FALSE;
  return HttpStatusIs(head, " 200") || HttpStatusIs(head, " 204");
}

BOOL CHttpHelper::HttpOperationRead(LPCTSTR sUrlCommand, char* pReadBuff, int timeout) {
  if (!SafeToSend(sUrlCommand)) return FALSE;
  CCloseOnExit closer(this);
  QvString head, body;
  if (!GetHead(sUrlCommand, timeout, head) || !HttpStatusIs(head, " 200")) return FALSE;
  if (!ReadBody(body, kHelperBodyLimit, head)) return FALSE;
  memcpy(pReadBuff, body.c_str(), body.size() + 1);
  return TRUE;
}

BOOL CHttpHelper::HttpOperationRead(LPCTSTR sUrlCommand, char* pReadBuff, int sizeReadBuff, int timeout) {
  if (!SafeToSend(sUrlCommand)) return FALSE;
  CCloseOnExit closer(this);
  QvString head, body;
  if (!GetHead(sUrlCommand, timeout, head) || !HttpStatusIs(head, " 200")) return FALSE;
  if (!ReadBody(body, sizeReadBuff, head)) return FALSE;
  CopySized(pReadBuff, sizeReadBuff, body);
  return TRUE;
}

BOOL CHttpHelper::HttpOperationRead(LPCTSTR sUrlCommand, char* pReadBuff, int sizeReadBuff, int timeout,
                                    int& respCode) {
  if (!SafeToSend(sUrlCommand)) return FALSE;
  CCloseOnExit closer(this);
  QvString head, body;
  if (!GetHead(sUrlCommand, timeout, head) || !HttpLooksLikeHead(head)) return FALSE;
  int code = 0;
  if (sscanf(head.c_str() + 9, "%d", &code) != 1) return FALSE;
  respCode = code;
  if (!ReadBody(body, sizeReadBuff, head)) return FALSE;
  CopySized(pReadBuff, sizeReadBuff, body);
  return TRUE;
}

BOOL CHttpHelper::HttpOperationReadSession(LPCTSTR sUrlCommand, char* pReadBuff, int sizeReadBuff, int timeout) {
  if (!SafeToSend(sUrlCommand)) return FALSE;
  CCloseOnExit closer(this);
  QvString response;
  if (!SendGet(sUrlCommand, timeout) || !ReadBody(response, sizeReadBuff, QvString(), true)) return FALSE;
  CopySized(pReadBuff, sizeReadBuff, response);
  return TRUE;
}

char* CHttpHelper::HttpOperationReadUndefBufLen(LPCTSTR sUrlCommand, int timeout) {
  if (sUrlCommand == nullptr) sUrlCommand = "/";
  if (!SafeToSend(sUrlCommand)) return nullptr;
  CCloseOnExit closer(this);
  if (!Connect(timeout)) return nullptr;
  QvString head, body;
  if (!SendText(FixedGet(sUrlCommand)) || !ReadHead(head, kHelperHeadLimit) || !HttpStatusIs(head, " 200"))
    return nullptr;
  if (!ReadBody(body, kUndefBodyLimit, head)) return nullptr;
  char* copy = new char[body.size() + 1];
  memcpy(copy, body.c_str(), body.size() + 1);
  return copy;
}

BOOL CHttpHelper::HttpOperationReadPIXORD(LPCTSTR sUrlCommand, char* pReadBuff, int timeout) {
  if (!SafeToSend(sUrlCommand)) return FALSE;
  CCloseOnExit closer(this);
  QvString response;
  if (!SendGet(sUrlCommand, timeout) || !ReadBody(response, kHelperBodyLimit, QvString(), true)) return FALSE;
  size_t skip = 0;
  if (response.find("HTTP/1.0") != std::string::npos) {
    size_t end = HttpHeadEnd(response.c_str());
    // Without an end of head the whole text is copied.
    if (end != std::string::npos) skip = end;
  }
  memcpy(pReadBuff, response.c_str() + skip, response.size() - skip + 1);
  return TRUE;
}

BOOL CHttpHelper::HttpOperationReadTimeout(LPCTSTR sUrlCommand, char* pReadBuff, int buffLen, int timeout,
                                           int timeout_read) {
  m_bIsTimeout = FALSE;
  if (sUrlCommand == nullptr) sUrlCommand = "/";
  if (!SafeToSend(sUrlCommand)) return FALSE;
  CCloseOnExit closer(this);
  if (!Connect(timeout)) {
    m_bIsTimeout = TRUE;
    return FALSE;
  }
  QvString head, body;
  if (!SendText(FixedGet(sUrlCommand)) || !ReadHead(head, timeout_read) || !HttpStatusWordIs200(head)) return FALSE;
  if (!ReadBody(body, timeout_read, head)) return FALSE;
  if (buffLen >= 1) {
    size_t take = body.size();
    if (take > static_cast<size_t>(buffLen - 1)) {
      take = static_cast<size_t>(buffLen - 1);
      QV_ASSERT_FAILF("body of %zu cut to %zu", body.size(), take);
    }
    memcpy(pReadBuff, body.c_str(), take);
    pReadBuff[take] = '\0';
  } else if (buffLen == -1) {
    QV_ASSERT_FAILF("body of %zu copied unbounded", body.size());
    memcpy(pReadBuff, body.c_str(), body.size() + 1);
  } else {
    QV_ASSERT_FAILF("buffer length %d", buffLen);
  }
  return TRUE;
}

BOOL CHttpHelper::WriteOperation(WriteKind kind, LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer,
                                 int timeout, int bound) {
  if (kind == WRITE_COOKIE) m_bIsTimeout = FALSE;
  if (sUrlCommand == nullptr) sUrlCommand = "/";
  const char* body = pWriteBuff ? pWriteBuff : "";
  if (!SafeToSend(sUrlCommand)) return FALSE;
  CCloseOnExit closer(this);
  if (!Connect(timeout)) {
    if (kind == WRITE_COOKIE) m_bIsTimeout = TRUE;
    return FALSE;
  }
  QvString req = WriteHead(kind, sUrlCommand, static_cast<int>(strlen(body)));
  req += body;
  req += "\r\n";  // sent after the body, not counted in Content-Length
  QvString status;
  if (!SendText(req) || !ReadStatusLine(status, kind == WRITE_PUT_SIZED ? bound : kHelperHeadLimit)) return FALSE;
  bool passed = kind == WRITE_COOKIE ? HttpStatusWordIs200(status) : HttpStatusIs(status, " 200");
  if (!passed) return FALSE;
  if (kind == WRITE_PUT_SIZED && status.size() == 17) return TRUE;
  retBuffer = "";
  return ReadBody(retBuffer, bound, QvString(), true) ? TRUE : FALSE;
}

BOOL CHttpHelper::HttpOperationWrite(LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout) {
  return WriteOperation(WRITE_POST, sUrlCommand, pWriteBuff, retBuffer, timeout, kHelperBodyLimit);
}

BOOL CHttpHelper::HttpOperationWritePut(LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout) {
  return WriteOperation(WRITE_PUT, sUrlCommand, pWriteBuff, retBuffer, timeout, kHelperBodyLimit);
}

BOOL CHttpHelper::HttpOperationWritePut(LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout,
                                        int sizeReadBuff) {
  return WriteOperation(WRITE_PUT_SIZED, sUrlCommand, pWriteBuff, retBuffer, timeout, sizeReadBuff);
}

BOOL CHttpHelper::HttpOperationWriteCookie(LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout) {
  return WriteOperation(WRITE_COOKIE, sUrlCommand, pWriteBuff, retBuffer, timeout, kHelperBodyLimit);
}
