// CHttpHelper: the recorder's HTTP client. Camera drivers read and change
// their cameras' settings through it; the dynamic-DNS worker and some web
// commands use it too.
//
// One object holds a server's address, port and credentials and the request
// settings. Each operation opens one TCP connection, sends one request, reads
// the response and closes the connection; between operations the object holds
// no socket. No operation throws. No redirect is followed and no chunked body
// is decoded: the body is what follows the head until the server closes or
// stops sending (the receive time-out, 5000 ms unless changed). A head must
// arrive within the receive time-out as a whole and the body within the
// response time-out (30000 ms unless changed), so a peer that trickles bytes
// cannot hold a caller. A body shorter than the head's Content-Length
// fails the operation.
//
// Requests whose target or settings hold CR, LF or NUL are refused before
// anything is sent. HTTP/1.1 requests carry "Connection: close".
//
// Not thread-safe: one object is used by one thread at a time (drivers make a
// client per request function). GenerateResponseToServer keeps no state and
// may run on any thread.
#pragma once

#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"

class CHttpHelper : public CSocketHelper {
 public:
  enum HTTP_VERSION { HTTP_VERSION_10 = 0, HTTP_VERSION_11 = 1 };

  CHttpHelper();
  CHttpHelper(LPCTSTR addr, DWORD port);
  ~CHttpHelper() override;

  // addr is a host name or a dotted IPv4 address.
  void SetAddressPort(LPCTSTR addr, DWORD port);
  // Stores both and the Basic credentials (Base64 of "user:password"); two
  // empty texts change nothing.
  void SetUserPassword(LPCTSTR user, LPCTSTR password);
  // Basic credentials the caller encoded itself; Digest keeps the user and
  // password of SetUserPassword.
  void SetBase64Auth(LPCTSTR base64Auth);
  // Any value other than HTTP_VERSION_11 gives "1.0".
  void SetHTTPVersion(HTTP_VERSION version);
  void SetSendHost(BOOL bSend) { m_bSendHost = bSend; }
  // Null or empty turns the User-Agent line off.
  void SetUserAgent(const char* agent);
  void SetCookie(LPCTSTR cookie);
  // The longest a response body may take to arrive, in milliseconds.
  void SetResponseTimeout(DWORD ms) { m_dwResponseTimeout = ms; }

  // The last GET-family or Digest operation could not connect.
  BOOL IsOpenSocketFail() const { return m_bOpenSocketFail; }
  // The last cookie POST or bounded GET could not connect.
  BOOL IsTimeOut() const { return m_bIsTimeout; }

  // timeout is the connect time-out in ms; 0 or negative connects without one.
  // Status 200 or 204; nothing after the head is read.
  BOOL HttpOperation(LPCTSTR sUrlCommand, int timeout);
  // Status 200; the body and its terminator into pReadBuff (2048 bytes).
  BOOL HttpOperationRead(LPCTSTR sUrlCommand, char* pReadBuff, int timeout);
  // Status 200; pReadBuff zero-filled over sizeReadBuff bytes, then the body.
  BOOL HttpOperationRead(LPCTSTR sUrlCommand, char* pReadBuff, int sizeReadBuff, int timeout);
  // Any status; respCode gets it (also when the body then fails).
  BOOL HttpOperationRead(LPCTSTR sUrlCommand, char* pReadBuff, int sizeReadBuff, int timeout, int& respCode);
  // The whole response, head included; no status test.
  BOOL HttpOperationReadSession(LPCTSTR sUrlCommand, char* pReadBuff, int sizeReadBuff, int timeout);
  // Status 200; a new array (release with delete[]) holding the body and its
  // terminator, body shorter than 160000 bytes; null on every failure.
  char* HttpOperationReadUndefBufLen(LPCTSTR sUrlCommand, int timeout);
  // No status test; the body (or the whole response when it holds no
  // "HTTP/1.0") with its terminator into pReadBuff (2048 bytes).
  BOOL HttpOperationReadPIXORD(LPCTSTR sUrlCommand, char* pReadBuff, int timeout);
  // timeout_read is a size in bytes bounding head and body. buffLen >= 1:
  // at most buffLen - 1 characters and a terminator; -1: the whole body
  // (pReadBuff holds timeout_read bytes). Cuts are logged as failed checks.
  BOOL HttpOperationReadTimeout(LPCTSTR sUrlCommand, char* pReadBuff, int buffLen, int timeout, int timeout_read);
  // POST / PUT of the text pWriteBuff; retBuffer gets the response after the
  // status line (header lines, empty line, body).
  BOOL HttpOperationWrite(LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout);
  BOOL HttpOperationWritePut(LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout);
  // After a status line of exactly 17 bytes ("HTTP/1.1 200 OK\r\n") returns at
  // once with retBuffer untouched.
  BOOL HttpOperationWritePut(LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout, int sizeReadBuff);
  // POST with the cookie of SetCookie (an empty one too).
  BOOL HttpOperationWriteCookie(LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout);
  // Digest: the challenge on one connection, the authorised GET on a second.
  BOOL HttpOperationDigest(LPCTSTR sUrlCommand, int timeout);
  BOOL HttpOperationDigestRead(LPCTSTR sUrlCommand, char* pReadBuff, int sizeReadBuff, int timeout);

  // The RFC 2617 / 7616 response (MD5, qop "auth") to the challenge in the
  // response head sResponse. pRealm, pNonce and pQop (256 bytes each) receive
  // the challenge's values, pQop "auth" when its qop list offers it;
  // sResponseToServer (33 bytes) the 32 hex digits. False when realm, nonce or
  // qop is missing or longer than 255 characters, or qop does not offer
  // "auth"; sResponseToServer is then untouched.
  static BOOL GenerateResponseToServer(const char* pUserName, const char* pPassword, LPCTSTR sResponse, char* pRealm,
                                       char* pNonce, char* pNonceCount, char* pClientNonce, char* pQop, LPCTSTR pUrl,
                                       char* pMethod, char* sResponseToServer);

 protected:
  // The target and credentials as set, for derived clients that build
  // their own request texts.
  const QvString& GetAddress() const { return m_sAddr; }
  DWORD GetPort() const { return m_Port; }
  const QvString& GetBase64Auth() const { return m_sBase64Auth; }

  // The common request: request line, Host, Basic, User-Agent, extra
  // header text (verbatim), "Connection: close" for HTTP/1.1, empty line.
  void BuildRequest(QvString& req, const char* sUrlCommand, const char* reqMethod, const char* extraHeaders);
  // Opens the one connection of an exchange (a Digest exchange opens two);
  // true when the helper then holds a socket. A fuzz target overrides it to
  // hand over a socket already holding the server's reply.
  virtual bool Connect(int timeout);

 private:
  // QUOTED_BROKEN: a quoted value of the challenge does not end on its line.
  enum QuotedResult { QUOTED_FOUND, QUOTED_MISSING, QUOTED_TOO_LONG, QUOTED_BROKEN };
  enum WriteKind { WRITE_POST, WRITE_PUT, WRITE_PUT_SIZED, WRITE_COOKIE };
  // The value of opt="..." in sInput (at most iInputLength characters read)
  // into ret (256 bytes), opt matched as a whole parameter name and the
  // value's backslash escapes undone. False when missing, unquoted,
  // unterminated or longer than 255 characters.
  static BOOL GetStringInQuotationMarks(const char* sInput, int iInputLength, LPCTSTR opt, char* ret);
  static QuotedResult FindQuoted(const char* sInput, int iInputLength, LPCTSTR opt, char* ret);
  // Realm, nonce and qop of a challenge (in a response head, of its Digest
  // "WWW-Authenticate:" line only); QUOTED_FOUND only when all three are
  // there and fit (qop then reduced to "auth" when offered, else left as is).
  static QuotedResult ParseChallenge(LPCTSTR head, char* realm, char* nonce, char* qop, bool* offersAuth);
  // The 32 hex digits of the qop "auth" response into out (33 bytes).
  static void ComputeResponse(const char* user, const char* password, const char* realm, const char* nonce,
                              const char* nc, const char* cnonce, const char* qop, const char* method, const char* uri,
                              char* out);

  // The steps every operation shares; each returns false on failure.
  bool SafeToSend(LPCTSTR target) const;
  // Connects (recording the result in m_bOpenSocketFail) and sends the
  // common GET.
  bool SendGet(LPCTSTR sUrlCommand, int timeout);
  // SendGet, then reads the head.
  bool GetHead(LPCTSTR sUrlCommand, int timeout, QvString& head);
  bool SendText(const QvString& text);
  bool ReadHead(QvString& head, int limit);
  bool ReadStatusLine(QvString& line, int limit);
  // Reads the rest until close into body (appended), bounded by bound bytes.
  // The Content-Length check takes head, or with headInBody the head that
  // starts the text read.
  bool ReadBody(QvString& body, int bound, const QvString& head, bool headInBody = false);
  const char* VersionText() const;
  QvString HostLine() const;
  // The fixed HTTP/1.0 GET text.
  QvString FixedGet(LPCTSTR target) const;
  // The fixed POST and PUT head texts.
  QvString WriteHead(WriteKind kind, LPCTSTR target, int length) const;
  BOOL WriteOperation(WriteKind kind, LPCTSTR sUrlCommand, char* pWriteBuff, QvString& retBuffer, int timeout,
                      int bound);
  BOOL DigestExchange(LPCTSTR sUrlCommand, int timeout, QvString& body, int bound);
  static QvString NewClientNonce();

  // Request settings; set by the owner between operations.
  QvString m_sAddr;
  DWORD m_Port;
  QvString m_sUsername;
  QvString m_sPassword;
  QvString m_sBase64Auth;
  HTTP_VERSION m_httpVersion;
  BOOL m_bOpenSocketFail;
  BOOL m_bSendHost;
  BOOL m_bUseUserAgent;
  QvString m_sUserAgent;
  BOOL m_bIsTimeout;
  QvString m_sCookie;
  DWORD m_dwResponseTimeout;
};
