// CCamHttpClient: the camera requests of the kit beyond a plain GET: POST
// and PUT with a body, the camera's cookies sent back, and Digest
// authentication next to Basic. One client serves one camera; it keeps the
// cookies the camera set and the Digest challenge it answered, so later
// requests carry them without asking again.
//
// Every exchange goes through the kit's bounded exchange (CamRequest.h): a
// camera that trickles its answer fails like a silent one. A Digest
// challenge (401) is answered once, on a new connection, with a fresh client
// nonce and qop "auth" when the challenge offers it. Only MD5 challenges are
// answered. Texts that would break the request (CR, LF, NUL; a blank in the
// path) and requests longer than kCamRequestLimit are not sent. Passwords
// and credentials are never logged.
//
// Not thread-safe: one client per thread (a receiver's, or a call's).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "base/QvString_linux.h"

// The longest request head and body the kit sends.
constexpr int kCamRequestLimit = 16384;

struct CamHttpCall {
  const char* method = "GET";         // "GET", "POST" or "PUT"
  const char* path = "/";             // the target, already encoded
  const char* contentType = nullptr;  // sent with a body
  const char* body = nullptr;         // POST and PUT; may be null
  int bodyLength = 0;
  const char* extraHeaders = nullptr;  // whole header lines, each ending in CR LF
};

// A Digest challenge as the camera gave it.
struct CamDigestChallenge {
  std::string realm, nonce, opaque, qop, algorithm;
  bool stale = false;
};

// The Digest challenge of a head's "WWW-Authenticate: Digest ..." line;
// false when there is none, a value is missing (realm, nonce), too long
// (255 characters) or its quotes do not close on the line.
bool CamParseDigestChallenge(const char* head, CamDigestChallenge* challenge);

// How a call gets its connection: by default each exchange opens and closes
// the socket itself; a receiver passes its guarded open and close so that
// its Stop can end a wait in progress.
struct CamConnectHooks {
  std::function<bool()> open;
  std::function<void()> close;
};

class CCamHttpClient {
 public:
  CCamHttpClient() = default;

  // The camera: host (dotted or name), port, account. FALSE, nothing kept,
  // for a text that is not terminated within 128 bytes or holds CR or LF.
  BOOL SetCamera(const char* host, long port, const char* user, const char* password);

  // One request; the answer's body (up to bodySize - 1 bytes, as text) into
  // body when the status is 200 and body is set. The result as the kit's
  // exchange gives it; CAM_EX_UNSAFE_TEXT when the request was not sent.
  CamExchangeResult Call(CSocketHelper& sock, const CamHttpCall& call, char* body, int bodySize, DWORD recvMs,
                         const CamConnectHooks* hooks = nullptr);

  // The request text with the credentials and cookies known now; false
  // when it may not be sent (see above).
  bool BuildRequest(const CamHttpCall& call, QvString* request);
  // Takes what an answer head tells the client (cookies; a Digest challenge
  // on a 401). True when the request should be sent again with the new
  // challenge: a 401 with a usable challenge not answered yet.
  bool TakeAnswer(const QvString& head, int status);

  // "name=value" pairs the camera set, in order.
  const std::vector<std::pair<std::string, std::string>>& Cookies() const { return m_cookies; }
  void ForgetCookies() { m_cookies.clear(); }

 private:
  std::string DigestLine(const char* method, const char* uri);

  std::string m_host;
  long m_port = 80;
  std::string m_user, m_password;
  std::string m_basic;  // Base64 of user:password; empty without a user
  std::vector<std::pair<std::string, std::string>> m_cookies;
  bool m_haveChallenge = false;
  bool m_challengeAnswered = false;  // the current challenge was sent at least once
  CamDigestChallenge m_challenge;
  unsigned m_nc = 0;
};
