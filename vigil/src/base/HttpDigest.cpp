// Digest authentication of CHttpHelper (RFC 2617 / RFC 7616, MD5, qop "auth").
#include <strings.h>

#include <cstring>
#include <string>

#include "base/HttpHelper.h"
#include "base/HttpText.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr int kBodyLimit = 2048;
constexpr size_t kChallengeValueMax = 255;

bool StartsWithNoCase(const char* text, const char* end, const char* prefix) {
  const size_t n = strlen(prefix);
  return static_cast<size_t>(end - text) >= n && strncasecmp(text, prefix, n) == 0;
}

// The first "WWW-Authenticate:" line of head whose challenge is Digest.
bool DigestChallengeLine(const char* head, const char** from, const char** to) {
  const char* end = head + strlen(head);
  for (const char* line = head; line < end;) {
    const char* eol = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
    if (eol == nullptr) eol = end;
    if (StartsWithNoCase(line, eol, "WWW-Authenticate:")) {
      const char* value = line + strlen("WWW-Authenticate:");
      while (value < eol && *value == ' ') ++value;
      if (StartsWithNoCase(value, eol, "Digest")) {
        *from = value;
        *to = eol;
        return true;
      }
    }
    line = eol + 1;
  }
  return false;
}

// text as the inside of a quoted string: '"' and '\\' get a backslash.
QvString Quoted(const char* text) {
  QvString out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out;
}

}  // namespace

CHttpHelper::QuotedResult CHttpHelper::FindQuoted(const char* sInput, int iInputLength, LPCTSTR opt, char* ret) {
  if (sInput == nullptr || opt == nullptr || opt[0] == '\0' || iInputLength <= 0) return QUOTED_MISSING;
  const char* end = sInput + iInputLength;
  const size_t optLen = strlen(opt);
  for (const char* from = sInput; from < end;) {
    const void* at = memmem(from, static_cast<size_t>(end - from), opt, optLen);
    if (at == nullptr) return QUOTED_MISSING;
    const char* name = static_cast<const char*>(at);
    from = name + 1;
    // A parameter name stands alone: "nonce" inside "cnonce" is not it.
    if (name != sInput && strchr(" \t,:", name[-1]) == nullptr) continue;
    const char* p = name + optLen;
    while (p < end && *p == ' ') ++p;
    if (p >= end || *p != '=') continue;
    ++p;
    while (p < end && *p == ' ') ++p;
    if (p >= end || *p != '"') return QUOTED_MISSING;
    // A quoted string; a backslash takes the next character as it is.
    std::string value;
    for (++p; p < end && *p != '"'; ++p) {
      if (*p == '\\' && p + 1 < end) ++p;
      value += *p;
    }
    if (p >= end) return QUOTED_MISSING;
    if (value.size() > kChallengeValueMax) return QUOTED_TOO_LONG;
    memcpy(ret, value.data(), value.size());
    ret[value.size()] = '\0';
    return QUOTED_FOUND;
  }
  return QUOTED_MISSING;
}

BOOL CHttpHelper::GetStringInQuotationMarks(const char* sInput, int iInputLength, LPCTSTR opt, char* ret) {
  return FindQuoted(sInput, iInputLength, opt, ret) == QUOTED_FOUND;
}

CHttpHelper::QuotedResult CHttpHelper::ParseChallenge(LPCTSTR head, char* realm, char* nonce, char* qop,
                                                      bool* offersAuth) {
  *offersAuth = false;
  if (head == nullptr) return QUOTED_MISSING;
  // In a response head only its Digest challenge counts: the same names in
  // another header or in the body are not the server's challenge.
  const char* from = head;
  const char* to = head + strlen(head);
  if (!DigestChallengeLine(head, &from, &to) && strncmp(head, "HTTP/", 5) == 0) return QUOTED_MISSING;
  const int len = static_cast<int>(to - from);
  // A value whose closing quote is not on the line would run into the next
  // header: the challenge is refused as a whole.
  bool inQuotes = false;
  for (const char* p = from; p < to; ++p) {
    if (inQuotes && *p == '\\' && p + 1 < to) {
      ++p;
    } else if (*p == '"') {
      inQuotes = !inQuotes;
    }
  }
  if (inQuotes) return QUOTED_BROKEN;
  QuotedResult r = FindQuoted(from, len, "realm", realm);
  if (r == QUOTED_FOUND) r = FindQuoted(from, len, "nonce", nonce);
  if (r == QUOTED_FOUND) r = FindQuoted(from, len, "qop", qop);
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
  if (parsed == QUOTED_TOO_LONG || parsed == QUOTED_BROKEN) return FALSE;
  // A challenge value must not be able to add lines to our request.
  for (const char* value : {realm, nonce, qop}) {
    if (!HttpTextIsClean(value, strlen(value))) return FALSE;
  }
  char nc[] = "00000001";
  QvString cnonce = NewClientNonce();
  // Without a usable challenge the request still goes out with an empty
  // response; the server's refusal then fails the operation.
  if (parsed == QUOTED_FOUND && offersAuth) {
    ComputeResponse(m_sUsername.c_str(), m_sPassword.c_str(), realm, nonce, nc, cnonce.c_str(), qop, "GET", sUrlCommand,
                    response);
  }

  req.Format(
      "GET %s HTTP/%s\r\n%sAuthorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", uri=\"%s\", "
      "response=\"%s\", qop=%s, nc=%s, cnonce=\"%s\"\r\n%s\r\n",
      sUrlCommand, VersionText(), m_bSendHost ? HostLine().c_str() : "", Quoted(m_sUsername.c_str()).c_str(),
      Quoted(realm).c_str(), Quoted(nonce).c_str(), Quoted(sUrlCommand).c_str(), response, qop, nc, cnonce.c_str(),
      v11 ? "Connection: close\r\n" : "");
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
