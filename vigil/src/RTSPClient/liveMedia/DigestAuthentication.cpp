#include "RTSPClient/liveMedia/DigestAuthentication.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RTSPClient/liveMedia/RTSPCommon.h"
#include "base/HttpText.h"

namespace {

std::string md5Hex(std::string const& text) { return HttpMd5Hex(text).c_str(); }

void skipBlanks(char const*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

// The next "name=value" of an auth-param list; value unquoted. False at the end.
Boolean nextParam(char const*& p, std::string& name, std::string& value) {
  while (*p == ' ' || *p == '\t' || *p == ',') ++p;
  if (*p == '\0') return False;
  char const* start = p;
  while (*p != '\0' && *p != '=' && *p != ',' && *p != ' ' && *p != '\t') ++p;
  name.assign(start, static_cast<size_t>(p - start));
  value.clear();
  skipBlanks(p);
  if (*p != '=') return True;
  ++p;
  skipBlanks(p);
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') {
      if (*p == '\\' && p[1] != '\0') ++p;
      value += *p++;
    }
    if (*p == '"') ++p;
  } else {
    start = p;
    while (*p != '\0' && *p != ',' && *p != ' ' && *p != '\t') ++p;
    value.assign(start, static_cast<size_t>(p - start));
  }
  return True;
}

}  // namespace

Authenticator::Authenticator() { reset(); }

void Authenticator::reset() {
  setRealmAndNonce(nullptr, nullptr);
  setUsernameAndPassword(nullptr, nullptr);
}

void Authenticator::setRealmAndNonce(char const* realm, char const* nonce) {
  fHasRealm = realm != nullptr;
  fRealm = realm ? realm : "";
  fHasNonce = nonce != nullptr;
  fNonce = nonce ? nonce : "";
  fHasOpaque = False;
  fOpaque.clear();
  fAlgorithm.clear();
  fQopAuth = False;
  fNonceCount = 0;
}

void Authenticator::setUsernameAndPassword(char const* username, char const* password) {
  fHasUsername = username != nullptr;
  fUsername = username ? username : "";
  fHasPassword = password != nullptr;
  fPassword = password ? password : "";
}

std::string Authenticator::ha1() const { return md5Hex(fUsername + ":" + fRealm + ":" + fPassword); }

std::string Authenticator::computeDigestResponse(char const* cmd, char const* url) const {
  std::string ha2 = md5Hex(std::string(cmd) + ":" + url);
  return md5Hex(ha1() + ":" + fNonce + ":" + ha2);
}

Boolean Authenticator::takeChallenge(char const* value) {
  char const* p = value;
  skipBlanks(p);
  Boolean digest;
  if (strncasecmp(p, "Digest", 6) == 0 && (p[6] == ' ' || p[6] == '\t')) {
    digest = True;
    p += 6;
  } else if (strncasecmp(p, "Basic", 5) == 0 && (p[5] == ' ' || p[5] == '\t')) {
    digest = False;
    p += 5;
  } else {
    return False;
  }
  std::string name, val, realm, nonce, qop, opaque, algorithm;
  Boolean hasRealm = False, hasNonce = False, hasQop = False, hasOpaque = False;
  while (nextParam(p, name, val)) {
    if (strcasecmp(name.c_str(), "realm") == 0) {
      realm = val;
      hasRealm = True;
    } else if (strcasecmp(name.c_str(), "nonce") == 0) {
      nonce = val;
      hasNonce = True;
    } else if (strcasecmp(name.c_str(), "qop") == 0) {
      qop = val;
      hasQop = True;
    } else if (strcasecmp(name.c_str(), "opaque") == 0) {
      opaque = val;
      hasOpaque = True;
    } else if (strcasecmp(name.c_str(), "algorithm") == 0) {
      algorithm = val;
    }
  }
  if (!hasRealm) return False;
  if (!digest) {
    setRealmAndNonce(realm.c_str(), nullptr);
    return True;
  }
  // Only MD5 digests are made here; a server offering others as well
  // offers MD5 in a challenge of its own.
  if (!hasNonce || (!algorithm.empty() && strcasecmp(algorithm.c_str(), "MD5") != 0)) return False;
  if (hasQop && !HttpListHasToken(qop.c_str(), "auth")) return False;
  setRealmAndNonce(realm.c_str(), nonce.c_str());
  fQopAuth = hasQop;
  fHasOpaque = hasOpaque;
  fOpaque = opaque;
  fAlgorithm = algorithm;
  return True;
}

std::string Authenticator::authorizationLine(char const* cmd, char const* uri) {
  if (!fHasRealm || !fHasUsername || !fHasPassword) return std::string();
  if (!fHasNonce) {
    std::string joined = fUsername + ":" + fPassword;
    return "Authorization: Basic " + base64Encode(joined.data(), joined.size()) + "\r\n";
  }
  std::string line = "Authorization: Digest username=\"" + fUsername + "\", realm=\"" + fRealm + "\", nonce=\"" +
                     fNonce + "\", uri=\"" + uri + "\", response=\"";
  if (fQopAuth) {
    char nc[9];
    snprintf(nc, sizeof(nc), "%08x", ++fNonceCount);
    std::string cnonce = fFixedCnonce.empty() ? std::string(HttpNewClientNonce().c_str()) : fFixedCnonce;
    std::string ha2 = md5Hex(std::string(cmd) + ":" + uri);
    line += md5Hex(ha1() + ":" + fNonce + ":" + nc + ":" + cnonce + ":auth:" + ha2) + "\"";
    if (!fAlgorithm.empty()) line += ", algorithm=" + fAlgorithm;
    line += std::string(", qop=auth, nc=") + nc + ", cnonce=\"" + cnonce + "\"";
  } else {
    line += computeDigestResponse(cmd, uri) + "\"";
  }
  // The server's opaque value comes back unchanged (RFC 2617 3.2.2).
  if (fHasOpaque) line += ", opaque=\"" + fOpaque + "\"";
  return line + "\r\n";
}

Boolean takeChallengeFromReply(char const* replyText, Authenticator& auth) {
  char const* line = replyText;
  while (line != nullptr && *line != '\0') {
    size_t len = strcspn(line, "\r\n");
    if (len == 0) break;  // the empty line ends the header
    std::string text(line, len);
    char const* value;
    if (headerValue(text.c_str(), "WWW-Authenticate", value) && auth.takeChallenge(value)) return True;
    line += len;
    if (*line == '\r') ++line;
    if (*line == '\n') ++line;
  }
  return False;
}
