#include "IPCamNAS/CamKit/CamCall.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HttpText.h"
#include "base/utils_text.h"

namespace {

constexpr size_t kChallengeValueLimit = 255;
constexpr size_t kCookieLimit = 16;
constexpr size_t kCookieTextLimit = 255;

bool Clean(const char* text) { return text == nullptr || HttpTextIsClean(text, strlen(text)); }

// A quoted string's content for a Digest parameter: '"' and '\' escaped.
std::string Quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The parameters of one challenge line after "Digest": name=value or
// name="value", separated by commas.
bool ParseParams(const char* p, const char* end, CamDigestChallenge* c) {
  bool realm = false;
  bool nonce = false;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == ',')) ++p;
    const char* name = p;
    while (p < end && *p != '=' && *p != ',' && *p != ' ') ++p;
    const std::string key(name, static_cast<size_t>(p - name));
    while (p < end && *p == ' ') ++p;
    if (p >= end || *p != '=') {
      while (p < end && *p != ',') ++p;
      continue;
    }
    ++p;
    while (p < end && *p == ' ') ++p;
    std::string value;
    if (p < end && *p == '"') {
      ++p;
      bool closed = false;
      while (p < end) {
        if (*p == '\\' && p + 1 < end) {
          value += p[1];
          p += 2;
          continue;
        }
        if (*p == '"') {
          closed = true;
          ++p;
          break;
        }
        value += *p++;
      }
      if (!closed) return false;
    } else {
      while (p < end && *p != ',' && *p != ' ') value += *p++;
    }
    if (value.size() > kChallengeValueLimit) return false;
    if (strcasecmp(key.c_str(), "realm") == 0) {
      c->realm = value;
      realm = true;
    } else if (strcasecmp(key.c_str(), "nonce") == 0) {
      c->nonce = value;
      nonce = true;
    } else if (strcasecmp(key.c_str(), "opaque") == 0) {
      c->opaque = value;
    } else if (strcasecmp(key.c_str(), "qop") == 0) {
      c->qop = value;
    } else if (strcasecmp(key.c_str(), "algorithm") == 0) {
      c->algorithm = value;
    } else if (strcasecmp(key.c_str(), "stale") == 0) {
      c->stale = strcasecmp(value.c_str(), "true") == 0;
    }
  }
  return realm && nonce && !c->nonce.empty();
}

}  // namespace

bool CamParseDigestChallenge(const char* head, CamDigestChallenge* challenge) {
  if (head == nullptr || challenge == nullptr) return false;
  const char* line = head;
  while (*line != '\0') {
    const char* end = strpbrk(line, "\r\n");
    if (end == nullptr) end = line + strlen(line);
    static const char kHeader[] = "WWW-Authenticate:";
    const size_t headerLength = sizeof(kHeader) - 1;
    if (static_cast<size_t>(end - line) > headerLength && strncasecmp(line, kHeader, headerLength) == 0) {
      const char* p = line + headerLength;
      while (p < end && *p == ' ') ++p;
      if (end - p > 6 && strncasecmp(p, "Digest", 6) == 0 && (p[6] == ' ' || p[6] == '\t')) {
        CamDigestChallenge c;
        if (ParseParams(p + 7, end, &c)) {
          *challenge = c;
          return true;
        }
        return false;
      }
    }
    line = end;
    while (*line == '\r' || *line == '\n') ++line;
  }
  return false;
}

BOOL CCamHttpClient::SetCamera(const char* host, long port, const char* user, const char* password) {
  for (const char* text : {host, user, password}) {
    if (text == nullptr || !IsSafeString(text, 128, nullptr) || !Clean(text)) return FALSE;
  }
  m_host = host;
  m_port = port;
  m_user = user;
  m_password = password;
  m_basic.clear();
  if (!m_user.empty()) {
    char auth[256];
    if (Build64Auth(user, password, auth, sizeof(auth))) m_basic = auth;
  }
  m_cookies.clear();
  m_haveChallenge = false;
  m_challengeAnswered = false;
  m_nc = 0;
  return TRUE;
}

std::string CCamHttpClient::DigestLine(const char* method, const char* uri) {
  const bool qopAuth = HttpListHasToken(m_challenge.qop.c_str(), "auth");
  const std::string ha1 = HttpMd5Hex(m_user + ":" + m_challenge.realm + ":" + m_password).c_str();
  const std::string ha2 = HttpMd5Hex(std::string(method) + ":" + uri).c_str();
  std::string line = "Authorization: Digest username=\"" + Quoted(m_user) + "\", realm=\"" + Quoted(m_challenge.realm) +
                     "\", nonce=\"" + Quoted(m_challenge.nonce) + "\", uri=\"" + uri + "\"";
  std::string response;
  if (qopAuth) {
    char nc[16];
    snprintf(nc, sizeof(nc), "%08x", ++m_nc);
    const std::string cnonce = HttpNewClientNonce().c_str();
    response = HttpMd5Hex(ha1 + ":" + m_challenge.nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2).c_str();
    line += ", response=\"" + response + "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\"";
  } else {
    response = HttpMd5Hex(ha1 + ":" + m_challenge.nonce + ":" + ha2).c_str();
    line += ", response=\"" + response + "\"";
  }
  if (!m_challenge.opaque.empty()) line += ", opaque=\"" + Quoted(m_challenge.opaque) + "\"";
  if (!m_challenge.algorithm.empty()) line += ", algorithm=" + m_challenge.algorithm;
  return line + "\r\n";
}

bool CCamHttpClient::BuildRequest(const CamHttpCall& call, QvString* request) {
  const char* method = call.method != nullptr ? call.method : "";
  if (strcmp(method, "GET") != 0 && strcmp(method, "POST") != 0 && strcmp(method, "PUT") != 0) return false;
  const char* path = call.path != nullptr ? call.path : "";
  if (path[0] != '/' || !Clean(path) || strchr(path, ' ') != nullptr || !Clean(call.contentType)) return false;
  if (call.bodyLength < 0 || (call.bodyLength > 0 && call.body == nullptr)) return false;
  const std::string extra = call.extraHeaders != nullptr ? call.extraHeaders : "";
  // Extra lines must be whole lines that cannot end the head early.
  if (!extra.empty() && (extra.size() < 2 || extra.compare(extra.size() - 2, 2, "\r\n") != 0 ||
                         extra.find("\r\n\r\n") != std::string::npos || extra.find('\0') != std::string::npos)) {
    return false;
  }
  std::string text = std::string(method) + " " + path + " HTTP/1.0\r\nHost: " + m_host;
  if (m_port != 80) text += ":" + std::to_string(m_port);
  text += "\r\n";
  if (m_haveChallenge && !m_user.empty()) {
    text += DigestLine(method, path);
    m_challengeAnswered = true;
  } else if (!m_basic.empty()) {
    text += "Authorization: Basic " + m_basic + "\r\n";
  }
  if (!m_cookies.empty()) {
    text += "Cookie: ";
    for (size_t i = 0; i < m_cookies.size(); ++i) {
      text += (i > 0 ? "; " : "") + m_cookies[i].first + "=" + m_cookies[i].second;
    }
    text += "\r\n";
  }
  text += extra;
  const bool writes = strcmp(method, "GET") != 0;
  if (writes && call.contentType != nullptr) text += std::string("Content-Type: ") + call.contentType + "\r\n";
  if (writes) text += "Content-Length: " + std::to_string(call.bodyLength) + "\r\n";
  text += "\r\n";
  if (writes && call.bodyLength > 0) text.append(call.body, static_cast<size_t>(call.bodyLength));
  if (text.size() > static_cast<size_t>(kCamRequestLimit)) return false;
  // Assigned, not constructed: a body may hold NUL bytes.
  request->assign(text.data(), text.size());
  return true;
}

bool CCamHttpClient::TakeAnswer(const QvString& head, int status) {
  // Cookies: the first "name=value" of each Set-Cookie line.
  const char* line = head.c_str();
  while (*line != '\0') {
    const char* end = strpbrk(line, "\r\n");
    if (end == nullptr) end = line + strlen(line);
    static const char kSet[] = "Set-Cookie:";
    const size_t setLength = sizeof(kSet) - 1;
    if (static_cast<size_t>(end - line) > setLength && strncasecmp(line, kSet, setLength) == 0) {
      const char* p = line + setLength;
      while (p < end && *p == ' ') ++p;
      const char* stop = p;
      while (stop < end && *stop != ';') ++stop;
      const std::string pair(p, static_cast<size_t>(stop - p));
      const size_t eq = pair.find('=');
      if (eq != std::string::npos && eq > 0 && pair.size() <= kCookieTextLimit) {
        const std::string name = pair.substr(0, eq);
        bool replaced = false;
        for (auto& cookie : m_cookies) {
          if (cookie.first == name) {
            cookie.second = pair.substr(eq + 1);
            replaced = true;
          }
        }
        if (!replaced && m_cookies.size() < kCookieLimit) m_cookies.emplace_back(name, pair.substr(eq + 1));
      }
    }
    line = end;
    while (*line == '\r' || *line == '\n') ++line;
  }
  if (status != 401 || m_user.empty()) return false;
  CamDigestChallenge challenge;
  if (!CamParseDigestChallenge(head.c_str(), &challenge)) return false;
  if (!challenge.algorithm.empty() && strcasecmp(challenge.algorithm.c_str(), "MD5") != 0) return false;
  // The same challenge refused again: the account is wrong; asking again
  // would loop.
  const bool fresh = !m_haveChallenge || challenge.nonce != m_challenge.nonce || challenge.stale;
  if (!fresh && m_challengeAnswered) return false;
  m_challenge = challenge;
  m_haveChallenge = true;
  m_challengeAnswered = false;
  m_nc = 0;
  return true;
}

CamExchangeResult CCamHttpClient::Call(CSocketHelper& sock, const CamHttpCall& call, char* body, int bodySize,
                                       DWORD recvMs, const CamConnectHooks* hooks) {
  CamExchangeResult result;
  CamExchangeSpec spec;
  spec.host = m_host.c_str();
  spec.port = static_cast<DWORD>(m_port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = recvMs;
  spec.body = body;
  spec.bodySize = bodySize;
  for (int attempt = 0; attempt < 2; ++attempt) {
    QvString request;
    if (!BuildRequest(call, &request)) {
      result.error = CAM_EX_UNSAFE_TEXT;
      return result;
    }
    if (hooks != nullptr) {
      if (!hooks->open()) {
        result = CamExchangeResult();
        result.error = CAM_EX_NO_CONNECT;
        return result;
      }
      result = CamHttpExchangeOpen(sock, spec, request);
      hooks->close();
    } else {
      result = CamHttpExchange(sock, spec, request);
    }
    if (result.error != CAM_EX_OK || !TakeAnswer(result.head, result.status)) break;
  }
  return result;
}
