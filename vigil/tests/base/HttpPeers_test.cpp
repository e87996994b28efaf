// The HTTP client against real servers: Apache 2 (Basic and Digest areas, CGI
// echo for POST, PUT, cookies and user agent) and lighttpd (Digest).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/HttpHelper.h"
#include "HttpPeers.h"

namespace {

using nettest::CApachePeer;
using nettest::CLighttpdPeer;
using nettest::kPeerPassword;
using nettest::kPeerUser;

// Credentials are left alone here, so a new client stays anonymous until the test calls
// SetUserPassword.
void Aim(CHttpHelper& http, int port, CHttpHelper::HTTP_VERSION version) {
  http.SetAddressPort("127.0.0.1", static_cast<DWORD>(port));
  http.SetRecvTimeout(2000);
  http.SetHTTPVersion(version);
  // HTTP/1.1 servers refuse requests without Host.
  http.SetSendHost(version == CHttpHelper::HTTP_VERSION_11 ? TRUE : FALSE);
}

const CHttpHelper::HTTP_VERSION kVersions[] = {CHttpHelper::HTTP_VERSION_10, CHttpHelper::HTTP_VERSION_11};

// Expands to two statements, and both the skip and the failed assertion return from the enclosing
// function. It therefore belongs directly in a test body, after the peer is built and before the
// first request.
#define REQUIRE_PEER(tool, peer) \
  if (!vigiltest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed"; \
  ASSERT_TRUE((peer).Running()) << (peer).Log()

TEST(ApachePeer, BasicAreaWithRightAndWrongPassword) {
  CApachePeer apache;
  REQUIRE_PEER("apache2", apache);
  for (CHttpHelper::HTTP_VERSION v : kVersions) {
    // A new client for each version: the first request below must go out without the password set
    // in the previous round.
    CHttpHelper http;
    Aim(http, apache.Port(), v);
    char buf[2048];
    EXPECT_FALSE(http.HttpOperationRead("/basic/page.txt", buf, 500)) << v;  // no credentials
    http.SetUserPassword(kPeerUser, kPeerPassword);
    ASSERT_TRUE(http.HttpOperationRead("/basic/page.txt", buf, 500)) << v;
    EXPECT_STREQ(buf, "basic page\n");
    EXPECT_TRUE(http.HttpOperation("/basic/page.txt", 500)) << v;
    int code = 0;
    // The overload with a code succeeds on any answered request and reports the status apart, so a
    // 404 gives TRUE here while the plain call below gives FALSE.
    EXPECT_TRUE(http.HttpOperationRead("/basic/missing.txt", buf, sizeof(buf), 500, code)) << v;
    EXPECT_EQ(code, 404);
    EXPECT_FALSE(http.HttpOperation("/basic/missing.txt", 500)) << v;
    char* page = http.HttpOperationReadUndefBufLen("/basic/page.txt", 500);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page, "basic page\n");
    // The returned buffer belongs to the caller and comes from new[].
    delete[] page;

    // Changed on the same client, so the next request must use the new password and not the one
    // accepted before.
    http.SetUserPassword(kPeerUser, "wrong");
    EXPECT_FALSE(http.HttpOperationRead("/basic/page.txt", buf, 500)) << v;
    EXPECT_TRUE(http.HttpOperationRead("/basic/page.txt", buf, sizeof(buf), 500, code)) << v;
    EXPECT_EQ(code, 401);
    // A refusal by the server must not be reported as a failure to connect.
    EXPECT_FALSE(http.IsOpenSocketFail());
  }
}

TEST(ApachePeer, PostPutCookieAndUserAgentReachTheServer) {
  CApachePeer apache;
  REQUIRE_PEER("apache2", apache);
  CHttpHelper http;
  Aim(http, apache.Port(), CHttpHelper::HTTP_VERSION_11);
  http.SetUserPassword(kPeerUser, kPeerPassword);
  http.SetUserAgent("VigilRecorder/1.0");
  // Apache frames CGI output in chunks for HTTP/1.1; the client hands the
  // body on as it came, chunk-size lines included.
  char buf[2048];
  ASSERT_TRUE(http.HttpOperationRead("/basic/echo.cgi", buf, 500));
  // 41 is hexadecimal for the 65 bytes from "method" to "body=". A GET has no CONTENT_LENGTH, so
  // the script's head copies 0 bytes and the closing zero chunk follows at once.
  EXPECT_STREQ(buf, "41\r\nmethod=GET agent=VigilRecorder/1.0 cookie= type= user=admin body=\r\n0\r\n\r\n");

  char form[] = "a=1&b=2";
  QvString rest;
  ASSERT_TRUE(http.HttpOperationWrite("/basic/echo.cgi", form, rest, 500)) << apache.Log();
  EXPECT_NE(rest.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << rest;
  // The agent is empty although SetUserAgent was called: this pins that the POST does not send it.
  // The form's 7 bytes arrive as a chunk of their own, after the script's pause.
  EXPECT_NE(rest.find("\r\nmethod=POST agent= cookie= type= user=admin body=\r\n7\r\na=1&b=2\r\n0\r\n"),
            std::string::npos)
      << rest;

  char xml[] = "<cfg/>";
  ASSERT_TRUE(http.HttpOperationWritePut("/basic/echo.cgi", xml, rest, 500));
  EXPECT_NE(
      rest.find("method=PUT agent= cookie= type=application/xml; charset=\"UTF-8\" user=admin body=\r\n6\r\n<cfg/>"),
      std::string::npos)
      << rest;

  // The session cookie comes from a POST's Set-Cookie line and goes back on
  // the cookie POST.
  ASSERT_TRUE(http.HttpOperationWrite("/basic/setcookie.cgi", form, rest, 500));
  QvString cookie;
  // The write calls return the headers along with the body, so the cookie can be picked out of
  // rest, without the blank after the colon or the line end.
  ASSERT_TRUE(GetOptionAsString(rest.c_str(), "Set-Cookie:", cookie)) << rest;
  EXPECT_EQ(cookie, "sid=abc123");
  http.SetCookie(cookie.c_str());
  ASSERT_TRUE(http.HttpOperationWriteCookie("/basic/echo.cgi", form, rest, 500));
  // The echo prints its own "cookie=" before the value, hence two equals signs.
  EXPECT_NE(rest.find("cookie=sid=abc123"), std::string::npos) << rest;

  // An HTTP/1.1 write without Host is refused by a conforming server.
  http.SetSendHost(FALSE);
  // The password is still the right one here, so the missing Host alone causes the refusal. Host
  // is put back before the password is spoiled, so the last two failures have one cause each too.
  EXPECT_FALSE(http.HttpOperationWrite("/basic/echo.cgi", form, rest, 500));
  http.SetSendHost(TRUE);
  http.SetUserPassword(kPeerUser, "wrong");
  EXPECT_FALSE(http.HttpOperationWrite("/basic/echo.cgi", form, rest, 500));
  EXPECT_FALSE(http.HttpOperationWriteCookie("/basic/echo.cgi", form, rest, 500));
}

// The log is text taken before the first request, so a failure message shows the server's start
// but not the requests made here. A failed ASSERT leaves only this helper, so callers should have
// nothing after it that relies on success.
void ExpectDigestArea(int port, const std::string& log) {
  for (CHttpHelper::HTTP_VERSION v : kVersions) {
    CHttpHelper http;
    Aim(http, port, v);
    http.SetUserPassword(kPeerUser, kPeerPassword);
    char buf[256];
    // With no zero byte left in the buffer, the string comparison below also proves that the
    // client terminates the page text.
    memset(buf, 'Z', sizeof(buf));
    ASSERT_TRUE(http.HttpOperationDigestRead(nettest::kPagePath, buf, sizeof(buf), 500)) << v << log;
    EXPECT_STREQ(buf, nettest::kPageText);
    EXPECT_TRUE(http.HttpOperationDigest(nettest::kPagePath, 500)) << v;
    EXPECT_FALSE(http.HttpOperationDigest("/digest/missing.txt", 500)) << v;

    http.SetUserPassword(kPeerUser, "wrong");
    memset(buf, 'Z', sizeof(buf));
    EXPECT_FALSE(http.HttpOperationDigestRead(nettest::kPagePath, buf, sizeof(buf), 500)) << v;
    // The refused read must leave the caller's buffer alone, so the server's error page does not
    // pass for content.
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_FALSE(http.IsOpenSocketFail());
  }
}

TEST(ApachePeer, DigestAreaWithRightAndWrongPassword) {
  CApachePeer apache;
  REQUIRE_PEER("apache2", apache);
  ExpectDigestArea(apache.Port(), apache.Log());
}

TEST(LighttpdPeer, DigestAreaWithRightAndWrongPassword) {
  CLighttpdPeer lighttpd;
  REQUIRE_PEER("lighttpd", lighttpd);
  ExpectDigestArea(lighttpd.Port(), lighttpd.Log());
}

}  // namespace
