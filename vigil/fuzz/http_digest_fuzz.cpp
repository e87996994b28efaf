// Digest challenges as the HTTP client and the RTSP client take them: the
// HTTP client's response computation from a reply head, and the RTSP
// authenticator's WWW-Authenticate reading and the Authorization line it
// then makes.
//
// Input: a flags byte, then the challenge text (a whole reply head).
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "RTSPClient/liveMedia/DigestAuthentication.h"
#include "base/HttpHelper.h"
#include "base/HttpText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  const std::string text = in.Rest();
  const std::string head = text.substr(0, text.find('\0'));

  char realm[256] = {}, nonce[256] = {}, qop[256] = {}, response[33] = {};
  char nc[] = "00000001", cnonce[] = "0a4f113b", method[] = "GET";
  CHttpHelper::GenerateResponseToServer("admin", "secret", head.c_str(), realm, nonce, nc, cnonce, qop, "/", method,
                                        response);
  HttpListHasToken(head.c_str(), "auth");

  Authenticator auth;
  auth.setUsernameAndPassword("admin", "secret");
  auth.setClientNonce("0a4f113b");
  if (flags & 1) {
    // One header's value, as the reply reader hands it over.
    auth.takeChallenge(head.substr(0, head.find_first_of("\r\n")).c_str());
  } else {
    takeChallengeFromReply(head.c_str(), auth);
  }
  std::string line = auth.authorizationLine("DESCRIBE", "rtsp://127.0.0.1/stream");
  // A challenge must never be able to add a line to our request.
  const size_t end = line.find("\r\n");
  if (end != std::string::npos && end + 2 != line.size()) __builtin_trap();
  return 0;
}
