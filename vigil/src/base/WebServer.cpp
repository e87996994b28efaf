#include "base/WebServer.h"

const char HttpContent[] =
    "HTTP/1.0 200 OK\r\nContent-type:text/html\r\n\r\n<HTML><BODY><FONT SIZE=+3><B>Web Server</B></FONT><P>"
    "******ZYLO Web Server*****</BODY></HTML>";
static_assert(sizeof(HttpContent) == HTTP_CONTENT_LEN + 1, "the fixed reply is 136 bytes");

namespace {

constexpr int kRequestHeadLimit = 2048;
constexpr int kWebPort = 80;

}  // namespace

void CWebResponder::Do() {
  QvString request;
  ReadRequestHead(request, kRequestHeadLimit);
  Send(HttpContent, HTTP_CONTENT_LEN);
  // The reply has no length, so its end is the connection's end. Ending it
  // now, not when the responder is reaped, also keeps an unread request body
  // from turning the later close into a reset that clients report as an error.
  Shutdown();
}

CWebServer::CWebServer() { SetPort(kWebPort); }

CWebServer::~CWebServer() { SayBye(); }

CTCPResponder* CWebServer::CreateResponder() { return new CWebResponder; }
