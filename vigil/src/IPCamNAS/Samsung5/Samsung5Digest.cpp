#include "IPCamNAS/Samsung5/Samsung5Digest.h"

#include "base/HttpHelper.h"

namespace {

constexpr const char* kClientNonce = "5e19a3f0b7d24c68";
constexpr const char* kNonceCount = "00000001";

}  // namespace

void Samsung5Challenge(CSocketHelper& sock, const char* path, QvString* head) {
  QvString request;
  request.Format("GET %s HTTP/1.0\r\n\r\n", path);
  sock.Send(request, static_cast<int>(request.size()));
  head->clear();
  sock.ReadUntil(*head, "\r\n\r\n", 2048);
}

QvString Samsung5AuthorizedRequest(const char* host, const char* user, const char* password, const char* path,
                                   const QvString& head, Samsung5DigestStyle style) {
  char realm[256] = "", nonce[256] = "", qop[256] = "", response[33] = "";
  char nc[16], cnonce[32], method[8] = "GET";
  snprintf(nc, sizeof(nc), "%s", kNonceCount);
  snprintf(cnonce, sizeof(cnonce), "%s", kClientNonce);
  CHttpHelper::GenerateResponseToServer(user, password, head.c_str(), realm, nonce, nc, cnonce, qop, path, method,
                                        response);
  QvString request;
  if (style == SAMSUNG5_DIGEST_IO) {
    request.Format(
        "GET %s HTTP/1.0\r\nAuthorization: Digest username=\"%s\", realm=\"%s\", nonce=\"%s\", "
        "uri=\"%s\", response=\"%s\", qop=%s, nc=%s, cnonce=\"%s\"\r\n\r\n",
        path, user, realm, nonce, path, response, qop, nc, cnonce);
  } else {
    request.Format(
        "GET %s HTTP/1.1\r\nHost: %s\r\nConnection: keep-alive\r\nAuthorization: Digest "
        "username=\"%s\",realm=\"%s\",nonce=\"%s\",uri=\"%s\",cnonce=\"%s\",nc=%s,response=\"%s\","
        "qop=%s\r\n\r\n",
        path, host, user, realm, nonce, path, cnonce, nc, response, qop);
  }
  return request;
}
