// Digest authentication of CHttpHelper (RFC 2617 / RFC 7616, MD5, qop "auth").
#include <cstring>

#include "base/HttpHelper.h"
#include "base/HttpText.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr int kBodyLimit = 2048;
constexpr size_t kChallengeValueMax = 255;

}  // namespace

CHttpHelper::QuotedResult CHttpHelper::FindQuoted(const char* sInput, int iInputLength, LPCTSTR opt, char* ret) {
  if (sInput == nullptr || opt == nullptr || opt[0] == '\0' || iInputLength <= 0) return QUOTED_MISSING;
  const char* end = sInput + iInputLength;
  size_t optLen = strlen(opt);
  const void* at = memmem(sInput, static_cast<size_t>(iInputLength), opt, optLen);
  if (at == nullptr) return QUOTED_MISSING;
  const char* p = static_cast<const char*>(at) + optLen;
  while (p < end && (*p == '=' || *p == ' ')) ++p;
  if (p >= end || *p != '"') return QUOTED_MISSING;
  ++p;
  const void* close = memchr(p, '"', static_cast<size_t>(end - p));
  if (close == nullptr) return QUOTED_MISSING;
  size_t len = static_cast<size_t>(static_cast<const char*>(close) - p);
  if (len > kChallengeValueMax) return QUOTED_TOO_LONG;
  memcpy(ret, p, len);
  ret[len] = '\0';
  return QUOTED_FOUND;
}

BOOL CHttpHelper::GetStringInQuotationMarks(const char* sInput, int iInputLength, LPCTSTR opt, char* ret) {
  return FindQuoted(sInput, iInputLength, opt, ret) == QUOTED_FOUND;
}

CHttpHelper::QuotedResult CHttpHelper::ParseChallenge(LPCTSTR head, char* realm, char* nonce, char* qop,
                                                      bool* offersAuth) {
  *offersAuth = false;
  if (head == nullptr) return QUOTED_MISSING;
  int len = static_cast<int>(strlen(head));
  QuotedResult r = FindQuoted(head, len, "realm", realm);
  if (r == QUOTED_FOUND) r = FindQuoted(head, len, "nonce", nonce);
  if (r == QUOTED_FOUND) r = FindQuoted(head, len, "qop", qop);
  if (r != QUOTED_FOUND) return r;
  // A list such as "auth,auth-int" is answered with "auth".
  if (HttpListHasToken(qop, "auth")) {
    *offersAuth = true;
    strcpy(qop, "auth");
  }
  return QUOTED_FOUND;
}

void CHttpHelper::ComputeResponse(const char* user, const char* password, const char* realm, const char* nonce,
                                  const char* nc, const char* cnonce, const char* qop, const char* method,
                                  const char* uri, char* out) {
  QvString text;
  text.Format("%s:%s:%s", user, realm, password);
  const QvString ha1 = HttpMd5Hex(text);
  text.Format("%s:%s", method, uri);
  const QvString ha2 = HttpMd5Hex(text);
  text.Format("%s:%s:%s:%s:%s:%s", ha1.c_str(), nonce, nc, cnonce, qop, ha2.c_str());
  memcpy(out, HttpMd5Hex(text).c_str(), 33);
}

BOOL CHttpHelper::GenerateResponseToServer(const char* pUserName, const char* pPassword, LPCTSTR sResponse,
                                           char* pRealm, char* pNonce, char* pNonceCount, char* pClientNonce,
                                           char* pQop, LPCTSTR pUrl, char* pMethod, char* sResponseToServer) {
  bool offersAuth = false;
  if (ParseChallenge(sResponse, pRealm, pNonce, pQop, &offersAuth) != QUOTED_FOUND || !offersAuth) return FALSE;
  ComputeResponse(pUserName ? pUserName : "", pPassword ? pPassword : "", pRealm, pNonce,
                  pNonceCount ? pNonceCount : "", pClientNonce ? pClientNonce : "", pQop, pMethod ? pMethod : "GET",
                  pUrl ? pUrl : "", sResponseToServer);
  return TRUE;
}

QvString CHttpHelper::NewClientNonce() { return HttpNewClientNonce(); }

BOOL CHttpHelper::DigestExchange(LPCTSTR sUrlCommand, int timeout, QvString& body, int bound) {
  if (sUrlCommand == nullptr) sUrlCommand = "/";
  if (!SafeToSend(sUrlCommand)) return FALSE;
  const bool v11 = m_httpVersion == HTTP_VERSION_11;
  QvString req, head;
  if (!Connect(timeout)) {
    m_bOpenSocketFail = TRUE;
    return FALSE;
  }
  m_bOpenSocketFail = FALSE;
  req.Format("GET %s HTTP/%s\r\n", sUrlCommand, VersionText());
  if (m_bSendHost) req += HostLine();
  if (v11) req += "Connection: close\r\n";
  req += "\r\n";
  bool gotHead = SendText(req) && ReadHead(head, kHeadLimit);
  Close();
  if (!gotHead || !HttpLooksLikeHead(head)) return FALSE;

  char realm[256] = {}, nonce[256] = {}, qop[256] = {}, response[33] = {};
  bool offersAuth = false;
  QuotedResult parsed = ParseChallenge(head.c_str(), realm, nonce, qop, &offersAuth);
  if (parsed == QUOTED_TOO_LONG) return FALSE;
  // A challenge value must not be able to add lines to our request.
  for (const char* value : {realm, nonce, qop}) {
    if (!HttpTextIsClean(value, strlen(value))) return FALSE;
  }
  char nc[] = "00000001";
  QvString cnonce = NewClientNonce();
  // Without a usable challenge the request still goes out with an empty
  // response; the server's refusal then fails the operation.
  if (parsed == QUOTED_FOUND && offersAuth) {
    ComputeResponse(m_sUsername.c_str(), m_sPassword.c_str(), realm, nonce, nc, cnonce.c_str(), qop, "GET",
                    sUrlCommand, response);
  }

  req.Format(
      "GET %s HTTP/%s\r\n%sAuthorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", "
      "response=\"%s\", qop=%s, nc=%s, cnonce=\"%s\"\r\n%s\r\n",
      sUrlCommand, VersionText(), m_bSendHost ? HostLine().c_str() : "", m_sUsername.c_str(), realm, nonce,
      sUrlCommand, response, qop, nc, cnonce.c_str(), v11 ? "Connection: close\r\n" : "");
  if (!Connect(timeout)) {
    m_bOpenSocketFail = TRUE;
    return FALSE;
  }
  m_bOpenSocketFail = FALSE;
  head = "";
  bool ok = SendText(req) && ReadHead(head, kHeadLimit) && HttpStatusIs(head, " 200") && ReadBody(body, bound, head);
  Close();
  return ok ? TRUE : FALSE;
}

BOOL CHttpHelper::HttpOperationDigest(LPCTSTR sUrlCommand, int timeout) {
  QvString body;
  return DigestExchange(sUrlCommand, timeout, body, kBodyLimit);
}

BOOL CHttpHelper::HttpOperationDigestRead(LPCTSTR sUrlCommand, char* pReadBuff, int sizeReadBuff, int timeout) {
  QvString body;
  if (!DigestExchange(sUrlCommand, timeout, body, sizeReadBuff)) return FALSE;
  memset(pReadBuff, 0, static_cast<size_t>(sizeReadBuff));
  memcpy(pReadBuff, body.c_str(), body.size());
  return TRUE;
}
