// Authenticator: the credentials of RTSP (and tunnel HTTP) requests, what
// the server's last challenge gave, and the Authorization line made of them.
//
// A line is made only when realm, user name and password are all set: with
// a nonce a Digest line (RFC 2617 without qop; with qop=auth, a client nonce
// and a nonce count when the challenge offered qop "auth", RFC 7616), without
// a nonce a Basic line. Callers force Basic by setting a realm of their own
// and no nonce.
//
// Threads: a plain value owned by one thread at a time.
#pragma once

#include <string>

#include "RTSPClient/UsageEnvironment/Boolean.h"

class Authenticator {
 public:
  Authenticator();

  // Forgets credentials and challenge.
  void reset();
  // null clears. Also forgets the qop, opaque and algorithm of a challenge.
  void setRealmAndNonce(char const* realm, char const* nonce);
  // null leaves that part unset (a line then needs it).
  void setUsernameAndPassword(char const* username, char const* password);

  // null when unset.
  char const* realm() const { return fHasRealm ? fRealm.c_str() : nullptr; }
  char const* nonce() const { return fHasNonce ? fNonce.c_str() : nullptr; }
  char const* username() const { return fHasUsername ? fUsername.c_str() : nullptr; }
  char const* password() const { return fHasPassword ? fPassword.c_str() : nullptr; }

  // RFC 2617 response without qop: 32 lower-case hex digits of
  // MD5(MD5(user:realm:password) ":" nonce ":" MD5(cmd:url)).
  std::string computeDigestResponse(char const* cmd, char const* url) const;

  // Takes a challenge: the value of one WWW-Authenticate header. A Digest
  // challenge with realm and nonce (algorithm MD5 or none; qop, when given,
  // must offer "auth") sets realm and nonce; a Basic one with a realm sets
  // the realm and clears the nonce. False, and nothing changed, for others.
  Boolean takeChallenge(char const* value);

  // "Authorization: ...\r\n" for method cmd and uri, or "" when realm, user
  // name or password is unset. A qop=auth line counts its nonce uses.
  std::string authorizationLine(char const* cmd, char const* uri);

  // Tests: the client nonce of the following qop=auth lines (null: fresh
  // random ones again).
  void setClientNonce(char const* cnonce) { fFixedCnonce = cnonce ? cnonce : ""; }

 private:
  std::string ha1() const;

  std::string fUsername;
  std::string fPassword;
  std::string fRealm;
  std::string fNonce;
  std::string fOpaque;
  std::string fAlgorithm;  // as the challenge named it; empty when it named none
  Boolean fHasUsername;
  Boolean fHasPassword;
  Boolean fHasRealm;
  Boolean fHasNonce;
  Boolean fHasOpaque;
  Boolean fQopAuth;      // the challenge offered qop "auth"
  unsigned fNonceCount;  // qop=auth requests made with fNonce
  std::string fFixedCnonce;
};

// Looks through the header lines of a 401 reply, up to the first empty
// line, for WWW-Authenticate challenges; the first one auth can take wins.
// True when one was taken.
Boolean takeChallengeFromReply(char const* replyText, Authenticator& auth);
